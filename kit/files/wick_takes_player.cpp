// The player strip's draw: one immediate-mode pass over the current take, top to bottom.
#include "kit/files/wick_takes_player.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/audio/wick_fft.h"
#include "kit/audio/wick_voice.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_mascot.h"
#include "kit/draw/wick_text.h"
#include "kit/files/wick_blob.h"
#include "kit/files/wick_player_view.h"
#include "kit/files/wick_scene.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_player_internal.h"
#include "kit/files/wick_takes_style.h"
#include "kit/ui/wick_anim.h"
#include "kit/ui/wick_button.h"
#include "kit/ui/wick_menu.h"

namespace {

// Draws the strip of the current take in one pass and registers its hit areas on the way. The pass
// first stores this frame's layout rects in the player state, where the helpers find them for
// drawing and for hover tests. It then settles the playhead and the view, advances the scene
// clock, and paints from the scenery up to the marks, parts and controls. Stages set their own
// clip, and the caller's clip is put back at the end. The level analyser is made on first need and
// kept until wick_takes_player_free.
constexpr float handle_reach = 7;  // a mark handle answers this far either side of its line

// Moves each channel the share k towards 1, alpha included: 0.4 with k 0.25 becomes 0.55. With k 0
// the colour is unchanged.
wick_color lighten(const wick_color &c, float k) {
  return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a + (1 - c.a) * k};
}

wick_color alpha(const wick_color &c, float a) { return {c.r, c.g, c.b, a}; }

// The right and bottom edges are excluded, so rects that touch never both claim a point and a zero
// rect contains none.
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

void draw_play_button(wick_painter *p, wick_takes *t, const wick_takes_style *st, const wick_color &take, bool playing,
                      double now) {
  const wick_rect &b = t->player.play_button_rect;
  const bool hovered = inside(b, t->mouse_x, t->mouse_y);
  const wick_color fill = alpha(st->text, hovered ? 0.1f : 0.06f);
  wick_draw_rect(p, b.x, b.y, b.w, b.h, &fill);
  wick_color icon = hovered ? lighten(take, 0.25f) : take;
  // Alpha swings between 0.20 and 0.70, 1.2 times a second. The time wraps at 10 s to stay precise
  // as a float, and since 10 s holds exactly 12 swings the wrap causes no jump.
  if (t->loading) icon = alpha(take, 0.45f + 0.25f * std::sin(2 * (float)M_PI * 1.2f * (float)std::fmod(now, 10.0)));
  const float cx = b.x + 14, cy = b.y + 14, c = 18;
  // A loading take shows the pause bars too, so the pulse is what tells it from a playing one.
  if (playing || t->loading) {
    wick_draw_rect(p, cx - 0.3f * c, cy - 0.38f * c, 0.21f * c, 0.76f * c, &icon);
    wick_draw_rect(p, cx + 0.09f * c, cy - 0.38f * c, 0.21f * c, 0.76f * c, &icon);
  } else {
    wick_draw_triangle(p, cx - 0.32f * c, cy - 0.4f * c, cx + 0.36f * c, cy, cx - 0.32f * c, cy + 0.4f * c, &icon);
  }
}

