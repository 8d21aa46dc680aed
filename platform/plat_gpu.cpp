#include "platform/plat_gpu.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool plat_gpu_probe(const char *dri_dir) {
  DIR *d = dri_dir ? opendir(dri_dir) : nullptr;
  if (!d) return false;
  bool found = false;
  while (dirent *e = readdir(d)) {
    if (std::strncmp(e->d_name, "renderD", 7) != 0) continue;
    std::string path = std::string(dri_dir) + "/" + e->d_name;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st{};
    // Only a character device is a render node; a file of that name is not a GPU.
    found = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
    close(fd);
    if (found) break;
  }
  closedir(d);
  return found;
}

bool plat_gpu_present(void) {
  static const bool present = plat_gpu_probe("/dev/dri");
  return present;
}
