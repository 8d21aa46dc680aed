// Resize grips as hit-test zones, and the load sweep.
#include "app/chrome.h"

#include "app/app_loop.h"
#include "app/app_main.h"
#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_window.h"

#include <SDL.h>

#include <cmath>

SDL_HitTestResult grip_hit_code(int grip, int along, int length) {
  // Each corner takes 21 points: with a length of 800, `along` 0 to 20 is the near end and 779 to
  // 799 the far end. The near end wins where a length under 42 makes the two overlap.
  bool near_end = along <= GRIP_CORNER - 1, far_end = along >= length - GRIP_CORNER;
  switch (grip) {
    case GRIP_LEFT:
      return near_end ? SDL_HITTEST_RESIZE_TOPLEFT : far_end ? SDL_HITTEST_RESIZE_BOTTOMLEFT : SDL_HITTEST_RESIZE_LEFT;
    case GRIP_RIGHT:
      return near_end ? SDL_HITTEST_RESIZE_TOPRIGHT : far_end ? SDL_HITTEST_RESIZE_BOTTOMRIGHT
                                                              : SDL_HITTEST_RESIZE_RIGHT;
    case GRIP_TOP:
      return near_end ? SDL_HITTEST_RESIZE_TOPLEFT : far_end ? SDL_HITTEST_RESIZE_TOPRIGHT : SDL_HITTEST_RESIZE_TOP;
    case GRIP_BOTTOM:
      return near_end ? SDL_HITTEST_RESIZE_BOTTOMLEFT : far_end ? SDL_HITTEST_RESIZE_BOTTOMRIGHT
                                                               : SDL_HITTEST_RESIZE_BOTTOM;
    default: return SDL_HITTEST_NORMAL;
  }
}

// Opposite corners or edges share a kind because they resize along the same axis.
// chrome_pointer_moved relies on the -1 to tell a grip from everything else.
int grip_pointer_kind(SDL_HitTestResult code) {
  switch (code) {
    case SDL_HITTEST_RESIZE_LEFT:
    case SDL_HITTEST_RESIZE_RIGHT: return 5;
    case SDL_HITTEST_RESIZE_TOP:
    case SDL_HITTEST_RESIZE_BOTTOM: return 6;
    case SDL_HITTEST_RESIZE_TOPLEFT:
    case SDL_HITTEST_RESIZE_BOTTOMRIGHT: return 7;
    case SDL_HITTEST_RESIZE_TOPRIGHT:
    case SDL_HITTEST_RESIZE_BOTTOMLEFT: return 8;
    default: return -1;
  }
}

bool chrome_grips_wanted(const wick_window *w, bool page_fullscreen) {
  return w && !w->hidden && !w->minimized && !w->maximized && !w->fullscreen && !page_fullscreen;
}

SDL_HitTestResult chrome_hit_test(SDL_Window *sdl_window, const SDL_Point *pt, void *window) {
  const wick_window *w = (const wick_window *)window;
  if (!w || !pt) return SDL_HITTEST_NORMAL;
  // The grips sit on the window's own edges: a borderless window has no room outside them.
  if (chrome_grips_wanted(w, g_loop.page_fullscreen) && w->pixel_w > 0 && w->pixel_h > 0) {
    // The band follows the display scale and rounds halves up: 7 at scale 1.5 is 10.5, so 11
    // pixels. A scale of zero or less counts as 1, or the band would vanish.
    int band = (int)std::lround((float)GRIP_WIDTH * (w->dpi_scale > 0 ? w->dpi_scale : 1));
    // Sides go before top and bottom, yet a corner reads the same from both: at scale 1, point
    // 3,15 is on the left grip, 15,3 on the top one, and both answer top left.
    if (pt->x < band) return grip_hit_code(GRIP_LEFT, pt->y, w->pixel_h);
    if (pt->x >= w->pixel_w - band) return grip_hit_code(GRIP_RIGHT, pt->y, w->pixel_h);
    if (pt->y < band) return grip_hit_code(GRIP_TOP, pt->x, w->pixel_w);
    if (pt->y >= w->pixel_h - band) return grip_hit_code(GRIP_BOTTOM, pt->x, w->pixel_w);
  }
  if (g_loop.page_fullscreen) return SDL_HITTEST_NORMAL;
  return wick_win_hit_test(sdl_window, pt, window);
}

void chrome_pointer_moved(int x, int y) {
  // SDL grabs the pointer on a press for the page's drags; a grab held at the press keeps the
  // window manager from taking the resize, so over a grip the press is left ungrabbed.
  static int over_grip = -1;
  wick_window *w = g_app.window;
  SDL_Point pt{x, y};
  int now_over = w && grip_pointer_kind(chrome_hit_test(w->sdl_window, &pt, w)) >= 0;
  // The starting -1 equals neither 0 nor 1, so the first motion sets the hint; after that only a
  // change does.
  if (now_over == over_grip) return;
  over_grip = now_over;
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, now_over ? "0" : "1");
}

void chrome_create(wick_window *w) {
  // SDL hands `w` back on every query, so it must stay valid while the hit test is installed.
  if (w && w->sdl_window) SDL_SetWindowHitTest(w->sdl_window, chrome_hit_test, w);
}

chrome_sweep chrome_sweep_at(double now, int width, float scale) {
  int segment = width / 5;
  double phase = std::fmod(now * 0.9, 1.0);
  chrome_sweep s;
  // Starting one segment left of the window lets the sweep slide in and out whole. At width 1000
  // the segment is 200, and phase 0.5 gives 0.5 * 1200 - 200 = 400. A pass takes 1 / 0.9, about
  // 1.1 seconds.
  s.x = (float)((int)(phase * (width + segment)) - segment);
  s.w = (float)segment;
  s.h = (float)std::lround(2 * scale);
  return s;
}

void chrome_place(wick_painter *p, bool loading, bool bar_shown, double now) {
  wick_window *w = g_app.window;
  if (!loading || bar_shown || !w || w->hidden || w->minimized) return;
  chrome_sweep s = chrome_sweep_at(now, w->pixel_w, w->dpi_scale);
  // The colour of the sweep: red 226, green 229, blue 233.
  wick_color c{226 / 255.0f, 229 / 255.0f, 233 / 255.0f, 1};
  wick_draw_rect(p, s.x, 0, s.w, s.h, &c);
  app_want_frames(0.05);
}