void draw_title_row(wick_painter *p, wick_text *text, wick_takes *t, const wick_takes_style *st, const wick_take *take,
                    float position, double d, double now) {
  const wick_rect &R = t->player.strip;
  bool renaming = false;
  char info[48];
  wick_takes_player_info(info, sizeof info, take, position, d, t->gain, wick_takes_now_ms());
  wick_rect &title = t->player.title_rect;
  if (text) {
    float info_w, h, name_w;
    wick_text_measure(text, p, WICK_TEXT_MONO, info, 11, 400, &info_w, &h);
    wick_text_measure(text, p, WICK_TEXT_MONO, take->name, 14, 600, &name_w, &h);
    // The room left for the name: a strip of 600 with an info text of 200 leaves 312. It goes
    // negative on a narrow strip, hence the limits at 0 below.
    const float fit = R.w - 52 - info_w - 36;
    title = {R.x + 47, R.y + 11, std::max(std::min(name_w, fit), 0.0f) + 10, 24};
    renaming = wick_takes_player_draw_rename(p, text, t, {R.x + 47, R.y + 11, std::max(fit, 0.0f) + 5, 24}, now);
    if (!renaming && fit > 0)
      wick_text_draw_fit(text, p, WICK_TEXT_MONO, take->name, R.x + 52, R.y + 15, fit, 14, 600, &st->text);
    wick_text_draw(text, p, WICK_TEXT_MONO, info, R.x + R.w - 12, R.y + 17, 11, 400, &st->dim, 2);
  } else {
    const float info_w = wick_draw_pixel_text_width(p, info, 1);
    const float fit = R.w - 64 - info_w - 16;
    const float name_w = wick_draw_pixel_text_width(p, take->name, 1);
    title = {R.x + 47, R.y + 13, std::max(std::min(name_w, fit), 0.0f) + 10, 20};
    renaming = wick_takes_player_draw_rename(p, text, t, {R.x + 47, R.y + 13, std::max(fit, 0.0f) + 5, 20}, now);
    if (!renaming && fit > 0) {
      char name[96];
      std::snprintf(name, sizeof name, "%s", take->name);
      // Counts 6 px a character but lets the last one go a pixel short: a fit of 59 holds 10
      // characters, 58 holds 9.
      const size_t chars = (size_t)std::max(0.0f, std::floor((fit + 1) / 6));
      if (chars < std::strlen(name)) name[chars] = 0;
      wick_draw_pixel_text(p, name, R.x + 52, R.y + 20, 1, &st->text, 0);
    }
    wick_draw_pixel_text(p, info, R.x + R.w - 12, R.y + 20, 1, &st->dim, 2);
  }
  // Only a local file can be renamed from its title.
  if (take->kind != 1) {
    title = {0, 0, 0, 0};
    return;
  }
  // While the rename field is open the title offers no hit area and no underline of its own.
  if (renaming) return;
  wick_hit_add(&title, WICK_HIT_TEXT);
  if (inside(title, t->mouse_x, t->mouse_y)) {
    const wick_color line = alpha(st->text, 0.55f);
    wick_draw_rect(p, title.x + 5, title.y + title.h - 2, title.w - 10, 1, &line);
  }
}

void step_clock(wick_takes *t, bool playing, float playhead, double now, float *dt_out) {
  wick_takes_player_state &s = t->player;
  // The first frame counts as 0, and a stall adds at most 0.1 s, so the scene does not leap after
  // the strip has been out of view.
  float dt = s.strip_clock > 0 ? (float)std::clamp(now - s.strip_clock, 0.0, 0.1) : 0;
  s.strip_clock = now;
  *dt_out = dt;
  // The clock was already stamped above, so time spent paused is not added when playing resumes.
  if (!playing) return;
  if (!t->no_animation) {
    s.scene_time += dt;
    s.scene_scroll += 0.05f * dt;
  }
  if (t->envelope_ready) wick_player_level_step(t->envelope, wick_takes_envelope_n, playhead, dt, &s.level, &s.pulse);
}

void draw_scenery(wick_painter *p, wick_takes *t, bool playing, double now, float dt) {
  wick_takes_player_state &s = t->player;
  const wick_rect &W = s.wave_rect;
  // Written as negated comparisons so that a NaN size is turned away as well.
  if (!(W.h > 1) || !(W.w > 0)) return;
  wick_draw_set_clip(p, &W);
  wick_scene_draw_stars(p, t->stars, &W, -s.scene_scroll, 0, 1);
  const bool animating = !t->no_animation;
  if (playing && animating) wick_takes_levels(t, now, dt);
  wick_scene scene{};
  scene.time = s.scene_time;
  scene.scroll = s.scene_scroll;
  scene.level = s.level;
  scene.kick = s.pulse;
  scene.animating = animating;
  scene.bands = s.level_analyser ? wick_player_bands : 0;
  // The scene receives the running sums from wick_takes_levels, not the levels themselves: a
  // band's level sets how fast its value advances.
  scene.band_levels = s.band_phases;
  scene.energy = s.low_level;
  wick_scene_draw(p, &W, &scene);
}

