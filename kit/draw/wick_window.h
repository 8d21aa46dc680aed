// wick_window: the kit's borderless top-level window over SDL, drawn entirely by the application.
// Resize borders and a draggable title strip through SDL's hit test, caption buttons, saved
// placement, DPI; presenting with its own frame pacing and occlusion classes; still frames that
// stop presenting an unchanging picture. Depends on the painter and platform/ (displays, desktop,
// clock, timer). UI thread only, except wick_win_invalidate.
#pragma once

#include <SDL_video.h>  // SDL_HitTestResult, returned by the hit-test callback

#include <cstdint>

#include "kit/draw/wick_caption.h"
#include "kit/draw/wick_draw.h"

union SDL_Event;
struct wick_still;
struct plat_timer;

// A window's saved position: screen pixels.
struct wick_placement {
  int x, y, w, h;
  bool maximized;
  bool valid;
};

// Colours of the outline and caption drawn by wick_win_draw_chrome (NULL: the defaults).
struct wick_chrome_style {
  wick_color outline;          // unfocused
  wick_color outline_focused;  //
  wick_color outline_spare;    // kept for callers; the kit does not draw it
  wick_color glyph_idle;
  wick_color glyph_on_hover;
  wick_color hover;
  wick_color hover_close;
  wick_color fill;
  wick_color glyph;
};

typedef bool (*wick_win_veto_fn)(float x, float y, void *user);  // true: no drag at this point
typedef void (*wick_win_redraw_fn)(void *user);

constexpr int WICK_WIN_NODRAG_MAX = 24;
constexpr int WICK_WIN_DEFAULT_W = 1120;  // pixels
constexpr int WICK_WIN_DEFAULT_H = 720;
constexpr int WICK_WIN_MAX_SIDE = 16384;  // a saved side beyond this is not a real window
constexpr float WICK_WIN_BORDER = 6;      // resize border, logical units

// Occlusion classes.
enum { WICK_OCC_VISIBLE = 0, WICK_OCC_COVERED = 1, WICK_OCC_HIDDEN = 2, WICK_OCC_BACKGROUND = 3 };

// NOTE: the record must stay at its address while the window exists: SDL's hit-test callback and
// the redraw watch hold a pointer to it.
struct wick_window {
  // -- read by the application every frame (it writes reduce_motion) --
  SDL_Window *sdl_window;  // NULL when not created or destroyed
  SDL_Renderer *renderer;
  float dpi_scale;       // device pixels per logical unit (DPI / 96)
  int pixel_w, pixel_h;  // renderer output size
  float width, height;   // logical size
  bool shown;            // set by the first show; never cleared
  bool focused;
  bool minimized;
  bool maximized;
  bool fullscreen;       // either SDL fullscreen kind
  bool quit_requested;   // close button, close event, application quit; only ever becomes true
  bool hidden;           // set by hide, cleared by show
  float title_height;    // draggable title strip, logical units; 0 = none
  wick_rect nodrag[WICK_WIN_NODRAG_MAX];  // excluded from the title drag and double-click maximise
  int nodrag_count;
  wick_win_veto_fn veto_fn;
  void *veto_user;
  wick_rect caption_rects[3];  // copies of the caption block's rects
  wick_caption caption;
  int caption_hover;  // button under the pointer at the last chrome draw, 0 none
  bool reduce_motion;
  wick_win_redraw_fn redraw_fn;  // live-resize redraw callback
  void *redraw_user;
  bool in_redraw;
  float outline_focus;       // eased 0..1
  wick_placement placement;  // what the window was created from
  // Only a window that draws its chrome takes caption clicks: set by wick_win_draw_chrome.
  bool has_chrome;
  // The last rectangle seen while the window was neither maximised, minimised nor fullscreen.
  wick_placement last_normal;

  // -- presenting and pacing --
  bool pace_ready;
  bool vsync_granted;
  double pace_target;
  double pace_interval;
  double pace_rate_check;
  plat_timer *pace_timer;
  float present_ms;
  int occlusion;     // WICK_OCC_*
  bool sole_window;  // no other visible kit window on this thread
  double occlusion_check;
  bool background;
  uint64_t foreground_seen;  // desktop window in front at the last classification
  bool focused_seen;         // focused at the last classification

  // -- still frames --
  bool still_enabled;  // set by the application
  bool still_active;
  int invalidate_count;  // raised atomically by wick_win_invalidate
  wick_still *still;
};

// ---- creation and state ----
bool wick_win_create(wick_window *w, const char *title, const wick_placement *placement, int min_w, int min_h,
                     bool want_vsync);
void wick_win_destroy(wick_window *w);
void wick_win_refresh(wick_window *w);  // once per frame before drawing
bool wick_win_handle_event(wick_window *w, const SDL_Event *e);
// The pointer position of a motion or button event in logical units (window units / scale);
// false, with the outputs untouched, for any other event.
bool wick_event_point(const SDL_Event *e, float scale, float *x, float *y);
void wick_win_show_first(wick_window *w);
void wick_win_show(wick_window *w);
void wick_win_hide(wick_window *w);
void wick_win_minimize(wick_window *w);
void wick_win_toggle_maximize(wick_window *w);
void wick_win_set_title_height(wick_window *w, float height);
void wick_win_set_nodrag(wick_window *w, const wick_rect *rects, int count);  // keeps at most 24
float wick_win_dpi(SDL_Window *sdl_window);                                    // DPI / 96

// ---- placement ----
wick_placement wick_win_get_placement(const wick_window *w);  // for saving
bool wick_win_placement_visible(const wick_placement *p);      // lies well inside some display
// The fit rule of creation against one display's usable bounds.
bool wick_win_placement_fits(const wick_placement *p, int bx, int by, int bw, int bh);
// Pointer in logical units (-1, -1 without a window); true when it is over this window.
bool wick_win_mouse(const wick_window *w, float *x, float *y);

// ---- hit test and chrome ----
SDL_HitTestResult wick_win_hit_test(SDL_Window *sdl_window, const SDL_Point *pt, void *window);
// Linux has nothing to subclass: an EWMH window manager keeps a maximised borderless window in
// the work area. Kept as a no-op so callers need no platform test; always returns 0.
intptr_t wick_win_subclass_proc(wick_window *w, unsigned msg, uintptr_t wparam, intptr_t lparam);
// Outline and caption buttons, drawn after the content by a window that shows its own chrome.
// Marks the window as one with chrome: from then on its caption rects take clicks.
void wick_win_draw_chrome(wick_painter *p, wick_window *w, const wick_chrome_style *style, float mx, float my,
                          float dt);
void wick_chrome_style_default(wick_chrome_style *out);

// ---- presenting and pacing ----
void wick_win_present(wick_window *w);  // accepts NULL
// A turn that draws nothing: the application asks whether a frame is due (the paced time reached),
// and when it draws none it waits with wick_win_pace until the due time, or one frame interval,
// or until its wait function sees work.
bool wick_win_frame_time(wick_window *w);
void wick_win_pace(wick_window *w);
void wick_win_set_redraw(wick_window *w, wick_win_redraw_fn fn, void *user);  // NULL fn removes
int wick_win_redraw_watch(void *window, SDL_Event *e);                         // the SDL event watch
void wick_win_occlusion(wick_window *w);  // classify occlusion now
uint64_t wick_win_hwnd(SDL_Window *sdl_window);  // the desktop's handle of the window, 0 when none
double wick_seconds(void);

// ---- still frames ----
bool wick_win_frame_due(wick_window *w);  // false: the application may skip drawing this frame
void wick_win_invalidate(wick_window *w);  // any thread; NULL raises the process-wide counter
