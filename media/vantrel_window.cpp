// The media window's record and lifecycle: creation, opening and closing its kit window, the saved
// placement, volume and scope mode the browser keeps in its layout, the render-device reset.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "kit/audio/wick_stream.h"
#include "kit/draw/wick_text.h"
#include "kit/files/wick_takes.h"
#include "kit/ui/wick_doc.h"
#include "kit/ui/wick_image.h"
#include "media/vantrel_internal.h"

// Needed at every opening, not just the first, because teardown releases the cursor when the
// window closes.
static void set_pointer_options(vantrel_window *v) {
  wick_cursor_init(&v->cursor);
  v->cursor.idle_calm = true;
  v->cursor.scale = 2;
}

static void redraw_callback(void *user) {
  vantrel_window *v = (vantrel_window *)user;
  // The browser's clock advanced by the wall time since its last frame; `now` never jumps back.
  double now = v->now + (wick_seconds() - v->frame_wall);
  vantrel_frame(v, now, (float)(now - v->now), v->reduce_motion);
}

// Makes only the record and its helpers. The kit window, painter and text come from create_window
// the first time vantrel_set_open opens it.
vantrel_window *vantrel_create(SDL_Window *main_window) {
  vantrel_window *v = new (std::nothrow) vantrel_window();
  if (!v) return nullptr;
  v->scope = vantrel_scope_new();
  v->main_window = main_window;
  wick_voice_init(&v->voice);
  v->volume = 1.0f;
  v->library_favorites_shown = true;
  wick_ui_anim_reset(&v->anim);
  wick_tooltip_init(&v->tooltip);
  v->doc = wick_doc_new();
  v->image = wick_image_new();
  wick_notice_init(&v->notice);
  v->audio.block_fn = vantrel_mix_block;
  v->audio.block_user = v;
  return v;
}

// Shared by closing and destroying. The placement is read first, while the window is still as the
// user left it; then the media, library and audio go. The kit window, painter and text stay, so a
// closed window is only hidden and can be shown again without being rebuilt.
static void teardown(vantrel_window *v) {
  v->saved_rect = wick_win_get_placement(&v->win);
  v->saved_rect_set = true;
  vantrel_close_media(v, false);
  vantrel_close_library(v);
  vantrel_close_audio(v);
  vantrel_video_release_texture(v);
  wick_cursor_release(&v->cursor);
}

void vantrel_destroy(vantrel_window *v) {
  if (!v) return;
  if (v->created) teardown(v);
  // The tooltip's and the viewers' layers are textures of this window's renderer: free them while
  // it still exists.
  wick_tooltip_free(&v->tooltip);
  wick_doc_free(v->doc);
  wick_image_free(v->image);
  v->doc = nullptr;
  v->image = nullptr;
  if (v->created) {
    // Text and painter were created on the window's renderer, so they go before the window that
    // owns it.
    wick_text_destroy(v->text);
    wick_draw_destroy(v->painter);
    wick_win_destroy(&v->win);
    v->created = false;
    v->painter = nullptr;
    v->text = nullptr;
  }
  vantrel_scope_delete(v->scope);
  delete v;
}

static wick_placement default_placement(const vantrel_window *v) {
  // A saved placement wins. Otherwise the window goes 8 pixels to the right of the main one: with
  // that at x = 100 and 1280 wide, x becomes 1388.
  if (v->saved_rect_set) return v->saved_rect;
  wick_placement p = {0, 0, 560, 360, false, true};
  if (v->main_window) {
    int x, y, w, h;
    SDL_GetWindowPosition(v->main_window, &x, &y);
    SDL_GetWindowSize(v->main_window, &w, &h);
    p.x = x + w + 8;
    p.y = y;
  }
  return p;
}

static void create_window(vantrel_window *v) {
  wick_placement p = default_placement(v);
  if (!wick_win_create(&v->win, "vantrel", &p, 320, 220, false)) return;
  v->win.still_enabled = true;
  wick_win_set_title_height(&v->win, VANTREL_BAR_H);
  wick_win_set_redraw(&v->win, redraw_callback, v);
  SDL_SetWindowAlwaysOnTop(v->win.sdl_window, SDL_TRUE);
  v->painter = wick_draw_create(v->win.renderer);
  v->text = wick_text_create(v->win.renderer);
  if (!v->painter || !v->text) {
    // Undoes the half-made window and leaves created false, so vantrel_set_open reports it closed
    // and a later opening starts from scratch.
    wick_text_destroy(v->text);
    wick_draw_destroy(v->painter);
    wick_win_destroy(&v->win);
    v->painter = nullptr;
    v->text = nullptr;
    return;
  }
  set_pointer_options(v);
  v->created = true;
  if (v->library_shown) vantrel_open_library(v);
}

