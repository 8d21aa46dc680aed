#include "platform/plat_lock.h"

#include "platform/plat_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <sys/file.h>
#include <ctime>
#include <unistd.h>

struct plat_lock {
  int fd;
};

// Lock names may hold '\' and '.' ("Local\Wickpane.Instance.<id>"): keep a safe file name.
static std::string lock_path(const char *name) {
  std::string safe;
  for (const char *p = name; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    safe += ok ? c : '_';
  }
  std::string dir = plat_join(plat_runtime_dir(), "wickpane-locks");
  plat_make_dirs(dir);
  return plat_join(dir, safe + ".lock");
}

plat_lock *plat_lock_take(const char *name) {
  int fd = open(lock_path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  return new plat_lock{fd};
}

void plat_lock_release(plat_lock *lock) {
  if (!lock) return;
  flock(lock->fd, LOCK_UN);
  close(lock->fd);
  delete lock;
}

// The lock table as the kernel lists it, read chunk bytes at a time; false when it cannot be read.
static bool read_lock_table(size_t chunk, std::string *text) {
  int table = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (table < 0) return false;
  text->clear();
  char buf[4096];
  if (chunk > sizeof buf) chunk = sizeof buf;
  for (;;) {
    ssize_t n = read(table, buf, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(table);
      return false;
    }
    if (n == 0) break;
    text->append(buf, (size_t)n);
  }
  close(table);
  return true;
}

// Whether any process holds a flock() on the file, read from /proc/locks, so the probe never takes
// the lock itself: a test-and-release would make the owner's own single-instance test fail while it
// runs. The kernel walks the table afresh, by position, at every read() call, so a line just after
// where a call starts can be skipped while locks ahead of it come and go. A lock not seen is looked
// for again, with reads of other sizes, so the calls start at other lines. -1 when /proc/locks
// cannot be read.
static int flock_listed(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  char want[64];
  std::snprintf(want, sizeof want, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev), (unsigned long long)st.st_ino);
  static const size_t kChunks[] = {4096, 1531, 2857, 3613, 977, 2203, 3331, 1777};
  std::string text;
  for (size_t chunk : kChunks) {
    if (!read_lock_table(chunk, &text)) return -1;
    for (size_t at = 0; at < text.size();) {
      size_t eol = text.find('\n', at);
      if (eol == std::string::npos) eol = text.size();
      std::string_view line(text.data() + at, eol - at);
      if (line.find("FLOCK") != std::string_view::npos && line.find(want) != std::string_view::npos) return 1;
      at = eol + 1;
    }
  }
  return 0;
}

bool plat_lock_held(const char *name) {
  int fd = open(lock_path(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int listed = flock_listed(fd);
  bool held = listed == 1;
  if (listed < 0) held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;  // no /proc: probe by trying
  close(fd);
  return held;
}

static bool lock_byte0(int fd, bool wait) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

static int open_lock_file(const std::string &path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int plat_lock_file_wait(const std::string &path) {
  int fd = open_lock_file(path);
  if (fd < 0) return -1;
  if (!lock_byte0(fd, true)) {
    close(fd);
    return -1;
  }
  return fd;
}

int plat_lock_file_try(const std::string &path, int timeout_ms) {
  int fd = open_lock_file(path);
  if (fd < 0) return -1;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int pause_us = 200;; pause_us = pause_us < 5000 ? pause_us * 2 : 5000) {
    if (lock_byte0(fd, false)) return fd;
    if (errno != EAGAIN && errno != EACCES) break;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waited_ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited_ms >= timeout_ms) break;
    usleep(pause_us);
  }
  close(fd);
  return -1;
}

void plat_lock_file_release(int fd) {
  if (fd < 0) return;
  close(fd);  // closing the last descriptor of the description drops its lock
}
