// The kit window: creation, placement, hit test, events, show and hide, chrome.
#include "kit/draw/wick_window.h"

#include <SDL.h>

#include <cstring>

#include "kit/draw/wick_renderer.h"
#include "kit/draw/wick_window_internal.h"
#include "platform/plat_debug.h"
#include "platform/plat_display.h"
#include "platform/plat_timer.h"

// ---- registry of live windows ---------------------------------------------------------------

static constexpr int LIVE_MAX = 32;
// Entries 0 to g_live_count - 1 are the live windows, without gaps. There is no lock, so the list
// belongs to the UI thread.
static wick_window *g_live[LIVE_MAX];
static int g_live_count;

// Adding a window twice has no effect. One beyond the limit still works as a window but is missing
// from the list.
static void live_add(wick_window *w) {
  for (int i = 0; i < g_live_count; ++i) {
    if (g_live[i] == w) return;
  }
  if (g_live_count < LIVE_MAX) {
    g_live[g_live_count++] = w;
  } else {
    wick_debug_warn("more than %d kit windows: the extra one is not counted for pacing", LIVE_MAX);
  }
}

static void live_remove(wick_window *w) {
  for (int i = 0; i < g_live_count; ++i) {
    if (g_live[i] == w) {
      // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
      // An index is therefore valid only until the next removal.
      g_live[i] = g_live[--g_live_count];
      return;
    }
  }
}

int wick_win_live_count(void) { return g_live_count; }
wick_window *wick_win_live_at(int index) { return index >= 0 && index < g_live_count ? g_live[index] : nullptr; }

// ---- placement ------------------------------------------------------------------------------

bool wick_win_placement_fits(const wick_placement *p, int bx, int by, int bw, int bh) {
  // 64-bit so that corrupt saved values cannot overflow the sums.
  int64_t x = p->x, y = p->y, w = p->w, h = p->h;
  // More than 100 pixels of width must stay on the display, and the top edge must be within reach.
  // For an 800 wide window on a 1920 by 1080 display at 0,0, x may run from -699 to 1819 and y
  // from -9 to 979, with the bottom edge below 50.
  return x > (int64_t)bx - w + 100 && x < (int64_t)bx + bw - 100 && y > (int64_t)by - 10 &&
         y < (int64_t)by + bh - 100 && y + h > (int64_t)by + 50;
}

static bool side_ok(int v) { return v > 0 && v <= WICK_WIN_MAX_SIDE; }

static bool fits_some_display(const wick_placement *p) {
  // One display is enough, and displays whose usable bounds cannot be read are passed over.
  for (int i = 0; i < plat_display_count(); ++i) {
    plat_rect_i b;
    if (plat_display_usable(i, &b) && wick_win_placement_fits(p, b.x, b.y, b.w, b.h)) return true;
  }
  return false;
}

bool wick_win_placement_visible(const wick_placement *p) {
  if (!p || !side_ok(p->w) || !side_ok(p->h)) return false;
  return fits_some_display(p);
}

// Records the current rectangle as the last normal one, unless the window is not in its normal state.
static void note_normal_rect(wick_window *w) {
  Uint32 f = SDL_GetWindowFlags(w->sdl_window);
  // In these states the reported geometry is not the one to return to, and storing it would
  // overwrite the rectangle that a restore or a save needs.
  if (f & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_HIDDEN)) return;
  int x = 0, y = 0, ww = 0, hh = 0;
  SDL_GetWindowPosition(w->sdl_window, &x, &y);
  SDL_GetWindowSize(w->sdl_window, &ww, &hh);
  if (ww <= 0 || hh <= 0) return;
  w->last_normal = {x, y, ww, hh, false, true};
}

