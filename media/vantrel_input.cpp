// The media window's events: keys, clicks on its buttons and transport, and what goes on to the
// library, the single-file player and the viewers. Every event of its own window is consumed.
#include <SDL.h>

#include "kit/audio/wick_stream.h"
#include "kit/draw/wick_key.h"
#include "kit/files/wick_takes.h"
#include "kit/ui/wick_doc.h"
#include "kit/ui/wick_image.h"
#include "kit/ui/wick_scrollbar.h"
#include "media/vantrel_internal.h"

// The window an event names; 0 for event types the media window never looks at.
static Uint32 event_window(const SDL_Event *e, bool *text) {
  *text = false;
  // Types not listed, SDL_QUIT among them, give 0. SDL numbers windows from 1, so 0 can't match
  // one and the caller passes such an event on.
  switch (e->type) {
    case SDL_WINDOWEVENT: return e->window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e->key.windowID;
    case SDL_MOUSEMOTION: return e->motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e->button.windowID;
    case SDL_MOUSEWHEEL: return e->wheel.windowID;
    case SDL_TEXTINPUT: *text = true; return e->text.windowID;
    case SDL_TEXTEDITING: *text = true; return e->edit.windowID;
    default: return 0;
  }
}

// Repeats are refused, so holding the key acts once. Shift and the lock keys aren't tested, so
// Shift+S counts as plain too.
static bool plain_key(const SDL_Event *e, SDL_Keycode sym) {
  return e->type == SDL_KEYDOWN && !e->key.repeat && e->key.keysym.sym == sym &&
         !(e->key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
}

static bool ctrl_key(const SDL_Event *e, SDL_Keycode sym) {
  return e->type == SDL_KEYDOWN && !e->key.repeat && e->key.keysym.sym == sym && (e->key.keysym.mod & KMOD_CTRL) &&
         !(e->key.keysym.mod & (KMOD_ALT | KMOD_GUI));
}

static bool left_press(const SDL_Event *e) {
  return e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT;
}

// Either browser may be null. While this is true, S and Enter belong to the name being typed and
// must not stop or rewind playback.
static bool editing(const vantrel_window *v) {
  return (v->player && wick_takes_is_editing(v->player)) || (v->library && wick_takes_is_editing(v->library));
}

static void close_window(vantrel_window *v) { vantrel_set_open(v, false); }

// The details pane's share of the events while it shows; true when it took the event.
static bool details_event(vantrel_window *v, const SDL_Event *e, float x, float y) {
  // The slide decides here, not details_open: a pane just told to open takes nothing until it has
  // moved past 0.01.
  if (v->details_slide <= 0.01f) return false;
  wick_scrollbar *sb = &v->details_scrollbar;
  // No bounds test here, so a drag goes on when the pointer leaves the pane.
  if (e->type == SDL_MOUSEMOTION && sb->dragging) {
    wick_scrollbar_move(sb, x, y, &v->details_scroll);
    return true;
  }
  if (e->type == SDL_MOUSEBUTTONUP && e->button.button == SDL_BUTTON_LEFT && wick_scrollbar_release(sb)) return true;
  if (e->type == SDL_MOUSEWHEEL && vantrel_inside(v->details_pane, x, y)) {
    // Wheel up is positive in SDL and lowers the offset: a preciseY of 0.5 takes 24 off it.
    v->details_scroll -= e->wheel.preciseY * 48;
    wick_win_invalidate(&v->win);
    return true;
  }
  if (left_press(e) && vantrel_inside(v->details_pane, x, y)) {
    // The scrollbar is asked first, then the content. The press is consumed either way, so it
    // can't reach what lies under the pane.
    if (!wick_scrollbar_press(sb, x, y, &v->details_scroll)) vantrel_details_press(v, x, y);
    return true;
  }
  return false;
}

// The library or the single-file player; true when the event is done with.
static bool takes_event(vantrel_window *v, const SDL_Event *e, float x, float y) {
  // The player gets events only for audio. With no browser to ask, false lets the viewers and the
  // transport have the event.
  wick_takes *t = v->library_shown ? v->library : (v->kind == VANTREL_AUDIO ? v->player : nullptr);
  if (!t) return false;
  bool menu = v->library_shown && wick_takes_menu_open(t);
  // Escape closes the window only when the browser has no use for it. During an edit, or with the
  // library's menu open, it goes on to the browser instead.
  if (plain_key(e, SDLK_ESCAPE) && !wick_takes_is_editing(t) && !menu) {
    close_window(v);
    return true;
  }
  if (left_press(e) && vantrel_inside(v->loop_rect, x, y)) {
    vantrel_flip_loop(v);
    return true;
  }
  bool taken = wick_takes_handle_event(t, e, x, y, nullptr, v->now);
  // The shown library ends the event even when it didn't take it; otherwise keys and clicks would
  // work the viewers and transport behind it. An Enter it leaves alone rewinds.
  if (v->library_shown) {
    if (!taken && wick_key_is_plain_enter(e) && !wick_takes_is_editing(t)) vantrel_rewind(v);
    return true;
  }
  return taken;
}

// Offers the event in a fixed order, and the first taker ends it: the kit window, the notice, the
// window-wide keys and buttons, the details pane, the takes browser, then the viewers and the
// transport. False means only that the event isn't this window's or the window isn't up.
bool vantrel_handle_event(vantrel_window *v, const SDL_Event *e) {
  if (!v || !e || !v->open || !v->created || !v->win.sdl_window) return false;
  bool text;
  Uint32 id = event_window(e, &text);
  if (!id || id != SDL_GetWindowID(v->win.sdl_window)) return false;
  // Typed text belongs to this window: the takes browsers' fields read it through the kit's key
  // capture, and it must never reach the browser's page.
  if (text) return true;
  if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_CLOSE) {
    close_window(v);
    return true;
  }
  bool kit = wick_win_handle_event(&v->win, e);
  // Tested before the kit's own result, so a quit request closes the window whether or not the kit
  // took the event.
  if (v->win.quit_requested) {
    close_window(v);
    return true;
  }
  if (kit) return true;
  // The last known pointer is the starting value, so an event without a position of its own is
  // still tested against a place.
  float x = v->pointer_x, y = v->pointer_y;
  wick_event_point(e, v->win.dpi_scale > 0 ? v->win.dpi_scale : 1, &x, &y);
  wick_win_invalidate(&v->win);  // whatever reacts below draws in the next frame
  if (wick_notice_handle_event(&v->notice, e, x, y)) {
    wick_notice_take_click(&v->notice);
    return true;
  }
  if (e->type == SDL_KEYDOWN && !e->key.repeat && e->key.keysym.sym == SDLK_s &&
      !(e->key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) && !editing(v)) {
    vantrel_stop(v);
    return true;
  }
  // Must come before takes_event: the shown library ends every event given to it, so the toggle
  // could never hide it again.
  if (ctrl_key(e, SDLK_l) || (left_press(e) && vantrel_inside(v->library_rect, x, y))) {
    vantrel_set_library(v, !v->library_shown);
    return true;
  }
  if (ctrl_key(e, SDLK_i) || (left_press(e) && vantrel_inside(v->details_rect, x, y))) {
    v->details_open = !v->details_open;
    return true;
  }
  if (details_event(v, e, x, y)) return true;
  if (takes_event(v, e, x, y)) return true;
  if (e->type == SDL_KEYDOWN && !e->key.repeat) {
    if (e->key.keysym.sym == SDLK_ESCAPE) {
      close_window(v);
      return true;
    }
    // Space doesn't return, so the viewer checks below still run; the event is consumed at the end
    // anyway.
    if (e->key.keysym.sym == SDLK_SPACE && (v->kind == VANTREL_VIDEO || v->kind == VANTREL_STREAM))
      vantrel_toggle_play(v);
    if (plain_key(e, SDLK_v) && v->kind == VANTREL_STREAM && v->scope && vantrel_stream(v))
      vantrel_scope_toggle(v->scope);
    if (wick_key_is_plain_enter(e) && !editing(v)) vantrel_rewind(v);
  }
  if (v->kind == VANTREL_IMAGE && v->image && wick_image_handle_event(v->image, e, x, y)) return true;
  if (v->kind == VANTREL_TEXT && v->doc && wick_doc_handle_event(v->doc, e, x, y)) return true;
  if (left_press(e) && vantrel_has_transport(v)) {
    if (vantrel_inside(v->play_rect, x, y)) {
      vantrel_toggle_play(v);
    } else if (vantrel_inside(v->loop_rect, x, y)) {
      vantrel_flip_loop(v);
    } else if (vantrel_inside(v->progress_rect, x, y)) {
      v->seeking = true;
      // The fraction is the distance along the bar: with x 100 and w 400, a press at 200 gives
      // 0.25. The hit test leaves out the right edge, so it stays below 1.
      vantrel_seek(v, (x - v->progress_rect.x) / v->progress_rect.w);
    }
  }
  // There is no hit test, so a release off the progress bar ends the seek too.
  if (e->type == SDL_MOUSEBUTTONUP && e->button.button == SDL_BUTTON_LEFT) v->seeking = false;
  return true;
}