void draw_waveform(wick_painter *p, wick_takes *t, const wick_takes_style *st, const wick_color &take, float P,
                   bool playing, double now) {
  wick_takes_player_state &s = t->player;
  const wick_rect &W = s.wave_rect;
  if (!t->envelope_ready) {
    const char *msg = t->loading ? "READING THE TAKE..." : "NO WAVEFORM";
    wick_draw_pixel_text(p, msg, W.x + W.w / 2, W.y + W.h / 2 - 3.5f, 1, &st->dim, 1);
    return;
  }
  // Too narrow to show a single value: nothing to scale the envelope by.
  if (W.w < 1 || W.h < 1) return;
  const int n = wick_takes_envelope_n;
  const float span = t->span;
  // The range of envelope values in view, with one extra on the right so the curve reaches the
  // edge. With 1000 values, a start of 0.25 and a span of 0.5, it runs from 250 up to but not
  // including 751.
  const int i0 = std::max(0, (int)std::floor(s.view_start * n));
  int i1 = std::min(n, (int)std::ceil((s.view_start + span) * n) + 1);
  if (i1 - i0 < 2) i1 = std::min(i0 + 2, n);
  const float S = W.w / (span * n);
  wick_blob_strip strip{};
  strip.values = t->envelope + i0;
  strip.count = i1 - i0;
  // Starts left of the wave rect by the fraction of a value that i0 rounded away: at 250.4 the
  // strip begins 0.4 of a value early. Without this the waveform would scroll in whole-value
  // jumps.
  strip.rect = {W.x - (s.view_start * n - (float)i0) * S, W.y, (float)(i1 - i0) * S, W.h};
  strip.time = t->no_animation ? 0 : now;
  strip.still = t->no_animation;
  strip.pluck_on = true;
  strip.playhead_x = wick_player_x_of(&W, P, s.view_start, span);
  strip.pluck_amount = playing ? 1 : 0;
  strip.index_offset = i0;
  strip.pluck_unit = W.w / 240;
  wick_blob_style style;
  wick_blob_style_init(&style);
  style.color = take;
  style.dim = 0.42f;
  style.secondary_opacity = (float)wick_zoom_fade(1.0 / span);
  wick_draw_set_clip(p, &W);
  wick_blob_draw(p, &strip, &style);
  const float x = strip.playhead_x;
  // The marker is left out when the user has scrolled or zoomed away from the playhead.
  if (x >= W.x && x <= W.x + W.w) wick_mascot_marker(p, &W, x, &take, 0, now, t->no_animation);
}

void draw_handle(wick_painter *p, wick_takes *t, const wick_takes_style *st, float x, bool dragged, bool flag_left,
                 const wick_color &mark, float a) {
  const wick_rect &W = t->player.wave_rect;
  if (x < W.x - 1 || x > W.x + W.w + 1) return;
  // A dragged handle stays lit even when the pointer runs ahead of it or leaves the waveform.
  const bool hovered = dragged || (std::fabs(t->mouse_x - x) < handle_reach && inside(W, t->mouse_x, t->mouse_y));
  const wick_rect hit{x - handle_reach, W.y, 2 * handle_reach, W.h};
  wick_hit_add(&hit, WICK_HIT_RESIZE_H);
  const wick_color line = alpha(mark, a * (hovered ? 1 : 0.8f));
  wick_draw_rect(p, x - 0.5f, W.y, 1, W.h, &line);
  const wick_color flag = alpha(hovered ? st->text : mark, a);
  wick_draw_rect(p, flag_left ? x - 8 : x, W.y, 8, 8, &flag);
}

