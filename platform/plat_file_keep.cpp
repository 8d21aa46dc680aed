/*
 * Gives a file's content a second name by hard link, or by an exclusive, synced byte copy when
 * linking fails. A link shares the data, so it preserves the old content only if the original is
 * later replaced by rename, not written in place.
 */
#include "platform/plat_file_keep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool copy_bytes(int in, int out) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, (size_t)(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

}  // namespace

bool plat_file_keep_copy(const char *from, const char *to) {
  if (!from || !to || !*from || !*to) return false;
  if (link(from, to) == 0) return true;
  if (errno == EEXIST) return false;
  int in = open(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 0777);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = copy_bytes(in, out) && fsync(out) == 0;
  ok = close(out) == 0 && ok;
  close(in);
  // O_EXCL proved that this call created the file, so the removal cannot hit somebody else's.
  if (!ok) unlink(to);
  return ok;
}
