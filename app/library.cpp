// Library panel: slide and placement, lazy creation, toggles and input.
#include "app/library.h"

#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_state.h"
#include "app/bar.h"
#include "app/bookmarks.h"
#include "app/history.h"
#include "app/host/webview.h"
#include "app/session.h"
#include "kit/draw/wick_window.h"
#include "kit/files/wick_takes.h"
#include "kit/files/wick_takes_drag.h"
#include "platform/plat_surface.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Static storage starts zeroed, so made and shown are false and takes is null until create() has
// run; library_destroy returns it to that state.
library_panel g_library;

namespace {

constexpr float kWidth = 320, kPitch = 40, kTop = 31, kWheelStep = 60, kRemoveZone = 28;
constexpr double kIdleFrame = 0.25;        // seconds between frames of a panel nobody uses
constexpr double kActiveAfterInput = 1.5;  // every frame for this long after an event, for springs

float scale() { return g_app.window && g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1; }
SDL_Renderer *renderer() { return g_app.window ? g_app.window->renderer : nullptr; }
bool &open_flag() { return g_session.library_open; }
// A stored tab outside 0..2 reads as BOOKMARKS. The result may still be 2 while scroll has two
// entries, so rule out FILES before using it as an index there.
int tab() { return g_session.library_tab >= 0 && g_session.library_tab <= 2 ? g_session.library_tab : 0; }
// FILES counts no rows, which is what makes library_item return null on that tab.
int list_count(int t) { return t == LIBRARY_BOOKMARKS ? g_bookmarks_count : t == LIBRARY_HISTORY ? g_history_count : 0; }
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

void give_page_keys() {
  SDL_Renderer *r = renderer();
  // The non-null test keeps a panel without a surface from matching a null focus.
  if (r && plat_surface_focused(r) == g_library.ov.surface && g_library.ov.surface) plat_surface_focus(r, nullptr);
  // An address being typed in the bar keeps the keyboard; otherwise the page gets it.
  if (!g_bar.field.focused) webview_focus();
}

void close_panel() {
  g_library.ask.open = false;
  // Only the flag changes here. library_frame sees it and slides the panel out over the next
  // frames, so the surface stays in place meanwhile.
  open_flag() = false;
  layout_dirty = true;
  give_page_keys();
}

// The file browser in its folder view, at the saved folder or the profile folder.
void make_takes() {
  wick_takes *t = wick_takes_create();
  g_library.takes = t;
  if (!t) return;
  wick_takes_enable_browse(t, true);
  wick_takes_set_browse_only(t, true);
  wick_takes_view view;
  // The current view is read first so that changing the tab leaves its other fields as they were.
  wick_takes_save_view(&view, t);
  view.tab = 3;
  wick_takes_restore_view(t, &view);
  wick_takes_on_open_file(t, library_file_picked, nullptr);
  wick_list *list = wick_takes_folder_list(t);
  if (!list) return;
  const char *home = std::getenv("HOME");
  if (g_session.folder_state[0])
    wick_list_restore_state(list, g_session.folder_state);
  else if (home && *home)
    wick_list_set_root(list, home);
}

bool create() {
  // Called on each visible frame, so it must do its work once. Failing to get the overlay leaves
  // made false and allows another try; a missing file browser does not count as failure, and users
  // of takes test it for null.
  if (g_library.made) return true;
  if (!overlay_ensure(&g_library.ov, renderer(), 4)) return false;
  plat_surface_set_self_paced(g_library.ov.surface, true);
  wick_notice_init(&g_library.notice);
  make_takes();
  g_library.close_rect = wick_rect{292, 5, 20, 20};
  g_library.made = true;
  return true;
}

bool panel_has_keys() {
  SDL_Renderer *r = renderer();
  return r && g_library.ov.surface && plat_surface_focused(r) == g_library.ov.surface;
}

// Whether the event belongs to the panel, and its point in panel units.
bool panel_point(const SDL_Event *e, float *x, float *y) {
  *x = g_library.pointer_x;
  *y = g_library.pointer_y;
  switch (e->type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool on_it = false;
      // Both answers are needed: the event must be usable for the overlay and its point must lie
      // on the panel.
      return overlay_mouse(&g_library.ov, e, scale(), x, y, &on_it) && on_it;
    }
    case SDL_MOUSEWHEEL: {
      if (!g_app.window || e->wheel.windowID != SDL_GetWindowID(g_app.window->sdl_window)) return false;
      float wx, wy;
      return overlay_point(&g_library.ov, e->wheel.mouseX, e->wheel.mouseY, scale(), &wx, &wy);
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    // Keyboard events have no position. They belong to the panel only while its surface holds the
    // focus, and keep the last pointer position set above.
    case SDL_TEXTEDITING: return panel_has_keys();
    default: return false;
  }
}

// The browser's shortcuts act on these whatever the tab.
bool browser_key(const SDL_KeyboardEvent &k) {
  SDL_Keycode s = k.keysym.sym;
  if (s == SDLK_F1 || s == SDLK_F6) return true;
  // Other modifiers are ignored, so Ctrl+Shift+B passes this test just as Ctrl+B does.
  if (!(k.keysym.mod & KMOD_CTRL)) return false;
  return s == SDLK_b || s == SDLK_d || s == SDLK_h || s == SDLK_l || s == SDLK_n || s == SDLK_w || s == SDLK_COMMA;
}

void ask_remove(int32_t, void *) {
  // The address stored when the question opened decides what goes, not the row number, since rows
  // can shift while the question is open. UNCHANGED needs no notice either.
  bookmarks_result r = bookmarks_change(g_library.ask_url, "", false);
  if (r == BOOKMARKS_CHANGED || r == BOOKMARKS_UNCHANGED) return;
  const wick_color *pal = wick_theme_palette();
  const char *why = r == BOOKMARKS_READ_ONLY ? "BOOKMARKS ARE READ-ONLY" : "THE FILE COULD NOT BE WRITTEN";
  wick_notice_show(&g_library.notice, "NOT LET GO", why, &pal[1], &pal[7], g_loop.now);
}

void press_row(float x, float y) {
  int t = tab();
  int row = library_row_at(y, g_library.scroll[t], list_count(t));
  const place_record *rec = library_item(row);
  if (!rec) return;
  char url[600];
  // rec points into the live bookmark or history array, so the address is copied before anything
  // else is called.
  std::snprintf(url, sizeof url, "%.599s", rec->url);
  if (library_in_remove_zone(t, x)) {
    // A bookmark goes only when the user says so, as on the control road.
    std::snprintf(g_library.ask_url, sizeof g_library.ask_url, "%s", url);
    wick_ask_open(&g_library.ask, x, y, "LET GO OF THIS PAGE?", row, ask_remove, nullptr);
    return;
  }
  // left_press has already moved the keyboard to the panel, so it is handed to the page after a
  // page is chosen.
  webview_navigate(url);
  give_page_keys();
}

void left_press(float x, float y) {
  if (g_app.window && !g_app.window->focused) SDL_RaiseWindow(g_app.window->sdl_window);
  // The bar and the page let go of the keyboard before the panel takes it. This comes ahead of the
  // hit tests because closing the panel or opening a row gives the focus away again, and that must
  // be the last word.
  if (g_bar.field.focused) bar_unfocus_to_page(false);
  webview_blur();
  plat_surface_focus(renderer(), g_library.ov.surface);
  if (inside(g_library.close_rect, x, y)) {
    close_panel();
    return;
  }
  for (int i = 0; i < 3; i++) {
    if (inside(g_library.tab_rects[i], x, y)) {
      g_session.library_tab = i;
      layout_dirty = true;
      return;
    }
  }
  if (tab() == LIBRARY_FILES) return;
  // The head above 30 is kept out because library_row_at would map it to a row once the list is
  // scrolled: y 20 with scroll 40 gives floor(29 / 40) = row 0.
  if (y >= 30) press_row(x, y);
}

}  // namespace

