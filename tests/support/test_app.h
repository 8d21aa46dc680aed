// The main loop's turns, for tests that drive the whole browser in this process.
#pragma once
#include <functional>

#include "app/app_loop.h"
#include "platform/plat_clock.h"

// Runs turns until done holds (false after `seconds`).
inline bool test_app_turn_until(const std::function<bool()> &done, double seconds) {
  double end = plat_seconds() + seconds;
  while (plat_seconds() < end) {
    app_turn();
    if (done()) return true;
  }
  return false;
}
