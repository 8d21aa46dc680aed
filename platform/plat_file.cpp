#include "platform/plat_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

bool operator==(const plat_file_id &a, const plat_file_id &b) {
  return a.exists == b.exists && a.mtime_ns == b.mtime_ns && a.size == b.size && a.inode == b.inode;
}

plat_file_id plat_file_identity(const std::string &path) {
  plat_file_id id{};
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.mtime_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  id.size = st.st_size;
  id.inode = st.st_ino;
  return id;
}

plat_read_result plat_file_read(const std::string &path, std::string *out, size_t max_bytes) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? PLAT_READ_MISSING : PLAT_READ_ERROR;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return PLAT_READ_ERROR;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      out->clear();
      return PLAT_READ_ERROR;
    }
    if (n == 0) break;
    if (out->size() + (size_t)n > max_bytes) {
      close(fd);
      out->clear();
      return PLAT_READ_ERROR;
    }
    out->append(buf, (size_t)n);
  }
  close(fd);
  return PLAT_READ_OK;
}

static bool write_all(int fd, const char *p, size_t n) {
  while (n) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= (size_t)w;
  }
  return true;
}

static bool replace_once(const std::string &path, const void *data, size_t size) {
  if (path.size() >= PATH_MAX) return false;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string tmp = path + ".tmp-" + std::to_string((unsigned long)getpid()) + "-" + std::to_string(rng() % 1000000);
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Keep the target's permission bits when it exists.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  bool ok = write_all(fd, (const char *)data, size) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool plat_file_replace(const std::string &path, const void *data, size_t size) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (replace_once(path, data, size)) return true;
    usleep(10000 * (attempt + 1));
  }
  return false;
}

bool plat_file_replace(const std::string &path, const std::string &text) {
  return plat_file_replace(path, text.data(), text.size());
}

bool plat_file_append(const std::string &path, const void *data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, (const char *)data, size);
  return (close(fd) == 0) && ok;
}

bool plat_file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool plat_dir_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool plat_file_delete(const std::string &path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }
