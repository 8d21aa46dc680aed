// The media window's once-per-turn update and draw: loading, the players' end and LOOP rules, the
// details slide, the pointer, then the bar, the media area, the transport and the chrome.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/audio/wick_stream.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "kit/files/wick_takes.h"
#include "kit/ui/wick_button.h"
#include "kit/ui/wick_doc.h"
#include "kit/ui/wick_image.h"
#include "media/vantrel_internal.h"

static const wick_color kDim = {107 / 255.f, 107 / 255.f, 107 / 255.f, 1};

// Without a device nothing drains the stream: the frame drains it silently instead, so its states and
// position advance rather than waiting in BUFFERING for a mixer that never runs.
static void drain_silent_stream(vantrel_window *v) {
  // Scratch space only: the mixed samples are thrown away.
  static float left[WICK_AUDIO_OUT_BLOCK], right[WICK_AUDIO_OUT_BLOCK];
  wick_stream *s = vantrel_stream(v);
  if (!s || v->audio.device) return;
  // The cap on dt means a frame after a long stall skips at most 0.1 s of the stream.
  int frames = (int)(std::clamp(v->dt, 0.f, 0.1f) * (float)WICK_AUDIO_OUT_RATE);
  while (frames > 0) {
    int n = std::min(frames, (int)WICK_AUDIO_OUT_BLOCK);
    wick_stream_mix(s, left, right, n, WICK_AUDIO_OUT_RATE);
    frames -= n;
  }
}

// Handles each end of the stream once: stream_end_seen stays set until a later turn finds a state
// other than ENDED.
static void stream_end(vantrel_window *v) {
  wick_stream *s = vantrel_stream(v);
  if (v->kind != VANTREL_STREAM || !s) return;
  drain_silent_stream(v);
  int st = wick_stream_state(s);
  if (st != WICK_STREAM_ENDED) {
    v->stream_end_seen = false;
  } else if (!v->stream_end_seen && !wick_stream_is_playing(s)) {
    // The mixer stops the stream at its end; ENDED while playing is a restart on its way.
    v->stream_end_seen = true;
    if (v->loop) {
      // Cleared again so that the end of the next round is handled too.
      v->stream_end_seen = false;
      wick_stream_play(s);
    } else {
      wick_stream_pause(s);
    }
    wick_win_invalidate(&v->win);
  }
  // A playing or filling stream changes the scope and the status text without any input, so it
  // asks for a new draw every turn.
  if (wick_stream_is_playing(s) || st == WICK_STREAM_OPENING || st == WICK_STREAM_BUFFERING)
    wick_win_invalidate(&v->win);
}

