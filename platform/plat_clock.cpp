/*
 * Reads the monotonic and wall clocks as seconds in a double, and sleeps through signal
 * interruptions.
 */
#include "platform/plat_clock.h"

#include <cerrno>
#include <ctime>

double plat_seconds(void) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void plat_sleep(double seconds) {
  // Written as a negation so that NaN returns here too.
  if (!(seconds > 0)) return;
  timespec ts;
  ts.tv_sec = (time_t)seconds;
  ts.tv_nsec = (long)((seconds - (double)ts.tv_sec) * 1e9);
  // nanosleep writes the unslept time back into ts, so an interrupted sleep goes on with the
  // remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

double plat_wall_seconds(void) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}