void draw_marks(wick_painter *p, wick_takes *t, const wick_takes_style *st, const wick_take *take,
                const wick_color &colour) {
  wick_takes_player_state &s = t->player;
  const wick_rect &W = s.wave_rect;
  // Clips to the whole strip, because a handle standing on the waveform's edge draws half of its
  // line outside the wave rect.
  wick_draw_set_clip(p, &s.strip);
  const bool marked = take->has_marks;
  // A take without marks still gets both handles, faint and at the two ends, in the places that
  // stand for the whole take.
  const float in = marked ? take->mark_in : 0, out = marked ? take->mark_out : 1;
  const float in_x = wick_player_x_of(&W, in, s.view_start, t->span);
  const float out_x = wick_player_x_of(&W, out, s.view_start, t->span);
  const wick_color mark = lighten(colour, marked ? 0.45f : 0);
  const float a = marked ? 0.95f : 0.35f;
  wick_takes_player_draw_menu_marks(p, t, st, marked, in_x, out_x);
  if (marked) {
    const wick_color shade = alpha(st->background, 0.55f);
    // Clamping keeps the shades inside the waveform. An in mark left of the view gives the left
    // shade no width; one right of the view makes it cover everything.
    const float left = std::clamp(in_x, W.x, W.x + W.w), right = std::clamp(out_x, W.x, W.x + W.w);
    wick_draw_rect(p, W.x, W.y, left - W.x, W.h, &shade);
    wick_draw_rect(p, right, W.y, W.x + W.w - right, W.h, &shade);
  }
  // A mark_drag of 1 is the in handle and 2 the out handle. Their flags point towards each other,
  // into the region.
  draw_handle(p, t, st, in_x, s.mark_drag == 1, false, mark, a);
  draw_handle(p, t, st, out_x, s.mark_drag == 2, true, mark, a);
}

void draw_loop_button(wick_painter *p, wick_takes *t, const wick_takes_style *st, const wick_color &take) {
  const wick_rect &b = t->player.loop_button_rect;
  wick_hit_add(&b, WICK_HIT_CLICK);
  const bool on = t->bars.region_loop, hovered = inside(b, t->mouse_x, t->mouse_y);
  const wick_color fill = on ? take : alpha(st->text, hovered ? 0.14f : 0.06f);
  wick_draw_rect(p, b.x, b.y, b.w, b.h, &fill);
  const wick_color glyph = on ? st->background : hovered ? st->text : st->dim;
  // Each row is x, y, width and height from the button's top left corner; the triangle drawn after
  // them is the arrowhead.
  static const float rects[][4] = {{5, 6, 12, 2}, {15, 7, 2, 5}, {5, 14, 12, 2}, {5, 10, 2, 5}, {3, 14, 2, 2}, {5, 12, 2, 6}};
  for (const auto &r : rects) wick_draw_rect(p, b.x + r[0], b.y + r[1], r[2], r[3], &glyph);
  wick_draw_triangle(p, b.x + 13.76f, b.y + 4.2f, b.x + 18.52f, b.y + 7, b.x + 13.76f, b.y + 9.8f, &glyph);
}

void draw_navigator(wick_painter *p, wick_takes *t, const wick_takes_style *st, const wick_take *take,
                    const wick_color &colour, float P) {
  wick_takes_player_state &s = t->player;
  const wick_rect &N = s.nav_rect, &R = s.strip;
  // Filled before the size check, so s.nav matches this frame even when the strip is too short to
  // show the navigator.
  wick_takes_player_fill_nav(t, take, colour, P);
  if (!(R.y + R.h > N.y) || !(N.w > 0)) return;
  wick_draw_set_clip(p, &R);
  wick_nav_draw(p, &s.range_drag, &N, &s.nav);
  // With Ctrl held, the waveform or navigator under the pointer is registered again with the
  // horizontal resize kind.
  if (SDL_GetModState() & KMOD_CTRL) {
    if (inside(s.wave_rect, t->mouse_x, t->mouse_y))
      wick_hit_add(&s.wave_rect, WICK_HIT_RESIZE_H);
    else if (inside(N, t->mouse_x, t->mouse_y))
      wick_hit_add(&N, WICK_HIT_RESIZE_H);
  }
  wick_takes_player_draw_nav_marks(p, t, st, take, colour);
}

}  // namespace

