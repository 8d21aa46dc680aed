// The main loop's drain for benchmarks that drive the page host without a window: engine wake
// events, then the turn's tick, until cond holds.
#pragma once
#include "app/host/webview.h"

#include "platform/plat_engine.h"

#include <SDL.h>

#include <cstdlib>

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

// One page host for the whole run, without a window or broker, on profile, opening first_url: true
// once its view is ready and the first navigation is over (later calls answer the first one's verdict).
inline bool bench_host_start(const char *profile, const char *first_url) {
  static int state = 0;
  if (state) return state > 0;
  state = -1;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  plat_engine_config cfg;
  cfg.use_broker = false;
  cfg.extra_args = {"--mute-audio"};
  webview_set_engine_config(&cfg);
  webview_set_bounds(0, 0, 1280, 800);
  if (!webview_start(nullptr, profile, first_url, true, true, false)) return false;
  if (!bench_pump_until([] { return webview_get_state()->ready && webview_completed_navigations() > 0; })) return false;
  state = 1;
  return true;
}
