// The kit pointer of the main window.
#include "app/pointer.h"

#include "app/agent/agent.h"
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/bar.h"
#include "app/chrome.h"
#include "app/host/webview.h"
#include "app/library.h"
#include "app/settings.h"
#include "kit/draw/wick_cursor.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_surface.h"

#include <SDL.h>

#include <cmath>
#include <memory>

namespace {

struct pointer_overlay {
  std::unique_ptr<wick_cursor_fx> fx;  // about half a megabyte: off the static image
  bool system_mode = false, mode_known = false, shown = false;
  double last_script = -1e9;
  // Where and what the pointer last was, and when that changed: a resting pointer asks for no frames.
  float seen_x = -1, seen_y = -1;
  int seen_kind = -1;
  bool seen_pressed = false;
  double changed_at = -1e9;
};

pointer_overlay g;

// The grip under a point of the main window, as its pointer kind, or -1.
int grip_kind_at(int x, int y) {
  wick_window *w = g_app.window;
  if (!w) return -1;
  SDL_Point pt{x, y};
  SDL_HitTestResult code = chrome_hit_test(w->sdl_window, &pt, w);
  return grip_pointer_kind(code);
}

// The system cursor of a pointer kind: the headless page draws no pointer of its own, so in
// system mode the window shows the page's and the grips' shapes itself.
void set_system_cursor(int kind) {
  static SDL_Cursor *cursors[SDL_NUM_SYSTEM_CURSORS];
  static int shown = -1;
  SDL_SystemCursor id;
  switch (kind) {
    case 2: id = SDL_SYSTEM_CURSOR_HAND; break;
    case 4: id = SDL_SYSTEM_CURSOR_IBEAM; break;
    case 5: id = SDL_SYSTEM_CURSOR_SIZEWE; break;
    case 6: id = SDL_SYSTEM_CURSOR_SIZENS; break;
    case 7: id = SDL_SYSTEM_CURSOR_SIZENWSE; break;
    case 8: id = SDL_SYSTEM_CURSOR_SIZENESW; break;
    case 9: id = SDL_SYSTEM_CURSOR_SIZEALL; break;
    case 11: id = SDL_SYSTEM_CURSOR_NO; break;
    default: id = SDL_SYSTEM_CURSOR_ARROW; break;
  }
  if (shown == id) return;
  if (!cursors[id]) cursors[id] = SDL_CreateSystemCursor(id);
  if (!cursors[id]) return;
  SDL_SetCursor(cursors[id]);
  shown = id;
}

}  // namespace

int cursor_page_kind(int code) {
  static const int kKinds[9] = {0, 2, 4, 9, 5, 6, 7, 8, 11};
  return code >= 0 && code <= 8 ? kKinds[code] : 0;
}

const wick_cursor_fx *cursor_overlay_state(void) { return g.fx.get(); }
bool cursor_overlay_shown(void) { return g.shown; }

void cursor_overlay_release(void) {
  if (g.fx) wick_cursor_release(g.fx.get());
}

void cursor_overlay_frame(void) {
  wick_window *w = g_app.window;
  if (!w) return;
  if (!g.fx) {
    g.fx = std::make_unique<wick_cursor_fx>();
    wick_cursor_init(g.fx.get());
  }
  wick_cursor_fx *fx = g.fx.get();
  double now = g_loop.now;
  bool system_mode = !g_settings.kit_cursor && !agent_pointer_active(now);
  // The page hides its own pointer while the kit draws one; in system mode the call repeats each
  // second, so a newly loaded document (whose cursor script starts hidden) shows its pointer.
  if (!g.mode_known || system_mode != g.system_mode || (system_mode && now - g.last_script > 1)) {
    webview_set_page_cursor_hidden(!system_mode);
    g.last_script = now;
    g.system_mode = system_mode;
    g.mode_known = true;
  }
  float s = g_loop.scale > 0 ? g_loop.scale : 1;
  float x = g_loop.pointer_x, y = g_loop.pointer_y;
  int kind = 3;
  uint64_t hover = 0;
  if (system_mode && g_loop.pointer_in_window) {
    int wx = (int)std::lround(x * s), wy = (int)std::lround(y * s);
    int grip = grip_kind_at(wx, wy);
    bool on_surface = plat_surface_at(w->renderer, wx, wy) != nullptr;
    set_system_cursor(grip >= 0 ? grip : on_surface ? 0 : cursor_page_kind(g_loop.page_cursor));
  }
  if (!system_mode && g_loop.pointer_in_window) {
    int wx = (int)std::lround(x * s), wy = (int)std::lround(y * s);
    int grip = grip_kind_at(wx, wy);
    plat_surface *under = plat_surface_at(w->renderer, wx, wy);
    if (g_bar.pointer_in_bar) {
      kind = g_bar.pointer_kind;
      hover = g_bar.hover_id;
    } else if (g_library.shown && under == g_library.ov.surface) {
      kind = g_library.pointer_kind;
      hover = g_library.hover_id;
    } else if (grip >= 0) {
      kind = grip;
    } else if (webview_get_state()->ready) {
      kind = cursor_page_kind(g_loop.page_cursor);
    }
  }
  wick_cursor_set_pressed(fx, g_loop.left_held);
  wick_cursor_update_id(fx, g_loop.dt, kind, 1, 1, 1, x, y, now, g_loop.reduce_motion, hover);
  g.shown = kind != 3;
  if (!g.shown) return;
  wick_cursor_draw(w->renderer, fx, x, y, s, now);
  if (x != g.seen_x || y != g.seen_y || kind != g.seen_kind || g_loop.left_held != g.seen_pressed) {
    g.seen_x = x;
    g.seen_y = y;
    g.seen_kind = kind;
    g.seen_pressed = g_loop.left_held;
    g.changed_at = now;
  }
  // The crystal spins and the motes fade for a while after the pointer moves or changes; a pointer
  // at rest then rests too, so a still page costs nothing.
  if (now - g.changed_at < 1.5) app_want_frames(0.1);
}