wick_placement wick_win_get_placement(const wick_window *w) {
  // Starts from the creation placement, so a window that was never shown gives back what it was
  // created from, including a maximised flag not yet applied.
  wick_placement p = w->placement;
  if (!w->sdl_window || !w->shown) return p;
  Uint32 f = SDL_GetWindowFlags(w->sdl_window);
  bool fs = f & SDL_WINDOW_FULLSCREEN, mn = f & SDL_WINDOW_MINIMIZED, mx = f & SDL_WINDOW_MAXIMIZED;
  // A fullscreen or minimised window keeps the flag of the creation placement, since its own state
  // does not answer the question.
  if (!fs && !mn) p.maximized = mx;
  // A window at 50,40 sized 1000 by 700 and then maximised is saved with that rectangle and
  // maximized set. Without a recorded rectangle the creation placement stands.
  if (fs || mn || mx) {
    // The normal rectangle the window returns to, not the one it was created with.
    if (w->last_normal.valid) {
      p.x = w->last_normal.x;
      p.y = w->last_normal.y;
      p.w = w->last_normal.w;
      p.h = w->last_normal.h;
      p.valid = true;
    }
    return p;
  }
  int x = 0, y = 0, ww = 0, hh = 0;
  SDL_GetWindowPosition(w->sdl_window, &x, &y);
  SDL_GetWindowSize(w->sdl_window, &ww, &hh);
  if (ww > 0 && hh > 0) {
    p.x = x;
    p.y = y;
    p.w = ww;
    p.h = hh;
    p.valid = true;
  }
  return p;
}

// ---- creation -------------------------------------------------------------------------------

float wick_win_dpi(SDL_Window *sdl_window) {
  float d = plat_window_dpi(sdl_window);
  // 144 DPI gives 1.5. A DPI that is zero or negative counts as scale 1, so callers can divide by
  // the result.
  return d > 0 ? d / 96.0f : 1.0f;
}

bool wick_win_create(wick_window *w, const char *title, const wick_placement *pl, int min_w, int min_h,
                     bool want_vsync) {
  // Everything in the record is wiped, so title height, no-drag rects and callbacks have to be set
  // after creation, and a live window must be destroyed before its record is used again.
  std::memset(w, 0, sizeof *w);
  w->dpi_scale = 1;
  wick_caption_reset(&w->caption);

  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  int ww = WICK_WIN_DEFAULT_W, hh = WICK_WIN_DEFAULT_H;
  // No placement, or one without a positive size, means a centred window of the default size.
  if (pl && pl->w > 0 && pl->h > 0) {
    if (side_ok(pl->w) && side_ok(pl->h) && fits_some_display(pl)) {
      x = pl->x;
      y = pl->y;
      ww = pl->w;
      hh = pl->h;
      w->placement = *pl;
      w->placement.valid = true;
    } else {
      // Off every display: keep the size, centred. A side past 16384 comes from a corrupt
      // file and would fail window creation on every start, so it takes the default size.
      if (side_ok(pl->w) && side_ok(pl->h)) {
        ww = pl->w;
        hh = pl->h;
      }
      // The maximised wish survives a rejected position, so wick_win_show_first still honours it.
      w->placement.maximized = pl->maximized;
    }
  }

  // Windows-only hints, harmless elsewhere.
  SDL_SetHint("SDL_BORDERLESS_WINDOWED_STYLE", "1");
  SDL_SetHint("SDL_BORDERLESS_RESIZABLE_STYLE", "1");

  // The window stays hidden until wick_win_show_first or wick_win_show, which lets the application
  // prepare it before it appears.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  w->sdl_window = SDL_CreateWindow(title ? title : "", x, y, ww, hh, flags);
  if (!w->sdl_window) return false;
  SDL_SetWindowResizable(w->sdl_window, SDL_TRUE);
  // Square corners, the subclass and the frame change are Windows matters: nothing to do here.
  // The window icon is the application's to set (SDL_SetWindowIcon); the kit ships none.

  w->dpi_scale = wick_win_dpi(w->sdl_window);
  // The minimum is given in logical units and needs the window's own scale, so it can only be set
  // now: 400 by 300 at scale 1.5 becomes 600 by 450.
  SDL_SetWindowMinimumSize(w->sdl_window, (int)((float)min_w * w->dpi_scale), (int)((float)min_h * w->dpi_scale));

  w->renderer = wick_renderer_create(w->sdl_window, want_vsync);
  // Nothing else holds the record yet, so removing the SDL window undoes the creation.
  if (!w->renderer) {
    SDL_DestroyWindow(w->sdl_window);
    w->sdl_window = nullptr;
    return false;
  }

  // Fails on drivers without native windows (offscreen); the window then just has no zones.
  SDL_SetWindowHitTest(w->sdl_window, wick_win_hit_test, w);
  note_normal_rect(w);
  live_add(w);
  // Fills in the sizes, flags and caption rects, so the record can be used before the first frame.
  wick_win_refresh(w);
  return true;
}

