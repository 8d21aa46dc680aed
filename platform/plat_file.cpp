/*
 * Reads, replaces, appends to and identifies files through plain POSIX calls, reporting failure by
 * return value. Replacement writes a temporary file beside the target and renames it into place;
 * plat_file_clean_temps later removes leftovers by recognising the same name pattern, so the
 * naming and the matching must change together. The bounded readers share one path: open_regular
 * checks the open descriptor, then read_span reads from it and closes it. No state is kept between
 * calls except a per-thread random generator for temporary names.
 */
#include "platform/plat_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <new>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// exists is compared too, so a missing file, whose other fields are zero, differs from any present
// one, while two missing files are equal.
bool operator==(const plat_file_id &a, const plat_file_id &b) {
  return a.exists == b.exists && a.mtime_ns == b.mtime_ns && a.size == b.size && a.inode == b.inode;
}

plat_file_id plat_file_identity(const std::string &path) {
  plat_file_id id{};
  struct stat st;
  // Any stat failure, not just absence, gives the identity of a missing file.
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
  // Reads until end of file instead of relying on st_size, which can be 0 for files with content,
  // such as those in /proc.
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      out->clear();
      return PLAT_READ_ERROR;
    }
    if (n == 0) break;
    // Exactly max_bytes is still accepted. On going over, the output is emptied, so a caller never
    // sees a partial file.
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

// write may take only part of the buffer or be interrupted by a signal; the loop carries on from
// where it stopped.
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
  // The process id and random number keep concurrent writers apart; O_EXCL makes a clash fail
  // instead of sharing a file, and the next attempt draws another number.
  std::string tmp = path + ".tmp-" + std::to_string((unsigned long)getpid()) + "-" + std::to_string(rng() % 1000000);
  // Starts out private to the owner; a target that did not exist before keeps 0600.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Keep the target's permission bits when it exists.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  // The data is synced before the rename, otherwise a crash could leave the new name pointing at
  // content that never reached the disk.
  bool ok = write_all(fd, (const char *)data, size) && fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even after a failed
  // write; its own error counts as a failed write as well.
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself last through a crash. The new content is already in
  // place, so a failure here is not reported.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool plat_file_replace(const std::string &path, const void *data, size_t size) {
  // Every kind of failure is retried, with waits of 10, 20, 30 and 40 ms, so a lasting error
  // blocks the caller for about 100 ms.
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
  // Read as well, for the last byte; O_NONBLOCK: a FIFO must not block the open (it is refused below).
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  std::string text;
  char last = '\n';
  // If the last byte cannot be read, the file is treated as ending in a line feed and nothing
  // extra is added.
  if (st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
  if (last != '\n') text += '\n';
  // The missing line feed and the data share one buffer, so with O_APPEND they normally go out in
  // a single write. A file ending in "a=1" that gets "b=2\n" is sent "\nb=2\n".
  text.append((const char *)data, size);
  bool ok = write_all(fd, text.data(), text.size());
  return (close(fd) == 0) && ok;
}

// Opens a regular file for reading without blocking on a FIFO or device, checked on the descriptor.
static int open_regular(const std::string &path, struct stat *st, plat_read_result *why) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = errno == ENOENT ? PLAT_READ_MISSING : PLAT_READ_ERROR;
    return -1;
  }
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    *why = PLAT_READ_ERROR;
    return -1;
  }
  // The caller now owns the descriptor; read_span closes it on every path.
  return fd;
}

// Reads want bytes from offset from; fewer when the file was shortened meanwhile.
static plat_read_result read_span(int fd, off_t from, size_t want, std::string *out) {
  try {
    out->resize(want);
  } catch (const std::bad_alloc &) {
    close(fd);
    return PLAT_READ_ERROR;
  }
  size_t got = 0;
  while (got < want) {
    ssize_t n = pread(fd, out->data() + got, want - got, from + (off_t)got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      out->clear();
      return PLAT_READ_ERROR;
    }
    // End of file before want bytes means the file shrank after fstat; the resize below then drops
    // the unread part.
    if (n == 0) break;
    got += (size_t)n;
  }
  close(fd);
  out->resize(got);
  return PLAT_READ_OK;
}

