#include "app/app_loop.h"

#include "app/app_main.h"
#include "app/app_state.h"
#include "app/session.h"
#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_fingerprint.h"
#include "kit/draw/wick_window.h"
#include "media/vantrel.h"
#include "platform/plat_desktop_prefs.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

app_loop_state g_loop;

void app_loop_init(void) {
  g_loop = app_loop_state{};
  g_loop.motion_probe = -10;  // the first frame probes
}

bool app_loop_media_rect(session_rect *out) {
  if (!g_app.media) return false;
  wick_placement p{};
  vantrel_get_rect(&p, g_app.media);
  *out = session_rect{p.x, p.y, p.w, p.h, p.maximized, p.valid, true};
  return true;
}

// ---------------------------------------------------------------- shortcuts

static bool ctrl_only(Uint16 mod) { return (mod & KMOD_CTRL) && !(mod & KMOD_ALT); }

// Keyboard shortcuts of the browser window; true when one acted.
static bool handle_shortcut(const SDL_KeyboardEvent &k) {
  if (k.repeat) return false;
  SDL_Keycode key = k.keysym.sym;
  Uint16 mod = k.keysym.mod;
  if (ctrl_only(mod) && key == SDLK_w) {
    app_running = false;
    return true;
  }
  if ((mod & KMOD_CTRL) && key == SDLK_n) {
    session_new_window((mod & KMOD_SHIFT) != 0);
    return true;
  }
  return false;
}

bool app_route_event(const SDL_Event *e) {
  if (e->type == SDL_RENDER_DEVICE_RESET && g_app.media) vantrel_render_reset(g_app.media);
  if (g_app.media && vantrel_handle_event(g_app.media, e)) return true;
  if (g_app.window && wick_win_handle_event(g_app.window, e)) return true;
  if ((g_app.window && g_app.window->quit_requested) || e->type == SDL_QUIT) app_running = false;
  if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) {
    wick_draw_reset(g_app.painter);
  }
  if (e->type == SDL_KEYDOWN && handle_shortcut(e->key)) return true;
  return false;
}

// ---------------------------------------------------------------- one turn

void app_turn(void) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) app_route_event(&e);
  app_turn_files();

  if (g_app.media) {
    vantrel_frame(g_app.media, g_loop.now, g_loop.dt, g_loop.reduce_motion);
  }

  app_turn_services();

  app_frame();
  wick_win_present(g_app.window);
  if (g_app.window && !g_app.window->shown) wick_win_show_first(g_app.window);

  if (layout_dirty) {
    layout_save();
    layout_dirty = false;
  }
}

void app_redraw_callback(void) {
  app_frame();
  wick_win_present(g_app.window);
}

// ---------------------------------------------------------------- the frame

static void frame_pointer(void) {
  g_loop.pointer_in_window = false;
  int gx, gy;
  Uint32 buttons = SDL_GetGlobalMouseState(&gx, &gy);
  // SDL reports buttons already swapped for a left-handed desktop.
  g_loop.left_held = (buttons & SDL_BUTTON_LMASK) != 0;
  SDL_Window *sw = g_app.window ? g_app.window->sdl_window : nullptr;
  if (!sw) return;
  int wx, wy;
  SDL_GetWindowPosition(sw, &wx, &wy);
  float s = g_loop.scale > 0 ? g_loop.scale : 1;
  if (SDL_GetMouseFocus() == sw && !g_app.window->minimized) {
    int lx, ly;
    SDL_GetMouseState(&lx, &ly);
    g_loop.pointer_in_window = true;
    g_loop.pointer_x = (float)lx / s;
    g_loop.pointer_y = (float)ly / s;
  }
  if (g_loop.now < g_loop.agent_pointer_until) {
    g_loop.pointer_in_window = true;
    g_loop.pointer_x = g_loop.agent_x * g_loop.width;
    g_loop.pointer_y = g_loop.agent_y * g_loop.height;
  }
}

void app_frame(void) {
  if (!g_app.window || !g_app.painter) return;
  double t = app_clock_seconds() - g_app.clock_base + 100;
  g_loop.dt = g_loop.now > 0 ? (float)std::min(0.1, t - g_loop.now) : 1.0f / 60;
  g_loop.now = t;

  wick_win_refresh(g_app.window);
  g_loop.width = g_app.window->width;
  g_loop.height = g_app.window->height;
  g_loop.scale = g_app.window->dpi_scale;

  if (g_loop.now - g_loop.motion_probe > 1) {
    g_loop.reduce_motion = plat_reduce_motion();
    g_loop.motion_probe = g_loop.now;
  }
  g_app.window->reduce_motion = g_loop.reduce_motion;

  frame_pointer();

  const wick_color &bg = wick_theme_palette()[0];
  SDL_Renderer *r = g_app.window->renderer;
  SDL_SetRenderDrawColor(r, (Uint8)(bg.r * 255), (Uint8)(bg.g * 255), (Uint8)(bg.b * 255), 255);
  SDL_RenderClear(r);
  wick_draw_begin(g_app.painter, 0, 0, g_loop.scale);
  app_draw_page_layer();
  wick_draw_end(g_app.painter);
  app_draw_surfaces();
}