static void update_state(vantrel_window *v) {
  if (v->doc) {
    wick_doc_set_no_animation(v->doc, v->reduce_motion);
    wick_doc_poll(v->doc);
  }
  if (v->image) {
    wick_image_set_no_fade(v->image, v->reduce_motion);
    wick_image_poll(v->image, v->now);
  }
  // Must come before the size is copied: the notice, the details pane and the drawing are all laid
  // out from width and height.
  wick_win_refresh(&v->win);
  v->width = v->win.width;
  v->height = v->win.height;
  // The hit lookup at the end of this function and the regions added in draw belong to this
  // window's slot. vantrel_frame selects the default slot again on both of its later exits.
  wick_hit_select_window(v->win.sdl_window);
  v->pointer_inside = wick_win_mouse(&v->win, &v->pointer_x, &v->pointer_y);
  v->win.reduce_motion = v->reduce_motion;
  wick_ui_anim_tick(&v->anim);
  v->mouse_down = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
  wick_notice_step(&v->notice, v->dt, v->now, v->width, v->height / 2, v->reduce_motion);
  v->library_rect = {8, 6, 28, 28};
  v->details_rect = {40, 6, 28, 28};
  // Both buttons lie inside the strip that draw registers for moving the window, so they are taken
  // out of it here.
  wick_rect nodrag[2] = {v->library_rect, v->details_rect};
  wick_win_set_nodrag(&v->win, nodrag, 2);
  bool menu = v->library && wick_takes_menu_open(v->library);
  if (v->pointer_inside && !menu && vantrel_inside(v->library_rect, v->pointer_x, v->pointer_y))
    wick_tooltip_hover(&v->tooltip, wick_ui_id("LIBRARY", 4), &v->library_rect, "LIBRARY", "Ctrl\tL", v->now);
  else if (v->pointer_inside && !menu && vantrel_inside(v->details_rect, v->pointer_x, v->pointer_y))
    wick_tooltip_hover(&v->tooltip, wick_ui_id("DETAILS", 4), &v->details_rect, "DETAILS", "Ctrl\tI", v->now);
  else
    wick_tooltip_hover(&v->tooltip, -1, nullptr, "", "", v->now);
  float target = v->details_open ? 1.f : 0.f;
  // Closes a share of the remaining distance: at dt = 1/60 s, k is 0.2. The limit of 1 stops a
  // long frame from overshooting.
  float k = v->reduce_motion ? 1.f : std::min(1.f, v->dt * 12);
  float before = v->details_slide;
  v->details_slide += (target - v->details_slide) * k;
  // The steps shrink without ever quite arriving; the snap ends the slide, and with it the
  // redraws.
  if (std::abs(v->details_slide - target) < 0.002f) v->details_slide = target;
  if (v->details_slide != before) wick_win_invalidate(&v->win);
  float pane = std::min(300.f, v->width / 2);
  // The pane slides in from the left edge. In a window 500 wide it is 250 wide, and at slide 0.5
  // its x is -125.
  v->details_pane = {pane * v->details_slide - pane, VANTREL_BAR_H, pane, v->height - VANTREL_BAR_H};
  if (v->details_slide > 0.01f) vantrel_details_reload(v);
  else vantrel_details_tick(v);
  if (v->seeking && vantrel_has_transport(v)) {
    // The drag goes on while the button is held, even with the pointer off the bar, where the
    // fraction falls outside 0..1. The width test prevents a division by zero before the bar has a
    // size.
    if (v->mouse_down && v->progress_rect.w > 0)
      vantrel_seek(v, (v->pointer_x - v->progress_rect.x) / v->progress_rect.w);
    else v->seeking = false;
  }
  // These regions come from the last draw, since this turn's draw runs later.
  int kind = v->pointer_inside ? wick_hit_kind_at(v->pointer_x, v->pointer_y, nullptr) : WICK_HIT_SYSTEM;
  wick_cursor_set_pressed(&v->cursor, v->mouse_down);
  wick_cursor_update(&v->cursor, v->dt, kind, 0.9f, 0.7f, 0.3f, v->pointer_x, v->pointer_y, v->now, v->reduce_motion);
}

static void draw_title(vantrel_window *v) {
  char text[VANTREL_TITLE_MAX + 96];
  std::snprintf(text, sizeof text, "%s", v->title);
  if (v->kind == VANTREL_AUDIO && v->chain.count > 0) {
    // Tried again on each draw until it succeeds; until then the title shows just the number of
    // links.
    if (!v->chain_timing_loaded) v->chain_timing_loaded = wick_chain_timing_get(v->current, &v->chain_timing);
    double at = wick_voice_progress(&v->voice) * wick_voice_duration(&v->voice);
    // Progress times duration gives the time to look up: 0.5 of 120 s is 60 s. Links count from 0,
    // so link 2 of 5 shows as "3 / 5". A negative result means no link was found.
    int link = v->chain_timing_loaded ? wick_chain_link_at(&v->chain_timing, at) : -1;
    if (link >= 0 && link < v->chain.count)
      std::snprintf(text, sizeof text, "%s   %d / %d   %s", v->title, link + 1, v->chain.count,
                    vantrel_file_name(v->chain.links[link].file));
    else std::snprintf(text, sizeof text, "%s   %d LINKS", v->title, v->chain.count);
  }
  wick_text_draw_fit(v->text, v->painter, WICK_TEXT_BODY, text, 76, 11.16f, std::max(0.f, v->width - 196), 13, 400,
                     &kDim);
}

static void draw_status(vantrel_window *v, const wick_rect &a, const char *text, int weight, float dy = 0) {
  vantrel_draw_centered_text(v, text, a.x + a.w / 2, a.y + a.h / 2 + dy, a.w - 24, 13, weight, &kDim, true);
}