// ---------------------------------------------------------------- pure pieces

float library_slide_step(float slide, bool open, float dt, bool reduce_motion) {
  float target = open ? 1.0f : 0.0f;
  if (reduce_motion) return target;
  // Covers a share of the remaining way: about 0.23 of it for a dt of 1/60. The limit of 1 keeps a
  // long frame from overshooting, and the snap below ends the approach exactly on the target.
  slide += std::min(1.0f, dt * 14) * (target - slide);
  if (std::fabs(target - slide) < 0.004f) slide = target;
  return slide;
}

int library_row_at(float y, float scroll, int count) {
  // floor matters above the first row: y 25 gives -6 / 40, which floors to -1, while a plain cast
  // would give row 0. For y 75 it is 44 / 40, row 1.
  float row = std::floor((y - kTop + scroll) / kPitch);
  return row >= 0 && row < count ? (int)row : -1;
}

// The zone starts at 320 - 1 - 28 = 291 and has no right limit of its own.
bool library_in_remove_zone(int t, float x) { return t == LIBRARY_BOOKMARKS && x >= kWidth - 1 - kRemoveZone; }

// Twenty rows in a view of 500 give 800 - 500 = 300; a list that fits gives 0.
float library_max_scroll(int count, float view_h) { return std::max(0.0f, count * kPitch - view_h); }

