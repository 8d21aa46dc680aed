// Presenting and pacing, occlusion classes and the live-resize redraw watch of kit windows.
#include "kit/draw/wick_pacing.h"

#include <SDL.h>

#include "kit/draw/wick_still.h"
#include "kit/draw/wick_window.h"
#include "kit/draw/wick_window_internal.h"
#include "platform/plat_desktop.h"
#include "platform/plat_timer.h"

// ---- clock ----------------------------------------------------------------------------------

static wick_clock g_clock;

void wick_clock_set(const wick_clock *clock) { g_clock = clock ? *clock : wick_clock{}; }

double wick_seconds(void) {
  if (g_clock.now) return g_clock.now(g_clock.user);
  Uint64 c = SDL_GetPerformanceCounter(), f = SDL_GetPerformanceFrequency();
  return f ? (double)c / (double)f : 0.0;
}

static int refresh_hz(SDL_Window *window) {
  if (g_clock.refresh_hz) return g_clock.refresh_hz(g_clock.user, window);
  int idx = SDL_GetWindowDisplayIndex(window);
  SDL_DisplayMode mode;
  if (idx < 0 || SDL_GetCurrentDisplayMode(idx, &mode) != 0) return 0;
  return mode.refresh_rate;
}

static void pace_wait(wick_window *w, double seconds) {
  if (g_clock.wait) {
    g_clock.wait(g_clock.user, seconds);
    return;
  }
  if (!w->pace_timer) w->pace_timer = plat_timer_create();
  if (!plat_timer_wait(w->pace_timer, seconds)) SDL_Delay((Uint32)(seconds * 1000.0));
}

// ---- cover test -----------------------------------------------------------------------------

static constexpr int COVER_PIECES_MAX = 60;