void wick_win_destroy(wick_window *w) {
  wick_still_free(w);
  if (w->redraw_fn) {
    // SDL finds the watch by function and pointer together, so both must be the pair it was
    // registered with. It has to go while the record is still valid, because the watch is called
    // with w.
    SDL_DelEventWatch(wick_win_redraw_watch, w);
    w->redraw_fn = nullptr;
    w->redraw_user = nullptr;
  }
  plat_timer_destroy(w->pace_timer);
  w->pace_timer = nullptr;
  live_remove(w);
  if (w->sdl_window) SDL_SetWindowHitTest(w->sdl_window, nullptr, nullptr);
  // The renderer draws into the window and so goes first. The null pointers afterwards make the
  // methods that test sdl_window return early.
  if (w->renderer) SDL_DestroyRenderer(w->renderer);
  if (w->sdl_window) SDL_DestroyWindow(w->sdl_window);
  w->renderer = nullptr;
  w->sdl_window = nullptr;
}

void wick_win_refresh(wick_window *w) {
  if (!w->sdl_window) return;
  // The flags are read from SDL each time, which corrects whatever the event handler has assumed
  // since the last frame.
  Uint32 f = SDL_GetWindowFlags(w->sdl_window);
  w->dpi_scale = wick_win_dpi(w->sdl_window);
  // Written as a negated test so that a NaN is caught too; the scale is a divisor below.
  if (!(w->dpi_scale > 0)) w->dpi_scale = 1;
  int pw = 0, ph = 0;
  if (w->renderer) SDL_GetRendererOutputSize(w->renderer, &pw, &ph);
  w->pixel_w = pw;
  w->pixel_h = ph;
  w->focused = f & SDL_WINDOW_INPUT_FOCUS;
  w->minimized = f & SDL_WINDOW_MINIMIZED;
  w->maximized = f & SDL_WINDOW_MAXIMIZED;
  w->fullscreen = f & SDL_WINDOW_FULLSCREEN;  // FULLSCREEN_DESKTOP includes this bit
  // A 1680 pixel wide output at scale 1.5 is 1120 logical units. Without a renderer the sizes are
  // zero.
  w->width = (float)pw / w->dpi_scale;
  w->height = (float)ph / w->dpi_scale;
  wick_caption_layout(&w->caption, w->width, 11);
  wick_caption_set_maximized(&w->caption, w->maximized);
  // Copied after the layout, since the hit test and the button release handling read these copies
  // and not the caption itself.
  std::memcpy(w->caption_rects, w->caption.rects, sizeof w->caption_rects);
}

// ---- show, hide, maximise -------------------------------------------------------------------