static void draw_media(vantrel_window *v, const wick_rect &a) {
  if (v->library_shown) {
    // Only the left edge comes from the area. The library runs down to the window's bottom, as
    // draw leaves the transport out while it is shown.
    wick_rect r = {a.x, VANTREL_BAR_H, v->width - a.x, v->height - VANTREL_BAR_H};
    if (v->library) wick_takes_draw(v->painter, v->text, v->library, &r, nullptr, nullptr, v->now);
    return;
  }
  switch (v->kind) {
    case VANTREL_AUDIO:
      if (v->player) {
        wick_rect r = {a.x, VANTREL_BAR_H, v->width - a.x, v->height - VANTREL_BAR_H};
        wick_takes_draw(v->painter, v->text, v->player, &r, nullptr, nullptr, v->now);
      }
      break;
    case VANTREL_STREAM: {
      wick_stream *s = vantrel_stream(v);
      // A missing stream counts as failed, with an empty error text that falls back to "CAN'T
      // PLAY".
      int st = s ? wick_stream_state(s) : WICK_STREAM_FAILED;
      if (st == WICK_STREAM_FAILED) {
        const char *err = s ? wick_stream_error(s) : "";
        draw_status(v, a, err && *err ? err : "CAN'T PLAY", 400);
      } else {
        if (v->scope) vantrel_scope_draw(v, &a);
        if (st == WICK_STREAM_OPENING || st == WICK_STREAM_BUFFERING)
          draw_status(v, a, wick_stream_state_name(st), 600);
        else if (!v->audio.device) draw_status(v, a, "NO SOUND DEVICE", 400);
      }
      break;
    }
    case VANTREL_VIDEO:
      if (v->video.load()) {
        vantrel_video_draw(v, &a);
      } else {
        draw_status(v, a, "CAN'T PLAY", 400);
        if (v->video_error[0]) draw_status(v, a, v->video_error, 400, 20);
      }
      break;
    case VANTREL_IMAGE: wick_image_draw(v->painter, v->image, &a, nullptr, v->now); break;
    case VANTREL_TEXT: wick_doc_draw(v->painter, v->text, v->doc, &a, nullptr, v->now, v->dt); break;
    case VANTREL_OTHER: {
      char size[32];
      wick_fmt_size(v->file_size, size, sizeof size);
      draw_status(v, a, size[0] ? size : "0 B", 400);
      break;
    }
    default: break;
  }
}

static void draw_button(vantrel_window *v, const char *id, const wick_rect &r, wick_button_paint_fn icon, bool active,
                        const wick_button_style *style) {
  bool hovered = v->pointer_inside && vantrel_inside(r, v->pointer_x, v->pointer_y);
  // The number is 3 for LOOP and 4 for the others, told apart by the first two letters, so a new
  // id starting with "LO" would get 3 as well. The tooltips in update_state build their ids with
  // the same 4.
  wick_ui_button_painted(v->painter, &v->anim, wick_ui_id(id, id[0] == 'L' && id[1] == 'O' ? 3 : 4), &r, icon, v,
                         active, style, hovered, hovered && v->mouse_down, false, v->dt, v->reduce_motion);
  wick_hit_add(&r, WICK_HIT_CLICK);
}

