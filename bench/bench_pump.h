// The main loop's drain for benchmarks that drive the page host without a window: engine wake
// events, then the turn's tick, until cond holds.
#pragma once
#include "app/host/webview.h"

#include <SDL.h>

template <class F>
bool bench_pump_until(F cond, double limit = 60) {
  uint32_t until = SDL_GetTicks() + (uint32_t)(limit * 1000);
  while (!cond()) {
    if (SDL_TICKS_PASSED(SDL_GetTicks(), until)) return false;
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, 5)) {
      do webview_handle_event(&ev);
      while (SDL_PollEvent(&ev));
    }
    webview_tick();
  }
  return true;
}
