// The transport of whatever plays (video, stream, audio without a takes player): its readings, the
// play / seek / stop / rewind actions, the row's drawing, the button icons and the layout rects.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/audio/wick_stream.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "kit/files/wick_takes.h"
#include "media/vantrel_internal.h"
#include "media/vantrel_video.h"
#include "platform/plat_video.h"

static const wick_color kInk = {224 / 255.f, 224 / 255.f, 224 / 255.f, 1};
static const wick_color kDim = {107 / 255.f, 107 / 255.f, 107 / 255.f, 1};

// Decides whether the transport row takes up space. The media area and the loop button both ask
// here, so the layout changes as soon as a player or stream comes or goes.
bool vantrel_has_transport(const vantrel_window *v) {
  if (v->kind == VANTREL_VIDEO) return v->video.load() != nullptr;
  if (v->kind == VANTREL_STREAM) return vantrel_stream(v) != nullptr;
  return false;
}

wick_rect vantrel_media_area(const vantrel_window *v) {
  // The pane takes 300 or half the window, whichever is less. At width 500 it is 250 wide, and
  // with details_slide at 0.5 the media area starts at x = 125.
  float pane = std::min(300.f, v->width / 2);
  float x = pane * v->details_slide;
  float h = v->height - VANTREL_BAR_H - (vantrel_has_transport(v) ? VANTREL_TRANSPORT_H : 0);
  return {x, VANTREL_BAR_H, v->width - x, std::max(0.f, h)};
}

wick_rect vantrel_loop_button(const vantrel_window *v) {
  // With the transport row the centre is at height - 42 + 14 = height - 28, the same line on which
  // vantrel_draw_transport centres its button and times.
  return {v->width - 36, v->height - (vantrel_has_transport(v) ? 42.f : 36.f), 28, 28};
}

void vantrel_transport_values(const vantrel_window *v, float *progress, double *duration, double *position) {
  *progress = 0;
  *duration = 0;
  *position = 0;
  if (v->kind == VANTREL_VIDEO && v->video.load()) {
    *duration = vantrel_mfplay_time(v, true);
    *position = vantrel_mfplay_time(v, false);
    // Progress stays 0 while the length is unknown, which also avoids a division by zero. The
    // clamp covers a position reported slightly past the end.
    if (*duration > 0) *progress = (float)std::clamp(*position / *duration, 0.0, 1.0);
  } else if (v->kind == VANTREL_STREAM && vantrel_stream(v)) {
    wick_stream *s = vantrel_stream(v);
    *progress = wick_stream_progress(s);
    *duration = wick_stream_duration(s);
    *position = wick_stream_position(s);
  }
}

bool vantrel_transport_playing(const vantrel_window *v) {
  if (v->kind == VANTREL_VIDEO) return v->video_playing;
  if (v->kind == VANTREL_STREAM) return vantrel_stream(v) && wick_stream_is_playing(vantrel_stream(v));
  // Other kinds have no player or stream of their own here, so the answer comes from the window's
  // voice.
  return wick_voice_is_playing(&v->voice);
}

void vantrel_seek(vantrel_window *v, float fraction) {
  // Written as a negation so that NaN, which fails every comparison, becomes 0 as well.
  if (!(fraction >= 0)) fraction = 0;
  if (fraction > 1) fraction = 1;
  if (v->kind == VANTREL_VIDEO && v->video.load()) {
    // The video player seeks in seconds while the stream takes the fraction itself. With an
    // unknown length the time is 0, so the seek goes to the start.
    plat_video_seek(v->video.load(), vantrel_mfplay_time(v, true) * fraction);
  } else if (v->kind == VANTREL_STREAM && vantrel_stream(v)) {
    wick_stream_seek(vantrel_stream(v), fraction);
  }
  wick_win_invalidate(&v->win);
}

void vantrel_rewind(vantrel_window *v) {
  // The voice is rewound here because vantrel_seek moves only a video or a stream.
  if (wick_voice_has_clip(&v->voice)) wick_voice_seek(&v->voice, 0);
  if (v->kind == VANTREL_VIDEO || v->kind == VANTREL_STREAM) vantrel_seek(v, 0);
}