plat_read_result plat_file_read_regular(const std::string &path, std::string *out, size_t max_bytes, bool *cut) {
  out->clear();
  if (cut) *cut = false;
  struct stat st;
  plat_read_result why = PLAT_READ_ERROR;
  int fd = open_regular(path, &st, &why);
  if (fd < 0) return why;
  // Judged by the size at opening; a file of exactly max_bytes is not cut.
  if (cut) *cut = (uint64_t)st.st_size > max_bytes;
  return read_span(fd, 0, (uint64_t)st.st_size < max_bytes ? (size_t)st.st_size : max_bytes, out);
}

plat_read_result plat_file_read_tail(const std::string &path, std::string *out, size_t max_bytes) {
  out->clear();
  struct stat st;
  plat_read_result why = PLAT_READ_ERROR;
  int fd = open_regular(path, &st, &why);
  if (fd < 0) return why;
  size_t want = (uint64_t)st.st_size < max_bytes ? (size_t)st.st_size : max_bytes;
  // A file of 1000 bytes with max_bytes 300 is read from offset 700, so the result may begin in
  // the middle of a line.
  return read_span(fd, st.st_size - (off_t)want, want, out);
}

// name.tmp-PID-N as replace_once names them.
static bool is_temp_name(const char *name) {
  const char *t = strstr(name, ".tmp-");
  // A name that starts with ".tmp-" has no target in front and is left alone.
  if (!t || t == name) return false;
  const char *p = t + 5;
  int dashes = 0;
  if (!isdigit((unsigned char)*p)) return false;
  for (; *p; ++p) {
    if (*p == '-' && isdigit((unsigned char)p[1])) ++dashes;
    else if (!isdigit((unsigned char)*p)) return false;
  }
  // "a.txt.tmp-12-7" has one dash between digits and matches; "a.txt.tmp-12-7-3" has two and does
  // not.
  return dashes == 1;
}

// target.PID.N.tmp, as the family's applications name theirs.
static bool is_family_temp_of(const char *name, const char *target) {
  size_t n = strlen(target);
  if (strncmp(name, target, n) != 0 || name[n] != '.') return false;
  const char *p = name + n + 1;
  // For target "conf", "conf.812.3.tmp" passes: each round takes digits and the dot after them,
  // leaving "tmp".
  for (int field = 0; field < 2; ++field) {
    if (!isdigit((unsigned char)*p)) return false;
    while (isdigit((unsigned char)*p)) ++p;
    if (*p++ != '.') return false;
  }
  return strcmp(p, "tmp") == 0;
}

static bool is_temp_of(const char *name, const char *target) {
  if (!target) return is_temp_name(name);
  size_t n = strlen(target);
  // The suffix must follow the target directly, so "notes.txt.tmp-1-2" belongs to "notes.txt" but
  // not to "notes".
  if (strncmp(name, target, n) == 0 && strncmp(name + n, ".tmp-", 5) == 0 && is_temp_name(name)) return true;
  return is_family_temp_of(name, target);
}

int plat_file_clean_temps(const std::string &folder, double min_age_s, const char *only_of) {
  DIR *d = opendir(folder.c_str());
  if (!d) return 0;
  // Owned by d and closed by closedir. Checking and deleting through it stay in the same folder
  // even if its path is renamed meanwhile.
  int dfd = dirfd(d);
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int removed = 0;
  while (struct dirent *e = readdir(d)) {
    if (!is_temp_of(e->d_name, only_of)) continue;
    struct stat st;
    // Only regular files of this user qualify, and a symbolic link is judged as itself.
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
      continue;
    // The nanosecond part may be negative: now 100.2 and mtime 98.9 give 2 - 0.7 = 1.3 s. The
    // minimum age spares temporary files that a running replacement is still writing.
    double age = (double)(now.tv_sec - st.st_mtim.tv_sec) + (now.tv_nsec - st.st_mtim.tv_nsec) * 1e-9;
    if (age >= min_age_s && unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

bool plat_file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool plat_dir_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file that is already gone counts as deleted.
bool plat_file_delete(const std::string &path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

std::vector<std::string> plat_text_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", because the loop ends once nothing
  // follows the last line feed.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, at, end - at);
    at = end + 1;
  }
  return lines;
}
