// The main loop's part of the page host, for tests that drive it without a window.
#pragma once
#include <functional>

#include <SDL.h>

#include "app/host/webview.h"

// Runs engine events and the host's turn until cond holds (false after a generous limit).
inline bool test_webview_pump_until(const std::function<bool()> &cond, double limit = 60) {
  uint32_t until = SDL_GetTicks() + (uint32_t)(limit * 1000);
  while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, 50)) {
      do webview_handle_event(&ev);
      while (SDL_PollEvent(&ev));
    }
    webview_tick();
    if (cond()) return true;
  }
  return false;
}