const place_record *library_item(int row) {
  int t = tab();
  if (row < 0 || row >= list_count(t)) return nullptr;
  // Bookmarks are read from the array's end: with five of them row 0 is index 4. History rows use
  // the array order as it is.
  if (t == LIBRARY_BOOKMARKS) return g_bookmarks ? &g_bookmarks[g_bookmarks_count - 1 - row] : nullptr;
  return g_history ? &g_history[row] : nullptr;
}

// ---------------------------------------------------------------- toggles

void library_toggle_history(void) {
  // With the panel open on another tab this switches to HISTORY instead of closing.
  if (open_flag() && tab() == LIBRARY_HISTORY) {
    close_panel();
    return;
  }
  g_session.library_tab = LIBRARY_HISTORY;
  open_flag() = true;
  layout_dirty = true;
}

void library_toggle(void) {
  if (open_flag()) {
    close_panel();
    return;
  }
  open_flag() = true;
  layout_dirty = true;
}

void library_changed(bool open) {
  if (!open) {
    g_library.ask.open = false;
    give_page_keys();
  }
}

float library_slide(void) { return g_library.slide; }
bool library_has_focus(void) { return panel_has_keys(); }

// ---------------------------------------------------------------- frame

void library_frame(void) {
  library_panel &L = g_library;
  // Fullscreen and vantrel_mode hide the panel without touching the open flag, so it slides back
  // in when they end.
  bool target = open_flag() && !g_loop.page_fullscreen && !g_loop.vantrel_mode;
  L.slide = library_slide_step(L.slide, target, g_loop.dt, g_loop.reduce_motion);
  bool visible = L.slide > 0.001f;
  if (visible && !create()) {
    // A panel that cannot be made closes quietly; a later open tries again.
    open_flag() = false;
    L.slide = 0;
    visible = false;
  }
  float s = scale();
  L.height = g_app.window ? g_app.window->pixel_h / s : 0;
  // Placed on hidden frames too, so that the overlay is told it is no longer visible. A slide of
  // 0.25 puts the left edge at -240.
  overlay_place(&L.ov, -(1 - L.slide) * kWidth, 0, kWidth, L.height, s, visible);
  L.shown = visible;
  if (!visible) {
    L.pointer_over = false;
    // The panel can vanish without close_panel, for example for a fullscreen page, and would
    // otherwise keep the keyboard while hidden.
    if (panel_has_keys()) give_page_keys();
    return;
  }
  if (L.takes) {
    wick_takes_set_no_animation(L.takes, g_loop.reduce_motion);
    wick_takes_tick(L.takes, g_loop.now, g_loop.dt);
  }
  L.pointer_over = false;
  if (g_loop.pointer_in_window) {
    int wx = (int)std::lround(g_loop.pointer_x * s), wy = (int)std::lround(g_loop.pointer_y * s);
    float x, y;
    // Asking which surface lies under the pointer keeps the panel from claiming it where another
    // surface is on top.
    if (plat_surface_at(renderer(), wx, wy) == L.ov.surface && overlay_point(&L.ov, wx, wy, s, &x, &y)) {
      L.pointer_over = true;
      L.pointer_x = x;
      L.pointer_y = y;
    }
  }
  library_draw();
  // Every frame while it slides, is used or its files play; a few a second otherwise, so what the
  // file browser finishes in the background still shows.
  bool busy = L.slide < 0.999f || g_loop.now < L.active_until || L.ask.open || L.notice.vis > 0.001f ||
              L.notice.vis_target > 0 || (L.takes && wick_takes_busy(L.takes));
  app_want_frame_in(busy ? 0 : kIdleFrame);
}