void wick_win_show(wick_window *w) {
  if (!w->sdl_window) return;
  SDL_ShowWindow(w->sdl_window);
  // Showing alone does not bring back a minimised window, so the flags are read again afterwards.
  if (SDL_GetWindowFlags(w->sdl_window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w->sdl_window);
  SDL_RaiseWindow(w->sdl_window);
  w->hidden = false;
  // From here wick_win_show_first does nothing, so a saved maximised state is applied only if that
  // method runs before this one.
  w->shown = true;
  wick_win_refresh(w);
}

void wick_win_show_first(wick_window *w) {
  if (!w->sdl_window || w->shown) return;
  // Maximised before it is shown, so the window need not appear at its normal size first.
  if (w->placement.maximized) SDL_MaximizeWindow(w->sdl_window);
  SDL_ShowWindow(w->sdl_window);
  w->shown = true;
  wick_win_refresh(w);
}

void wick_win_hide(wick_window *w) {
  if (!w->sdl_window || w->hidden) return;
  SDL_HideWindow(w->sdl_window);
  // Only hidden changes. The shown flag stays set, so wick_win_get_placement goes on reading the
  // live window.
  w->hidden = true;
}

void wick_win_minimize(wick_window *w) {
  if (!w->sdl_window) return;
  // Has to come before the call below, because note_normal_rect ignores a minimised window.
  note_normal_rect(w);
  SDL_MinimizeWindow(w->sdl_window);
}

void wick_win_toggle_maximize(wick_window *w) {
  if (!w->sdl_window) return;
  if (SDL_GetWindowFlags(w->sdl_window) & SDL_WINDOW_MAXIMIZED) {
    SDL_RestoreWindow(w->sdl_window);
  } else {
    // Records the rectangle while the window is still in its normal state; the restore branch has
    // nothing to record.
    note_normal_rect(w);
    SDL_MaximizeWindow(w->sdl_window);
  }
}

void wick_win_set_title_height(wick_window *w, float height) {
  if (!w->sdl_window) return;
  w->title_height = height;
}

void wick_win_set_nodrag(wick_window *w, const wick_rect *rects, int count) {
  if (!w->sdl_window) return;
  if (!rects || count < 0) count = 0;
  // Extra rects are dropped from the end. The kept ones are copied, so the caller's array need not
  // outlive the call.
  if (count > WICK_WIN_NODRAG_MAX) count = WICK_WIN_NODRAG_MAX;
  if (count) std::memcpy(w->nodrag, rects, sizeof(wick_rect) * (size_t)count);
  w->nodrag_count = count;
}

intptr_t wick_win_subclass_proc(wick_window *, unsigned, uintptr_t, intptr_t) { return 0; }

bool wick_win_mouse(const wick_window *w, float *x, float *y) {
  if (!w || !w->sdl_window) {
    if (x) *x = -1;
    if (y) *y = -1;
    return false;
  }
  int gx = 0, gy = 0, wx = 0, wy = 0;
  // The global position is used so that a pointer outside the window still gets coordinates,
  // possibly negative. They are written even when the result is false.
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(w->sdl_window, &wx, &wy);
  float s = w->dpi_scale > 0 ? w->dpi_scale : 1;
  // A pointer at 900 over a window starting at 300 with scale 1.5 gives 400.
  float lx = (float)(gx - wx) / s, ly = (float)(gy - wy) / s;
  if (x) *x = lx;
  if (y) *y = ly;
  SDL_Window *focus = SDL_GetMouseFocus();
  // When SDL reports no mouse focus, position alone decides; focus on another window of this
  // process rules this one out.
  return (!focus || focus == w->sdl_window) && !w->minimized && lx >= 0 && lx < w->width && ly >= 0 &&
         ly < w->height;
}

// ---- hit test -------------------------------------------------------------------------------

static bool in_nodrag(const wick_window *w, float x, float y, bool need_width) {
  for (int i = 0; i < w->nodrag_count; ++i) {
    // The hit test asks for this, so rects without a positive width do not block dragging there;
    // the double-click check passes false and leaves them to the rect test.
    if (need_width && !(w->nodrag[i].w > 0)) continue;
    if (wick_win_rect_holds(&w->nodrag[i], x, y)) return true;
  }
  return false;
}

static bool on_caption(const wick_window *w, float x, float y) {
  if (!w->has_chrome) return false;
  for (const wick_rect &r : w->caption_rects) {
    if (wick_win_rect_holds(&r, x, y)) return true;
  }
  return false;
}

// The checks run in order of priority: resize borders, the application's veto, the title strip,
// then the caption buttons and no-drag rects inside it. A normal result leaves the click to the
// application.
SDL_HitTestResult wick_win_hit_test(SDL_Window *, const SDL_Point *pt, void *window) {
  const wick_window *w = (const wick_window *)window;
  if (!w || !pt) return SDL_HITTEST_NORMAL;
  if (w->fullscreen) return SDL_HITTEST_NORMAL;
  // A maximised window has no borders to pull, and before the first refresh the sizes are zero,
  // which would make every point a border.
  if (!w->maximized && w->pixel_w > 0 && w->pixel_h > 0) {
    // Rounded to whole pixels: scale 1.25 gives 8. In a 1000 pixel wide window with a border of 6,
    // the right border starts at x 994.
    int b = (int)(WICK_WIN_BORDER * w->dpi_scale + 0.5f);
    bool l = pt->x < b, r = pt->x >= w->pixel_w - b, t = pt->y < b, bo = pt->y >= w->pixel_h - b;
    // Corners come before edges, since a corner point also satisfies both of its edge tests.
    if (t && l) return SDL_HITTEST_RESIZE_TOPLEFT;
    if (t && r) return SDL_HITTEST_RESIZE_TOPRIGHT;
    if (bo && l) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    if (bo && r) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    if (t) return SDL_HITTEST_RESIZE_TOP;
    if (bo) return SDL_HITTEST_RESIZE_BOTTOM;
    if (l) return SDL_HITTEST_RESIZE_LEFT;
    if (r) return SDL_HITTEST_RESIZE_RIGHT;
  }
  float s = w->dpi_scale > 0 ? w->dpi_scale : 1;
  float x = (float)pt->x / s, y = (float)pt->y / s;
  if (w->veto_fn && w->veto_fn(x, y, w->veto_user)) return SDL_HITTEST_NORMAL;
  if (!(w->title_height > 0) || y >= w->title_height) return SDL_HITTEST_NORMAL;
  // Caption buttons have to count as normal content, or a press on them would start a window drag
  // instead of arriving as a button event.
  if (on_caption(w, x, y) || in_nodrag(w, x, y, true)) return SDL_HITTEST_NORMAL;
  return SDL_HITTEST_DRAGGABLE;
}

// ---- events ---------------------------------------------------------------------------------

static void window_event(wick_window *w, const SDL_WindowEvent &we) {
  switch (we.event) {
    case SDL_WINDOWEVENT_MINIMIZED: w->minimized = true; break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      w->minimized = false;
      w->maximized = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
      // Both flags are cleared even if the window comes back maximised; the next wick_win_refresh
      // reads the real state.
      w->minimized = false;
      w->maximized = false;
      break;
    case SDL_WINDOWEVENT_LEAVE: w->caption_hover = 0; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: w->focused = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: w->focused = false; break;
    case SDL_WINDOWEVENT_CLOSE: w->quit_requested = true; break;
    case SDL_WINDOWEVENT_MOVED:
    // Every move and resize updates the rectangle, so the last normal one is known even when the
    // window manager maximises the window by itself.
    case SDL_WINDOWEVENT_SIZE_CHANGED: note_normal_rect(w); break;
    default: break;
  }
}

bool wick_event_point(const SDL_Event *e, float scale, float *x, float *y) {
  if (!e || !x || !y) return false;
  float s = scale > 0 ? scale : 1;
  if (e->type == SDL_MOUSEMOTION) {
    *x = (float)e->motion.x / s;
    *y = (float)e->motion.y / s;
    return true;
  }
  if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
    *x = (float)e->button.x / s;
    *y = (float)e->button.y / s;
    return true;
  }
  return false;
}