void wick_takes_player_free(wick_takes *t) {
  std::free(t->player.level_analyser);
  // Cleared so that a repeated call frees null, which does nothing, and wick_takes_levels can
  // allocate a new analyser.
  t->player.level_analyser = nullptr;
}

float wick_takes_min_span(const wick_takes *t) {
  return wick_player_min_span(t->voice ? wick_voice_duration(t->voice) : 0);
}

void wick_takes_player_info(char *out, size_t cap, const wick_take *take, float position, double duration, float gain,
                            double now_ms) {
  char pos[16], len[16], info[96];
  wick_fmt_duration(position * duration, pos, sizeof pos);
  wick_fmt_duration(duration, len, sizeof len);
  // Adding a half before the cast rounds to the nearest percent: a gain of 0.456 reads 46%.
  const int percent = (int)(gain * 100 + 0.5f);
  if (take->has_marks) {
    char in[16], outs[16], between[16];
    // Marks are fractions of the take, so they are scaled to seconds here: 0.25 and 0.6 of a 20 s
    // take are 5 s and 12 s, with 7 s between.
    wick_fmt_duration(take->mark_in * duration, in, sizeof in);
    wick_fmt_duration(take->mark_out * duration, outs, sizeof outs);
    wick_fmt_duration((take->mark_out - take->mark_in) * duration, between, sizeof between);
    std::snprintf(info, sizeof info, "%s > %s = %s     %s / %s   %d%%", in, outs, between, pos, len, percent);
  } else {
    std::snprintf(info, sizeof info, "%s / %s   %d%%", pos, len, percent);
  }
  char line[128];
  if (take->mtime > 0) {
    char age[24];
    wick_fmt_age_ago(take->mtime, now_ms, age, sizeof age);
    std::snprintf(line, sizeof line, "%s     %s", age, info);
  } else {
    std::snprintf(line, sizeof line, "%s", info);
  }
  // The line is at most 47 bytes, all ASCII.
  const size_t keep = std::min(std::strlen(line), (size_t)47);
  std::snprintf(out, cap, "%.*s", (int)keep, line);
}

void wick_takes_draw_player(wick_painter *p, wick_text *text, wick_takes *t, const wick_takes_style *style,
                            const wick_rect *strip, double now) {
  if (!p || !t || !strip) return;
  wick_take *take = wick_takes_current(t);
  // Leaves before the state is touched, so the rects of the last drawn take stay as they were.
  if (!take) return;
  const wick_takes_style *st = wick_takes_style_or_default(style);
  wick_takes_player_state &s = t->player;
  s.strip = *strip;
  wick_player_layout L;
  wick_player_layout_make(&L, strip, t->player_only, wick_takes_player_bars_shown(t));
  s.play_button_rect = L.play;
  s.wave_rect = L.wave;
  s.gain_rect = L.gain;
  s.loop_button_rect = L.loop;
  s.nav_rect = L.nav;
  const wick_color colour{take->colour[0], take->colour[1], take->colour[2], take->colour[3]};
  const double d = wick_takes_player_duration(t, take);
  const bool playing = wick_takes_player_playing(t);
  const float P = wick_takes_player_playhead(t, d, playing, now);

  wick_rect saved_clip;
  const bool had_clip = wick_draw_get_clip(p, &saved_clip);
  const wick_rect &R = s.strip;
  wick_draw_set_clip(p, &R);
  wick_draw_rect(p, L.body.x, L.body.y, L.body.w, L.body.h, &st->panel);
  wick_draw_rect(p, R.x, R.y, R.w, 1, &st->line);
  wick_hit_add(&L.body, WICK_HIT_CLICK);
  draw_play_button(p, t, st, colour, playing, now);
  draw_title_row(p, text, t, st, take, P, d, now);
  const wick_rect &W = s.wave_rect;
  wick_draw_rect(p, W.x, W.y, W.w, W.h, &st->background);

  bool follow = s.follow;
  // May move both the start and the span of the view, so it runs before anything turns a position
  // into an x. Waveform, marks, parts and navigator then agree within the frame.
  wick_player_follow(&s.view_start, &t->span, &follow, P, playing, wick_takes_min_span(t));
  s.follow = follow;
  float dt;
  step_clock(t, playing, P, now, &dt);
  draw_scenery(p, t, playing, now, dt);
  // Set again because draw_scenery returns before setting its clip when the wave rect is too
  // small.
  wick_draw_set_clip(p, &W);
  draw_waveform(p, t, st, colour, P, playing, now);
  draw_marks(p, t, st, take, colour);
  wick_takes_draw_parts(p, text, t, st, &colour, P, now);
  wick_draw_set_clip(p, &R);
  // The meter stays lit during a drag even if the pointer slips off it.
  const bool gain_hover = s.gain_drag || inside(s.gain_rect, t->mouse_x, t->mouse_y);
  wick_ui_meter_v(p, &t->anim, wick_ui_id("GAIN", 77), &s.gain_rect, t->gain, &colour, gain_hover, s.gain_drag, t->dt,
                  t->no_animation);
  draw_loop_button(p, t, st, colour);
  draw_navigator(p, t, st, take, colour, P);
  wick_draw_set_clip(p, &R);
  wick_takes_player_draw_bars(p, t, st, &colour, &L.bars, now);
  // Puts the caller's clip back, or passes null if there was none.
  wick_draw_set_clip(p, had_clip ? &saved_clip : nullptr);
}

