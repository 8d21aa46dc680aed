/*
 * Blocks the caller for a short interval by arming a reusable kernel timer and polling its
 * descriptor, so one timer serves one wait at a time.
 */
#include "platform/plat_timer.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

struct plat_timer {
  int fd;
};

plat_timer *plat_timer_create(void) {
  int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd < 0) return nullptr;
  plat_timer *t = (plat_timer *)std::calloc(1, sizeof(plat_timer));
  if (!t) {
    close(fd);
    return nullptr;
  }
  t->fd = fd;
  return t;
}

void plat_timer_destroy(plat_timer *timer) {
  if (!timer) return;
  close(timer->fd);
  std::free(timer);
}

bool plat_timer_wait(plat_timer *timer, double seconds) {
  if (!timer) return false;
  // Written as a negation so that NaN also returns at once.
  if (!(seconds > 0)) return true;
  // 100 ns units as the pacing schedule counts them, truncated.
  int64_t units = (int64_t)(seconds * 10000000.0);
  // Under 100 ns truncates to zero, and a zero it_value would disarm the timer, leaving poll to
  // run to its timeout.
  if (units <= 0) return true;
  itimerspec spec = {};
  // 1.5 s is 15000000 units: 1 s and 5000000 * 100 = 500000000 ns.
  spec.it_value.tv_sec = (time_t)(units / 10000000);
  spec.it_value.tv_nsec = (long)(units % 10000000) * 100;
  if (timerfd_settime(timer->fd, 0, &spec, nullptr) != 0) return false;
  pollfd p = {timer->fd, POLLIN, 0};
  int timeout_ms = (int)(seconds * 1000.0) + 2;
  int r;
  do {
    r = poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  uint64_t expirations;
  ssize_t got = read(timer->fd, &expirations, sizeof expirations);  // clears the expiry (or EAGAIN)
  (void)got;
  return true;
}
