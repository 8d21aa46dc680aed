/*
 * Wraps a directory stream so that entries are examined, and sub-folders opened, relative to its
 * descriptor instead of through rebuilt paths. A listing is an open, repeated next calls and a
 * close, which releases both the stream and its handle.
 */
#include "platform/plat_dir.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct plat_dir {
  DIR *dir;
};

// Takes ownership of fd: the stream holds it on success, and it is closed here when fdopendir
// fails.
static plat_dir *wrap(int fd) {
  if (fd < 0) return nullptr;
  DIR *d = fdopendir(fd);
  if (!d) {
    close(fd);
    return nullptr;
  }
  return new plat_dir{d};
}

plat_dir *plat_dir_open(const std::string &path) {
  return wrap(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

plat_dir *plat_dir_open_at(plat_dir *parent, const char *name) {
  if (!parent) return nullptr;
  // O_NOFOLLOW makes a link fail here; plat_dir_open has no such flag, so the starting path may
  // itself be a link.
  return wrap(openat(dirfd(parent->dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

static plat_dir_kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return PLAT_DIR_FILE;
  if (S_ISDIR(mode)) return PLAT_DIR_FOLDER;
  return PLAT_DIR_OTHER;
}

bool plat_dir_next(plat_dir *d, plat_dir_entry *out) {
  if (!d) return false;
  while (struct dirent *e = readdir(d->dir)) {
    const char *n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    struct stat st;
    if (fstatat(dirfd(d->dir), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    out->is_link = S_ISLNK(st.st_mode);
    // The first call described the link itself; this one overwrites st with the target's data.
    if (out->is_link && fstatat(dirfd(d->dir), n, &st, 0) != 0) {
      out->kind = PLAT_DIR_OTHER;  // dangling
      out->size = 0;
      out->mtime_ms = 0;
    } else {
      out->kind = kind_of(st.st_mode);
      out->size = out->kind == PLAT_DIR_FILE ? (uint64_t)st.st_size : 0;
      out->mtime_ms = (double)st.st_mtim.tv_sec * 1000.0 + (double)st.st_mtim.tv_nsec / 1e6;
    }
    out->name = n;
    return true;
  }
  return false;
}

void plat_dir_close(plat_dir *d) {
  if (!d) return;
  closedir(d->dir);
  delete d;
}