void wick_takes_draw_player_only(wick_painter *p, wick_text *text, wick_takes *t, const wick_takes_style *style,
                                 const wick_rect *r, double now) {
  if (!p || !t || !r) return;
  const wick_takes_style *st = wick_takes_style_or_default(style);
  wick_draw_rect(p, r->x, r->y, r->w, r->h, &st->background);
  if (wick_takes_current(t)) {
    wick_takes_draw_player(p, text, t, style, r, now);
  } else {
    // The player's draw, which normally stores the strip, is not called without a take, so it is
    // stored here.
    t->player.strip = *r;
    wick_hit_add(r, WICK_HIT_DEFAULT);
    const char *msg = wick_takes_player_splitting(t) ? "SPLITTING..." : t->loading ? "READING THE TAKE..." : "NO TAKE";
    wick_draw_pixel_text(p, msg, r->x + r->w / 2, r->y + r->h / 2 - 3.5f, 1, &st->dim, 1);
  }
  // Drawn last in both cases, so an open menu lies over the strip or the message.
  wick_menu_draw(p, text, &t->menu, r, now, t->dt, t->no_animation);
}

void wick_takes_levels(wick_takes *t, double now, float dt) {
  wick_takes_player_state &s = t->player;
  // The sums and the easing run on each call, using the last measured levels, so motion stays
  // smooth between measurements.
  for (int k = 0; k < wick_player_bands; k++) s.band_phases[k] += dt * s.band_levels[k];
  // Follows the lowest band with a lag, closing a fifteenth of the gap per frame at 60 fps.
  s.low_level += std::min(1.0f, 4 * dt) * (s.band_levels[0] - s.low_level);
  // Measures at most 30 times a second, however often the strip is drawn.
  if (!t->voice || now - s.level_time < 1.0 / 30) return;
  // Safe on the UI thread: only this thread frees clips, and the voice's current clip stays alive
  // until the voice hands it back here.
  const wick_clip *clip = t->voice->current.load(std::memory_order_acquire);
  if (!clip || !clip->samples || clip->frames < 64 || clip->channels < 1 || !(clip->rate > 0)) return;
  if (!s.level_analyser) {
    // Allocated on first use. If that fails the old levels stay and the next call tries again,
    // since level_time is stamped only further down.
    s.level_analyser = static_cast<wick_spectrum *>(std::malloc(sizeof(wick_spectrum)));
    if (!s.level_analyser) return;
    wick_spectrum_init(s.level_analyser);
  }
  s.level_time = now;
  // Only the position is wanted from this load and no other data is read on the strength of it, so
  // relaxed order is enough.
  wick_player_band_levels(s.level_analyser, clip, t->voice->published.load(std::memory_order_relaxed), s.band_levels);
}