static bool irect_meets(const wick_irect &a, const wick_irect &b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool wick_cover_test(const wick_irect *r, const wick_irect *covers, int count) {
  if (!r || r->w <= 0 || r->h <= 0 || !covers || count <= 0) return false;
  // Each cover splits a piece into at most four, so one step never needs more than 4 x 60.
  wick_irect a[COVER_PIECES_MAX * 4], b[COVER_PIECES_MAX * 4];
  wick_irect *cur = a, *next = b;
  int n = 1;
  cur[0] = *r;
  for (int i = 0; i < count && n > 0; ++i) {
    const wick_irect &c = covers[i];
    if (c.w <= 0 || c.h <= 0) continue;
    int m = 0;
    for (int k = 0; k < n; ++k) {
      const wick_irect p = cur[k];
      if (!irect_meets(p, c)) {
        next[m++] = p;
        continue;
      }
      int pb = p.y + p.h, cb = c.y + c.h, pr = p.x + p.w, cr = c.x + c.w;
      if (c.y > p.y) next[m++] = {p.x, p.y, p.w, c.y - p.y};  // band above, full width
      if (cb < pb) next[m++] = {p.x, cb, p.w, pb - cb};        // band below, full width
      int y0 = SDL_max(p.y, c.y), y1 = SDL_min(pb, cb);
      if (c.x > p.x) next[m++] = {p.x, y0, c.x - p.x, y1 - y0};  // left of it
      if (cr < pr) next[m++] = {cr, y0, pr - cr, y1 - y0};        // right of it
    }
    if (m > COVER_PIECES_MAX) return false;
    wick_irect *t = cur;
    cur = next;
    next = t;
    n = m;
  }
  return n == 0;
}

// ---- occlusion ------------------------------------------------------------------------------

static constexpr int OCC_WALK_MAX = 512;  // windows walked upward
static constexpr int OCC_RECTS_MAX = 48;  // covering rects kept
static constexpr int OCC_INSET = 8;       // a normal window's shadow and border do not cover

uint64_t wick_win_hwnd(SDL_Window *sdl_window) {
  const plat_desktop *d = plat_desktop_get();
  return sdl_window && d->native ? d->native(d->user, sdl_window) : 0;
}

static bool window_on_screen(const plat_desktop *d, wick_window *o) {
  if (!o->sdl_window) return false;
  Uint32 f = SDL_GetWindowFlags(o->sdl_window);
  if (!(f & SDL_WINDOW_SHOWN) || (f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) return false;
  int ww = 0, hh = 0;
  SDL_GetWindowSize(o->sdl_window, &ww, &hh);
  if (ww <= 0 || hh <= 0) return false;
  if (d->cloaked && d->native) {
    plat_native_window n = d->native(d->user, o->sdl_window);
    if (n && d->cloaked(d->user, n)) return false;
  }
  return true;
}

void wick_win_occlusion(wick_window *w) {
  if (!w) return;
  w->sole_window = true;
  w->occlusion = WICK_OCC_VISIBLE;
  w->background = false;
  const plat_desktop *d = plat_desktop_get();
  plat_native_window me = w->sdl_window && d->native ? d->native(d->user, w->sdl_window) : 0;
  if (!me) return;

  for (int i = 0; i < wick_win_live_count(); ++i) {
    wick_window *o = wick_win_live_at(i);
    if (o != w && window_on_screen(d, o)) w->sole_window = false;
  }

  if (w->shown && !w->fullscreen) {
    plat_native_window fg = d->foreground ? d->foreground(d->user) : 0;
    if (fg && !(d->owned && d->owned(d->user, fg))) {
      int gx = 0, gy = 0;
      SDL_GetGlobalMouseState(&gx, &gy);
      plat_native_window under = 0;
      bool known = d->window_at && d->window_at(d->user, gx, gy, &under) && under;
      w->background = !known || !(d->owned && d->owned(d->user, under));
    }
  }

  if (w->minimized || w->hidden) {
    w->occlusion = WICK_OCC_HIDDEN;
    return;
  }
  if (!w->shown) return;
  if (w->background) w->occlusion = WICK_OCC_BACKGROUND;
  if ((d->cloaked && d->cloaked(d->user, me)) || (d->locked && d->locked(d->user))) {
    w->occlusion = WICK_OCC_COVERED;
    return;
  }
  plat_rect_i mine;
  if (!d->bounds || !d->bounds(d->user, me, &mine) || !d->above) return;
  static plat_stacked_window walked[OCC_WALK_MAX];
  int n = d->above(d->user, me, walked, OCC_WALK_MAX);
  if (n <= 0) return;
  wick_irect self = {mine.x, mine.y, mine.w, mine.h};
  wick_irect covers[OCC_RECTS_MAX];
  int count = 0;
  for (int i = 0; i < n && count < OCC_RECTS_MAX; ++i) {
    const plat_stacked_window &s = walked[i];
    if (!s.visible || s.iconic || s.see_through || s.cloaked || !s.bounds_ok) continue;
    wick_irect r = {s.bounds.x, s.bounds.y, s.bounds.w, s.bounds.h};
    if (!s.maximized) r = {r.x + OCC_INSET, r.y + OCC_INSET, r.w - 2 * OCC_INSET, r.h - 2 * OCC_INSET};
    if (r.w <= 0 || r.h <= 0 || !irect_meets(r, self)) continue;
    covers[count++] = r;
  }
  if (wick_cover_test(&self, covers, count)) w->occlusion = WICK_OCC_COVERED;
}

// ---- present and pace -----------------------------------------------------------------------

// Sets the pacing up on first use: the renderer's vsync is replaced by our own wait, which can
// slow down when nobody looks.
static void pace_setup(wick_window *w) {
  if (w->pace_ready) return;
  w->pace_ready = true;
  SDL_RendererInfo info;
  w->vsync_granted = SDL_GetRendererInfo(w->renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  SDL_RenderSetVSync(w->renderer, 0);
  w->pace_rate_check = 0;
  w->pace_interval = 1.0 / 60;
  w->pace_target = 0;
}

// Classifies occlusion when it is due or may have changed.
static void occlusion_tick(wick_window *w) {
  double t0 = wick_seconds();
  const plat_desktop *d = plat_desktop_get();
  // Asking the desktop for its foreground window is a round trip to the X server, too dear for
  // every frame of an idle window. A change that matters here comes with a focus event of this
  // window, so the foreground is compared when the focus changed and at the regular check.
  bool due = t0 >= w->occlusion_check || (w->minimized || w->hidden) != (w->occlusion == WICK_OCC_HIDDEN);
  uint64_t fg = w->foreground_seen;
  if (due || w->focused != w->focused_seen) {
    fg = d->foreground ? d->foreground(d->user) : 0;
    w->focused_seen = w->focused;
  }
  if (due || fg != w->foreground_seen) {
    wick_win_occlusion(w);
    w->foreground_seen = fg;
    w->occlusion_check = t0 + 0.25;
  }
}

void wick_win_present(wick_window *w) {
  if (!w || !w->renderer) return;
  pace_setup(w);
  occlusion_tick(w);
  double t0 = wick_seconds();

  int answer = 1;
  if (w->still_enabled || w->still) {
    answer = wick_still_decide(w);
    t0 = wick_seconds();
  }
  if (answer > 0 && w->occlusion == WICK_OCC_HIDDEN && !w->in_redraw) answer = 0;
  if (answer > 0) {
    SDL_RenderPresent(w->renderer);
  } else if (answer == 0) {
    SDL_RenderFlush(w->renderer);
  }
  double t1 = wick_seconds();
  w->present_ms = (float)((t1 - t0) * 1000.0);

  if (w->in_redraw) return;
  bool alone_hidden = (w->occlusion == WICK_OCC_COVERED || w->occlusion == WICK_OCC_HIDDEN) && w->sole_window;
  // A window made without vsync (the media window) runs free while it is seen and presenting.
  if (!w->vsync_granted && !alone_hidden && !w->background && answer > 0) return;

  if (t1 >= w->pace_rate_check) {
    int rate = refresh_hz(w->sdl_window);
    if (rate < 24) rate = 60;
    if (rate > 500) rate = 500;
    w->pace_interval = 1.0 / rate;
    w->pace_rate_check = t1 + 1;
  }
  double interval = w->pace_interval;
  if (alone_hidden) {
    interval = SDL_max(interval, 1.0 / 30);
  } else if (w->background || w->still_active) {
    interval = SDL_max(interval, 1.0 / 60);
  }
  // Late, or absurdly far ahead: start again from now instead of catching up in a burst.
  double next = w->pace_target + interval;
  if (t1 > next || next > t1 + 2 * interval) next = t1;
  double wait = next - wick_seconds();
  if (wait > 0) pace_wait(w, wait);
  w->pace_target = next;
}

bool wick_win_frame_time(wick_window *w) {
  if (!w || !w->renderer) return false;
  pace_setup(w);
  return wick_seconds() >= w->pace_target;
}

void wick_win_pace(wick_window *w) {
  if (!w || !w->renderer) return;
  pace_setup(w);
  occlusion_tick(w);
  double now = wick_seconds();
  double interval = w->pace_interval > 0 ? w->pace_interval : 1.0 / 60;
  // Until the frame already due, or one interval when none is: the wait ends early on work.
  double wait = w->pace_target > now ? w->pace_target - now : interval;
  if (wait > 2 * interval) wait = interval;
  pace_wait(w, wait);
}

// ---- live-resize redraw ---------------------------------------------------------------------

// Redraw callbacks running on this thread, over all windows: one never starts inside another.
static thread_local int g_redraw_depth;

int wick_win_redraw_watch(void *window, SDL_Event *e) {
  wick_window *w = (wick_window *)window;
  if (!w || !e || !w->redraw_fn || w->in_redraw || !w->sdl_window || !w->shown) return 0;
  if (e->type != SDL_WINDOWEVENT || e->window.windowID != SDL_GetWindowID(w->sdl_window)) return 0;
  Uint8 k = e->window.event;
  if (k != SDL_WINDOWEVENT_EXPOSED && k != SDL_WINDOWEVENT_MOVED && k != SDL_WINDOWEVENT_RESIZED &&
      k != SDL_WINDOWEVENT_SIZE_CHANGED)
    return 0;
  if (g_redraw_depth > 0) return 0;
  // Only while the system runs its own loop for a move or resize; otherwise the application's
  // loop draws as usual (on X11 that is always so).
  const plat_desktop *d = plat_desktop_get();
  if (!d->modal_loop || !d->modal_loop(d->user, w->sdl_window)) return 0;
  ++g_redraw_depth;
  w->in_redraw = true;
  w->redraw_fn(w->redraw_user);
  w->in_redraw = false;
  --g_redraw_depth;
  return 0;
}

void wick_win_set_redraw(wick_window *w, wick_win_redraw_fn fn, void *user) {
  if (!w) return;
  if (w->redraw_fn) SDL_DelEventWatch(wick_win_redraw_watch, w);
  w->redraw_fn = fn;
  w->redraw_user = fn ? user : nullptr;
  if (fn) SDL_AddEventWatch(wick_win_redraw_watch, w);
}