// Call order is paint order: the details pane covers the media, the notice and chrome go over
// both, and the tooltip comes last before the cursor.
static void draw(vantrel_window *v) {
  wick_painter *p = v->painter;
  SDL_SetRenderDrawColor(v->win.renderer, 18, 18, 18, 255);
  SDL_RenderClear(v->win.renderer);
  wick_draw_begin(p, 0, 0, v->win.dpi_scale);
  wick_hit_begin(v->width, v->height, 6, v->win.maximized);
  static const wick_color bar = {18 / 255.f, 18 / 255.f, 18 / 255.f, 1};
  wick_draw_rect(p, 0, 0, v->width, VANTREL_BAR_H, &bar);
  wick_rect drag = {6, 6, v->width - 12, 34};
  wick_hit_add(&drag, WICK_HIT_MOVE);
  wick_button_style style;
  wick_ui_button_style_default(&style);
  draw_button(v, "LIBRARY", v->library_rect, vantrel_icon_library, v->library_shown, &style);
  draw_button(v, "DETAILS", v->details_rect, vantrel_icon_details, v->details_open, &style);
  draw_title(v);
  wick_rect area = vantrel_media_area(v);
  draw_media(v, area);
  bool transport = vantrel_has_transport(v) && !v->library_shown;
  if (transport) vantrel_draw_transport(v, area.x);
  // The same threshold as in update_state, which reloads the details once the slide is past it.
  if (v->details_slide > 0.01f) {
    const char *path = v->requested[0] ? v->requested : v->current;
    // The height is the one returned by the previous draw. With 900 of content in a pane of 600,
    // the scroll stops at 300; a change in content takes effect one draw later.
    v->details_scroll = std::clamp(v->details_scroll, 0.f, std::max(0.f, v->details_height - v->details_pane.h));
    v->details_height = vantrel_details_draw(v, &v->details_pane, path);
  }
  v->loop_rect = vantrel_loop_button(v);
  if (v->library_shown || (v->kind == VANTREL_AUDIO && v->player) || transport)
    draw_button(v, "LOOP", v->loop_rect, vantrel_icon_loop, v->loop, &style);
  wick_notice_draw(p, v->text, &v->notice, v->now, v->reduce_motion);
  // Outside the window the chrome gets -1, a point that lies on none of its parts.
  float mx = v->pointer_inside ? v->pointer_x : -1, my = v->pointer_inside ? v->pointer_y : -1;
  wick_win_draw_chrome(p, &v->win, nullptr, mx, my, v->dt);
  wick_rect bounds = {0, 0, v->width, v->height};
  wick_tooltip_draw(p, v->text, &v->tooltip, &bounds, v->now, v->reduce_motion);
  wick_hit_end();
  wick_draw_end(p);
  wick_text_tick(v->text);
  wick_cursor_draw(v->win.renderer, &v->cursor, v->pointer_x, v->pointer_y, v->win.dpi_scale, v->now);
}

void vantrel_frame(vantrel_window *v, double now, float dt, bool reduce_motion) {
  // A call made from inside a running frame returns at once. Every exit after in_frame is set must
  // clear it, or the window would never update again.
  if (!v || v->in_frame) return;
  v->now = now;
  v->frame_wall = wick_seconds();
  v->dt = dt;
  v->reduce_motion = reduce_motion;
  // A closed window loads nothing: a changed request waits here until the window is open.
  if (!v->open || !v->created) {
    v->pointer_inside = false;
    vantrel_details_tick(v);
    return;
  }
  v->in_frame = true;
  // A load is asked for simply by making requested differ from current.
  if (std::strcmp(v->requested, v->current) != 0) {
    // Replacing a clip that is playing starts the new one too. The flag is cleared after the load,
    // so it holds for that load only.
    if (v->kind == VANTREL_AUDIO && wick_voice_is_playing(&v->voice)) v->autoplay = true;
    vantrel_load_media(v);
    v->autoplay = false;
    v->just_loaded = true;
    v->user_played = false;
    v->was_playing = false;
    wick_win_invalidate(&v->win);
  }
  vantrel_sync_player(v, v->player);
  vantrel_sync_player(v, v->library);
  vantrel_track_autoplay(v);
  update_state(v);
  stream_end(v);
  vantrel_video_tick(v);
  // The updates above run every turn, the drawing only when it is due. This exit needs the same
  // clean-up as the end of the function.
  if (!wick_win_frame_due(&v->win)) {
    wick_win_present(&v->win);
    wick_hit_select_window(nullptr);
    v->in_frame = false;
    return;
  }
  draw(v);
  wick_win_present(&v->win);
  // The window is shown only after its first picture has been drawn and presented, and the main
  // window is then raised back to the front.
  if (!v->win.shown) {
    wick_win_show_first(&v->win);
    if (v->main_window) SDL_RaiseWindow(v->main_window);
  }
  // The browser's own frames, later in this turn, build their regions in the default slot.
  wick_hit_select_window(nullptr);
  v->in_frame = false;
}