void vantrel_toggle_play(vantrel_window *v) {
  // A shown library takes the key before whatever media is open; the takes player counts only for
  // audio. When a list is chosen but has neither a current nor a selected item, nothing below is
  // tried.
  wick_takes *t = v->library_shown ? v->library : (v->kind == VANTREL_AUDIO ? v->player : nullptr);
  if (t) {
    wick_take *take = wick_takes_current_item(t);
    if (!take) take = wick_takes_selected_item(t);
    if (take) {
      v->pause_on_load = false;
      wick_takes_play_item(t, take);
    }
  } else if (v->kind == VANTREL_VIDEO && v->video.load()) {
    plat_video *pv = v->video.load();
    // video_playing holds what the user wants, not the player's state. It flips first, and the
    // branches then bring the player in line with it.
    v->video_playing = !v->video_playing;
    if (!v->video_playing) {
      plat_video_pause(pv);
    } else if (plat_video_state(pv) == PLAT_VIDEO_STOPPED) {
      // A restart may close this player and open another, as it does for a link, so pv must not be
      // used after this call.
      vantrel_video_restart(v);
    } else {
      // vantrel_video_tick takes a stopped player for the end only once it has been seen playing.
      // Clearing this keeps a player that hasn't begun yet from being treated as finished.
      v->video_started = false;
      plat_video_play(pv);
    }
  } else if (v->kind == VANTREL_STREAM && vantrel_stream(v)) {
    wick_stream *s = vantrel_stream(v);
    if (wick_stream_is_playing(s)) {
      wick_stream_pause(s);
    } else {
      v->stream_end_seen = false;
      wick_stream_play(s);
    }
  }
  wick_win_invalidate(&v->win);
}

void vantrel_flip_loop(vantrel_window *v) {
  v->loop = !v->loop;
  // The voice repeats by itself and has to be told; a video needs no call, since
  // vantrel_video_tick reads v->loop when it reaches the end.
  wick_voice_set_repeat(&v->voice, v->loop);
  wick_win_invalidate(&v->win);
}

void vantrel_stop(vantrel_window *v) {
  if (!v) return;
  if (wick_voice_has_clip(&v->voice)) wick_voice_stop(&v->voice);
  if (plat_video *pv = v->video.load()) {
    // Paused and at 0, never a toggle: a paused video stays paused.
    v->video_playing = false;
    plat_video_pause(pv);
    plat_video_seek(pv, 0);
  }
  if (wick_stream *s = vantrel_stream(v)) {
    wick_stream_pause(s);
    wick_stream_seek(s, 0);
  }
  v->continue_play = false;
  v->user_played = false;
  v->was_playing = false;
  if (v->created) wick_win_invalidate(&v->win);
}

