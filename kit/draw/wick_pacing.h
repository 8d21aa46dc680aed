// Frame pacing of kit windows: the clock it runs on, and the cover test of occlusion.
// wick_win_present and the other window calls are declared in wick_window.h.
#pragma once

struct SDL_Window;

// The clock, the wait and the refresh rate that pacing uses. Tests install their own so the
// schedule runs on fake time; a missing entry uses the real one.
struct wick_clock {
  double (*now)(void *user);                         // seconds
  void (*wait)(void *user, double seconds);          // wait this long before the next frame
  int (*refresh_hz)(void *user, SDL_Window *window);  // display refresh rate, 0 when unknown
  void *user;
};

void wick_clock_set(const wick_clock *clock);  // NULL: SDL's performance counter, timerfd, display mode

// Integer rect in screen pixels.
struct wick_irect {
  int x, y, w, h;
};

// Whether the covering rects together cover r completely. An empty r, no covers, or more than 60
// uncovered pieces at any point count as not covered.
bool wick_cover_test(const wick_irect *r, const wick_irect *covers, int count);