void vantrel_set_open(vantrel_window *v, bool open) {
  // Asking for the state it already has does nothing, so media isn't reloaded or torn down twice.
  if (!v || v->open == open) return;
  v->open = open;
  if (open) {
    if (v->created) {
      wick_win_show(&v->win);
      set_pointer_options(v);
      if (v->library_shown) vantrel_open_library(v);
      if (v->main_window) SDL_RaiseWindow(v->main_window);
    } else {
      create_window(v);
    }
    if (!v->created) v->open = false;
    else v->current[0] = 0;  // what `requested` holds loads again at the next frame
    return;
  }
  if (!v->created) return;
  teardown(v);
  wick_win_hide(&v->win);
  // Cleared so that a quit request that led to this closing doesn't carry over to the next
  // opening.
  v->win.quit_requested = false;
}

bool vantrel_is_open(const vantrel_window *v) { return v && v->open; }

void vantrel_hide_window(vantrel_window *v) {
  if (v && v->created) wick_win_hide(&v->win);
}

wick_placement *vantrel_get_rect(wick_placement *out, const vantrel_window *v) {
  if (!v) *out = wick_placement{};
  else *out = v->created ? wick_win_get_placement(&v->win) : v->saved_rect;
  return out;
}

void vantrel_set_rect(vantrel_window *v, const wick_placement *p) {
  if (!v || !p) return;
  v->saved_rect = *p;
  // A placement without width or off every screen is stored but not marked as set, so
  // default_placement passes over it.
  v->saved_rect_set = p->w > 0 && wick_win_placement_visible(p);
  if (v->created && v->saved_rect_set && !p->maximized && v->win.sdl_window) {
    // Restored first so that the position and size apply to a normal window.
    if (v->win.maximized) SDL_RestoreWindow(v->win.sdl_window);
    SDL_SetWindowPosition(v->win.sdl_window, p->x, p->y);
    SDL_SetWindowSize(v->win.sdl_window, p->w, p->h);
  }
}

float vantrel_volume(const vantrel_window *v) { return v ? v->volume : 1.0f; }

void vantrel_set_volume(vantrel_window *v, float volume) {
  if (!v) return;
  if (!(volume >= 0)) volume = 0;  // NaN too
  if (volume > 1) volume = 1;
  v->volume = volume;
  // Takes lists and the stream keep their own gain, so a change has to be handed to those that
  // exist now.
  if (v->player) wick_takes_set_gain(v->player, volume);
  if (v->library) wick_takes_set_gain(v->library, volume);
  if (wick_stream *s = vantrel_stream(v)) wick_stream_set_volume(s, volume);
}

int vantrel_scope_mode(const vantrel_window *v) {
  if (!v) return 0;
  // The scope is asked first because vantrel_scope_toggle changes its mode without updating
  // scope_mode.
  return v->scope ? vantrel_scope_get_mode(v->scope) : v->scope_mode;
}

void vantrel_set_scope_mode(vantrel_window *v, int mode) {
  if (!v) return;
  // Kept in the record as well, so the layout's mode survives a window without a scope.
  v->scope_mode = mode == 1 ? 1 : 0;
  if (v->scope) vantrel_scope_put_mode(v->scope, v->scope_mode);
}

void vantrel_render_reset(vantrel_window *v) {
  if (!v || !v->created) return;
  wick_draw_reset(v->painter);
  wick_text_clear(v->text);
  vantrel_video_release_texture(v);
  if (v->kind == VANTREL_IMAGE && v->image) {
    // The view has to be read before the image is freed below. The path is kept with it to tell
    // which file the zoom and pan belong to.
    wick_image_get_view(v->image, &v->kept_zoom, &v->kept_pan_x, &v->kept_pan_y);
    std::snprintf(v->kept_view_path, sizeof v->kept_view_path, "%s", v->current);
  }
  // The viewer's textures belonged to the lost device.
  wick_image_free(v->image);
  v->image = wick_image_new();
  // Emptying the current path makes the requested image load again at the next frame, into the new
  // viewer.
  if (v->kind == VANTREL_IMAGE) v->current[0] = 0;
  wick_win_invalidate(&v->win);
}

void vantrel_say(vantrel_window *v, const char *title, const char *subtitle) {
  const wick_color *pal = wick_theme_palette();
  // An empty or null subtitle becomes a single space, so the notice is never handed an empty one.
  wick_notice_show(&v->notice, title, subtitle && *subtitle ? subtitle : " ", &pal[2], &pal[0], v->now);
  if (v->created) wick_win_invalidate(&v->win);
}
