/*
 * Wraps a file descriptor in a heap handle that tracks its own position, so telling the offset
 * needs no system call. A handle comes from the open or create function and is released by
 * plat_raw_close, which also frees it. Reads and writes loop over interrupted and partial calls.
 * To replace a file whole, write and sync a temporary one, close it, then rename it over the
 * target.
 */
#include "platform/plat_rawfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct plat_rawfile {
  int fd;
  int64_t pos;
  int64_t size;
};

plat_raw_open plat_raw_open_read(const char *path, plat_rawfile **out) {
  *out = nullptr;
  if (!path || !*path) return PLAT_RAW_MISSING;
  // The file type is unknown until fstat, and a plain open of a FIFO without a writer would wait
  // right here.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return PLAT_RAW_MISSING;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return PLAT_RAW_NOT_REGULAR;
  }
  // Regular files never block; clear the flag so reads behave plainly.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *out = new plat_rawfile{fd, 0, (int64_t)st.st_size};
  return PLAT_RAW_OK;
}

int64_t plat_raw_read(plat_rawfile *f, void *buf, int64_t n) {
  if (!f || n < 0) return -1;
  int64_t got = 0;
  while (got < n) {
    ssize_t r = read(f->fd, (char *)buf + got, (size_t)(n - got));
    if (r < 0 && errno == EINTR) continue;
    // Bytes that arrived before the error are still reported; -1 means that nothing was read.
    if (r < 0) return got ? got : -1;
    if (r == 0) break;
    got += r;
  }
  f->pos += got;
  return got;
}

bool plat_raw_skip(plat_rawfile *f, int64_t n) {
  if (!f || n < 0) return false;
  off_t to = lseek(f->fd, (off_t)n, SEEK_CUR);
  if (to < 0) return false;
  f->pos = to;
  return true;
}

bool plat_raw_seek(plat_rawfile *f, int64_t pos) {
  if (!f || pos < 0) return false;
  off_t to = lseek(f->fd, (off_t)pos, SEEK_SET);
  if (to < 0) return false;
  f->pos = to;
  return true;
}

int64_t plat_raw_tell(const plat_rawfile *f) { return f ? f->pos : 0; }
int64_t plat_raw_size(const plat_rawfile *f) { return f ? f->size : 0; }

plat_rawfile *plat_raw_create(const char *path, bool exclusive) {
  if (!path || !*path) return nullptr;
  // O_NOFOLLOW refuses a symbolic link as the last path component in both modes, so O_TRUNC cannot
  // empty the file a link points to.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
  int fd = open(path, flags, 0644);
  if (fd < 0) return nullptr;
  return new plat_rawfile{fd, 0, 0};
}

bool plat_raw_write(plat_rawfile *f, const void *buf, int64_t n) {
  if (!f || n < 0) return false;
  int64_t done = 0;
  while (done < n) {
    ssize_t w = write(f->fd, (const char *)buf + done, (size_t)(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += w;
  }
  f->pos += done;
  return true;
}

bool plat_raw_sync(plat_rawfile *f) { return f && fsync(f->fd) == 0; }

bool plat_raw_close(plat_rawfile *f) {
  if (!f) return true;
  bool ok = close(f->fd) == 0;
  delete f;
  return ok;
}

bool plat_raw_move_replace(const char *from, const char *to) {
  if (!from || !to || rename(from, to) != 0) return false;
  std::string dir(to);
  size_t slash = dir.rfind('/');
  // The parent folder of "a/b.wav" is "a", of "b.wav" is "." and of "/b.wav" is "/". Syncing it
  // makes the new name durable, not just the file's data.
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}
