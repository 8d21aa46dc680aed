// Pumping the engine layer in tests without a window.
#pragma once
#include <functional>

#include "platform/plat_engine.h"

// Pumps until cond holds; false after a generous limit (the engine is then stuck, not slow).
inline bool test_engine_pump_until(plat_engine *e, const std::function<bool()> &cond, double limit = 60) {
  for (int i = 0; i < (int)(limit * 20); ++i) {
    plat_engine_pump(e);
    if (cond()) return true;
    plat_engine_wait(e, 0.05);
  }
  return false;
}
