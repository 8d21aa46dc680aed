#include "platform/engine/engine_gpu.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool engine_gpu_probe(const char *dri_dir) {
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

bool engine_gpu_usable(void) {
  const char *v = std::getenv("WICK_ENGINE_GPU");
  if (v && (!std::strcmp(v, "0") || !std::strcmp(v, "1"))) return v[0] == '1';
  static const bool usable = engine_gpu_probe("/dev/dri");
  return usable;
}