bool wick_win_handle_event(wick_window *w, const SDL_Event *e) {
  if (!w->sdl_window || !e) return false;
  // Runs before the window id is compared, so the still-frame code also sees events meant for
  // other windows.
  if (w->still) wick_still_note_event(w, e);
  Uint32 id = SDL_GetWindowID(w->sdl_window);
  switch (e->type) {
    // A quit event names no window, so each window that is handed it takes note, and false lets
    // the application see it too.
    case SDL_QUIT: w->quit_requested = true; return false;
    case SDL_WINDOWEVENT:
      if (e->window.windowID == id) window_event(w, e->window);
      return false;
    case SDL_MOUSEBUTTONDOWN: {
      // True from here on means the click was used up and the application should not act on it.
      if (e->button.windowID != id || e->button.button != SDL_BUTTON_LEFT) return false;
      float s = w->dpi_scale > 0 ? w->dpi_scale : 1;
      float x = (float)e->button.x / s, y = (float)e->button.y / s;
      // Only a window that draws its chrome has caption buttons; elsewhere (the browser's main
      // window) that corner is page content.
      int hit = w->has_chrome ? wick_caption_hit(&w->caption, x, y) : 0;
      if (hit == WICK_CAPTION_CLOSE) {
        w->quit_requested = true;
        return true;
      }
      if (hit == WICK_CAPTION_MAXIMIZE) {
        wick_win_toggle_maximize(w);
        return true;
      }
      if (hit == WICK_CAPTION_MINIMIZE) {
        wick_win_minimize(w);
        return true;
      }
      // Exactly two clicks, so a third quick one does not toggle back. The top six units are left
      // out because the resize border lies there, and the veto and no-drag rects apply as they do
      // for dragging.
      if (e->button.clicks == 2 && w->title_height > 0 && y > 6 && y < w->title_height &&
          !(w->veto_fn && w->veto_fn(x, y, w->veto_user)) && !in_nodrag(w, x, y, false)) {
        wick_win_toggle_maximize(w);
        return true;
      }
      return false;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e->button.windowID != id || e->button.button != SDL_BUTTON_LEFT) return false;
      float s = w->dpi_scale > 0 ? w->dpi_scale : 1;
      // The release of a caption click never reaches the application, wherever it was pressed.
      return on_caption(w, (float)e->button.x / s, (float)e->button.y / s);
    }
    default: return false;
  }
}

