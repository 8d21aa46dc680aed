#include "app/window_drag.h"

#include "platform/plat_window_move.h"

#include <SDL.h>

namespace {

// How far the pointer travels before a press becomes a drag (logical units, as desktops use).
const float kThreshold = 4;

struct drag_state {
  SDL_Window *window = nullptr;
  bool armed = false, moving = false;
  bool own_release = false;  // the release that follows the start of a move is not the user's
  int x = 0, y = 0;  // screen position of the press
  float threshold_px = kThreshold;
};

drag_state d;

}  // namespace

void window_drag_arm(SDL_Window *window, float scale) {
  d.window = window;
  d.armed = window != nullptr;
  d.moving = false;
  SDL_GetGlobalMouseState(&d.x, &d.y);
  d.threshold_px = kThreshold * (scale > 0 ? scale : 1);
}

bool window_drag_armed(void) { return d.armed; }

bool window_drag_event(const SDL_Event *e) {
  switch (e->type) {
    case SDL_MOUSEBUTTONDOWN:
      d.moving = d.own_release = false;
      return false;
    case SDL_MOUSEBUTTONUP:
      if (e->button.button != SDL_BUTTON_LEFT) return false;
      d.armed = false;
      if (d.own_release) {
        d.own_release = false;
      } else if (d.moving) {
        // The window manager missed the release: it would keep the window on the pointer.
        plat_window_cancel_move(d.window);
        d.moving = false;
      }
      return false;
    case SDL_MOUSEMOTION: {
      if (!d.armed) return false;
      if (!(e->motion.state & SDL_BUTTON_LMASK)) {
        d.armed = false;
        return false;
      }
      int gx, gy;
      SDL_GetGlobalMouseState(&gx, &gy);
      float dx = (float)(gx - d.x), dy = (float)(gy - d.y);
      if (dx * dx + dy * dy < d.threshold_px * d.threshold_px) return true;
      d.armed = false;
      d.moving = d.own_release = plat_window_begin_move(d.window);
      return true;
    }
    default:
      return false;
  }
}