// ---------------------------------------------------------------- events

bool library_on_event(const SDL_Event *e) {
  library_panel &L = g_library;
  if (!L.made || !L.shown) return false;
  // Set before the position is tested, so events elsewhere also keep the panel drawing every frame
  // for a while.
  L.active_until = g_loop.now + kActiveAfterInput;
  float x, y;
  if (!panel_point(e, &x, &y)) {
    // A file dragged out of FILES is the panel's until the button goes up, wherever the pointer is.
    if (L.takes && wick_takes_drag_out_active(L.takes) &&
        (e->type == SDL_MOUSEMOTION || e->type == SDL_MOUSEBUTTONUP))
      return wick_takes_handle_event(L.takes, e, x, y, nullptr, g_loop.now);
    // A press elsewhere answers no to the open question.
    if (e->type == SDL_MOUSEBUTTONDOWN) L.ask.open = false;
    return false;
  }
  if (e->type == SDL_MOUSEMOTION || e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
    L.pointer_x = x;
    L.pointer_y = y;
  }
  // Comes before the question and the notice, so neither can take these shortcuts from the
  // browser.
  if (e->type == SDL_KEYDOWN && browser_key(e->key)) return false;
  if (wick_ask_handle_event(&L.ask, e, x, y)) return true;
  if (wick_notice_handle_event(&L.notice, e, x, y)) return true;
  bool files = tab() == LIBRARY_FILES;
  // While the file browser is editing or shows a menu, Escape goes to it through the branch below.
  // Otherwise it returns the keyboard to the page and leaves the panel open.
  if (e->type == SDL_KEYDOWN && e->key.keysym.sym == SDLK_ESCAPE &&
      !(files && L.takes && (wick_takes_is_editing(L.takes) || wick_takes_menu_open(L.takes)))) {
    give_page_keys();
    return true;
  }
  if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP || e->type == SDL_TEXTINPUT || e->type == SDL_TEXTEDITING) {
    if (files && L.takes) wick_takes_handle_event(L.takes, e, x, y, nullptr, g_loop.now);
    // Keys count as consumed even on the list tabs, which have no use for them, so they do not act
    // elsewhere as well.
    return true;
  }
  if (!files && library_scrollbar_event(e, x, y)) return true;
  if (e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT) {
    left_press(x, y);
    // files still holds the tab from before the press. The limit of 30 keeps presses on the head,
    // such as the close box ending at y 25, from the file browser.
    if (files && y >= 30 && L.takes) wick_takes_handle_event(L.takes, e, x, y, nullptr, g_loop.now);
    return true;
  }
  if (files) {
    if (L.takes) wick_takes_handle_event(L.takes, e, x, y, nullptr, g_loop.now);
  } else if (e->type == SDL_MOUSEWHEEL) {
    // FILES was handled above, so tab() is 0 or 1 here. A wheel step of 1 moves 60 units, one and
    // a half rows, and a positive step moves toward the top.
    float &sc = L.scroll[tab()];
    sc -= e->wheel.preciseY * kWheelStep;
  }
  return true;
}

bool library_folder_state(char *out, size_t cap) {
  // Without a file browser or its folder list the result is false and out is not written.
  wick_list *list = g_library.takes ? wick_takes_folder_list(g_library.takes) : nullptr;
  return list && wick_list_save_state(list, out, cap);
}

void library_reset(void) { overlay_reset(&g_library.ov); }

void library_destroy(void) {
  wick_takes_destroy(g_library.takes);
  overlay_destroy(&g_library.ov);
  // Clearing made and shown makes library_on_event refuse events and drops the pointers just
  // destroyed.
  g_library = library_panel{};
}
