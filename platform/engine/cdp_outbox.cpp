/*
 * Gathers NUL-terminated messages in one string and writes from its front, so a partial write
 * leaves the unsent tail in order for the next flush.
 */
#include "platform/engine/cdp_outbox.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

void cdp_outbox_put(cdp_outbox *box, std::string_view msg, double now) {
  // Only an empty box restarts the clock; otherwise steady puts would hide a peer that takes
  // nothing.
  if (box->data.empty()) box->stuck_since = now;
  box->data.append(msg);
  box->data += '\0';
}

bool cdp_outbox_flush(cdp_outbox *box, int fd, double now) {
  struct stat st{};
  bool sock = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  size_t sent = 0;
  while (sent < box->data.size()) {
    const char *p = box->data.data() + sent;
    size_t left = box->data.size() - sent;
    // MSG_NOSIGNAL makes a closed socket fail with EPIPE instead of raising SIGPIPE; write() has
    // no such flag.
    ssize_t n = sock ? send(fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT) : write(fd, p, left);
    if (n > 0) {
      sent += (size_t)n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  if (sent) {
    box->data.erase(0, sent);
    box->stuck_since = now;
  }
  return true;
}

bool cdp_outbox_stuck(const cdp_outbox *box, double now, double limit, size_t max_bytes) {
  if (box->data.empty()) return false;
  return box->data.size() > max_bytes || now - box->stuck_since > limit;
}
