/*
 * Wakes a polling thread through one eventfd, created on first use and shared by signal and drain.
 */
#include "platform/engine/engine_wake.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

int plat_engine_wake_fd(void) {
  static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

void plat_engine_wake_drain(void) {
  int fd = plat_engine_wake_fd();
  uint64_t n;
  // One read resets the whole count, however many signals came; only an interrupted read is
  // repeated.
  while (fd >= 0 && read(fd, &n, sizeof n) < 0 && errno == EINTR) {
  }
}

void engine_wake_signal(void) {
  int fd = plat_engine_wake_fd();
  uint64_t one = 1;
  while (fd >= 0 && write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}