void vantrel_fmt_time(double seconds, char *out, size_t cap) {
  // Fractions are dropped, so 59.9 shows as 0:59, and negative times show as 0:00. From an hour on
  // the hours come first: 3725 gives 1:02:05.
  long long s = (long long)std::trunc(std::max(seconds, 0.0));
  if (s < 3600) std::snprintf(out, cap, "%lld:%02lld", s / 60, s % 60);
  else std::snprintf(out, cap, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

float vantrel_draw_centered_text(vantrel_window *v, const char *text, float x, float y, float max_w, float size,
                                 int weight, const wick_color *c, bool centred) {
  if (centred) {
    float w, h;
    wick_text_measure(v->text, v->painter, WICK_TEXT_BODY, text, size, weight, &w, &h);
    // When centred, x is the middle of the text. Half of the fitted width is subtracted, so text
    // wider than max_w still starts max_w / 2 to the left.
    x -= std::min(w, max_w) / 2;
  }
  return wick_text_draw_fit(v->text, v->painter, WICK_TEXT_BODY, text, x, y - size * 0.68f, max_w, size, weight, c);
}

static bool is_live(const vantrel_window *v) {
  if (v->kind == VANTREL_STREAM) return vantrel_stream(v) && wick_stream_is_live(vantrel_stream(v));
  // A video link counts as live here, but the caller asks only when no duration is known, so a
  // link with a length shows that length instead.
  return v->kind == VANTREL_VIDEO && vantrel_is_url(v->current);
}

// Draws the row from X to the window's right edge and stores the button and bar rects in the
// window as it goes. The times are measured before the bar is laid out, because the bar gets the
// width they leave.
void vantrel_draw_transport(vantrel_window *v, float X) {
  static const wick_color row = {14 / 255.f, 14 / 255.f, 14 / 255.f, 1};
  static const wick_color hover = {28 / 255.f, 28 / 255.f, 28 / 255.f, 1};
  static const wick_color track = {46 / 255.f, 46 / 255.f, 46 / 255.f, 1};
  static const wick_color played = {230 / 255.f, 179 / 255.f, 77 / 255.f, 1};
  wick_painter *p = v->painter;
  float c = v->height - 28;
  float progress;
  double duration, position;
  vantrel_transport_values(v, &progress, &duration, &position);
  wick_draw_rect(p, X, v->height - VANTREL_TRANSPORT_H, v->width - X, VANTREL_TRANSPORT_H, &row);
  v->play_rect = {X + 10, c - 18, 36, 36};
  const wick_rect &pr = v->play_rect;
  if (v->pointer_inside && vantrel_inside(pr, v->pointer_x, v->pointer_y))
    wick_draw_rect(p, pr.x, pr.y, pr.w, pr.h, &hover);
  if (vantrel_transport_playing(v)) {
    wick_draw_rect(p, X + 20, c - 7, 4, 14, &kInk);
    wick_draw_rect(p, X + 28, c - 7, 4, 14, &kInk);
  } else {
    wick_draw_triangle(p, X + 21, c - 8, X + 21, c + 8, X + 33, c, &kInk);
  }
  char now_text[32], total[48] = "";
  // A position of 0 falls back to the progress: 0.25 of 200 seconds shows 0:50.
  vantrel_fmt_time(position > 0 ? position : progress * duration, now_text, sizeof now_text);
  if (duration > 0) {
    char d[32];
    // vantrel_fmt_time truncates, so half a second is added to round the length: 59.6 becomes
    // 1:00.
    vantrel_fmt_time(duration + 0.5, d, sizeof d);
    std::snprintf(total, sizeof total, "  /  %s", d);
  } else if (is_live(v)) {
    std::snprintf(total, sizeof total, "  /  LIVE");
  }
  float tw = 0, th = 0, nw = 0, nh = 0;
  if (total[0]) wick_text_measure(v->text, p, WICK_TEXT_BODY, total, 13, 400, &tw, &th);
  wick_text_measure(v->text, p, WICK_TEXT_BODY, now_text, 13, 600, &nw, &nh);
  // The times end 20 units before the loop button, which starts at width - 36.
  float end = v->width - 56, top = c - 8.84f;
  float start = end - tw - nw;
  wick_text_draw(v->text, p, WICK_TEXT_BODY, now_text, start, top, 13, 600, &kInk, 0);
  if (total[0]) wick_text_draw(v->text, p, WICK_TEXT_BODY, total, start + nw, top, 13, 400, &kDim, 0);
  // Starts 12 units after the play button and stops 16 before the times, but never gets narrower
  // than 20. The rect is 20 high although the bar drawn in it is 4, which makes it easier to hit.
  v->progress_rect = {X + 58, c - 10, std::max(20.f, start - 16 - (X + 58)), 20};
  wick_hit_add(&v->play_rect, WICK_HIT_CLICK);
  wick_hit_add(&v->progress_rect, WICK_HIT_CLICK);
  const wick_rect &bar = v->progress_rect;
  wick_draw_rect(p, bar.x, c - 2, bar.w, 4, &track);
  wick_draw_rect(p, bar.x, c - 2, bar.w * progress, 4, &played);
}

void vantrel_icon_library(wick_painter *p, const wick_rect *f, const wick_color *L, void *) {
  float t = std::max(1.f, 0.07f * f->w);
  wick_color soft = *L;
  soft.a *= 0.7f;
  wick_draw_rect(p, f->x + 0.26f * f->w, f->y + 0.3f * f->h, 0.12f * f->w, 0.4f * f->h, L);
  // Spaces the lines so that the first begins at the block's top and the third ends at its bottom,
  // at 0.7 of the height.
  float step = (0.4f * f->h - t) / 2;
  for (int i = 0; i < 3; i++)
    wick_draw_rect(p, f->x + 0.46f * f->w, f->y + 0.3f * f->h + step * i, 0.3f * f->w, t, &soft);
}

void vantrel_icon_details(wick_painter *p, const wick_rect *f, const wick_color *L, void *) {
  float t = std::max(1.f, 0.07f * f->w);
  wick_color soft = *L;
  soft.a *= 0.6f;
  for (int i = 0; i < 4; i++) {
    float y = f->y + 0.3f * f->h + 0.13f * f->h * i;
    wick_draw_rect(p, f->x + 0.28f * f->w, y, 0.12f * f->w, t, &soft);
    wick_draw_rect(p, f->x + 0.46f * f->w, y, (i % 2 ? 0.16f : 0.26f) * f->w, t, L);
  }
}

void vantrel_icon_loop(wick_painter *p, const wick_rect *f, const wick_color *L, void *) {
  float t = std::max(1.f, 0.07f * f->w);
  float y1 = f->y + 0.36f * f->h, y2 = f->y + 0.64f * f->h;
  float head_h = 0.2f * f->w, head_d = 0.1f * f->w;
  // Upper arrow to the right, lower arrow to the left.
  wick_draw_rect(p, f->x + 0.24f * f->w, y1 - t / 2, 0.42f * f->w, t, L);
  // The head's base is at 0.66 of the width, exactly where the shaft ends (0.24 + 0.42); the lower
  // arrow mirrors this at 0.34.
  wick_draw_triangle(p, f->x + 0.76f * f->w - head_d, y1 - head_h / 2, f->x + 0.76f * f->w - head_d, y1 + head_h / 2,
                     f->x + 0.76f * f->w, y1, L);
  wick_draw_rect(p, f->x + 0.34f * f->w, y2 - t / 2, 0.42f * f->w, t, L);
  wick_draw_triangle(p, f->x + 0.24f * f->w + head_d, y2 - head_h / 2, f->x + 0.24f * f->w + head_d, y2 + head_h / 2,
                     f->x + 0.24f * f->w, y2, L);
}