// ---- chrome ---------------------------------------------------------------------------------

void wick_chrome_style_default(wick_chrome_style *out) {
  // The outline and idle glyph colours take their hue from the theme palette with an alpha of
  // their own; the rest is taken over from the caption's default style.
  const wick_color *pal = wick_theme_palette();
  wick_caption_style cap;
  wick_caption_style_default(&cap);
  out->outline = {pal[6].r, pal[6].g, pal[6].b, 0.3f};
  out->outline_focused = {pal[2].r, pal[2].g, pal[2].b, 0.55f};
  out->outline_spare = pal[2];
  out->glyph_idle = {pal[7].r, pal[7].g, pal[7].b, 0.42f};
  out->glyph_on_hover = cap.glyph_on_hover;
  out->hover = cap.hover;
  out->hover_close = cap.hover_close;
  out->fill = cap.fill;
  out->glyph = cap.glyph;
}

void wick_win_draw_chrome(wick_painter *p, wick_window *w, const wick_chrome_style *style, float mx, float my,
                          float dt) {
  if (!w->sdl_window) return;
  w->has_chrome = true;
  wick_chrome_style def;
  if (!style) {
    wick_chrome_style_default(&def);
    // The defaults live on this method's stack, so style must not be kept beyond the call.
    style = &def;
  }
  bool inside = mx >= 0 && mx < w->width && my >= 0 && my < w->height;
  float target = w->focused ? 1.0f : 0.0f;
  float k = 10 * dt;
  // Catches negative and NaN time steps. The upper limit below keeps a long frame from
  // overshooting the target.
  if (!(k > 0)) k = 0;
  if (k > 1) k = 1;
  // Moves a fraction of the remaining way each frame: with dt 0.016, k is 0.16 and the focus value
  // goes from 0 to 0.16 and then to about 0.29. Reduced motion jumps straight to the target.
  w->outline_focus = w->reduce_motion ? target : w->outline_focus + (target - w->outline_focus) * k;
  if (!w->maximized && !w->fullscreen) {
    const wick_color &a = style->outline, &b = style->outline_focused;
    float t = w->outline_focus;
    // Blends all four channels, so with the default style the alpha is 0.425 halfway between 0.3
    // and 0.55.
    wick_color c = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    float s = w->dpi_scale > 0 ? w->dpi_scale : 1;
    // One divided by the scale makes the line one device pixel thick at any DPI.
    wick_draw_rect_outline(p, 0, 0, w->width, w->height, 1 / s, &c);
  }
  // Set again here because an event handled since the last refresh may have changed the state.
  wick_caption_set_maximized(&w->caption, w->maximized);
  wick_caption_hover(&w->caption, mx, my, inside, dt, w->reduce_motion);
  w->caption_hover = inside ? wick_caption_hit(&w->caption, mx, my) : 0;
  // The values are given by position, so their order has to follow the fields of
  // wick_caption_style.
  wick_caption_style cs = {style->fill, style->glyph_on_hover, style->glyph, style->glyph_idle, style->hover,
                           style->hover_close};
  wick_caption_draw(p, &w->caption, &cs);
}
