/*
 * Pure geometry for the player: the layout of its controls, the visible window over the waveform
 * and the loop marks. Positions are fractions of the take, and the window is a start and a span
 * that follow and zoom keep within 0..1.
 */
#include "kit/files/wick_player_view.h"

#include <algorithm>
#include <cmath>

void wick_player_layout_make(wick_player_layout *out, const wick_rect *r, bool player_only, bool bars_shown) {
  float g = wick_player_height;
  if (player_only) g = bars_shown ? r->h - wick_player_bars_height : r->h;
  g = std::max(g, 0.0f);
  // Leaves the 22 px right column, an 8 px gap and 12 px margins. Sizes are floored at zero, so a
  // tiny rectangle never gives negative ones.
  const float inner_w = std::max(r->w - 54, 0.0f);
  out->g = g;
  out->body = {r->x, r->y, r->w, g};
  out->play = {r->x + 12, r->y + 10, 28, 28};
  out->wave = {r->x + 12, r->y + 46, inner_w, std::max(g - 102, 0.0f)};
  out->gain = {r->x + r->w - 34, r->y + 46, 22, std::max(g - 88, 0.0f)};
  out->loop = {r->x + r->w - 34, r->y + g - 36, 22, 22};
  out->nav = {r->x + 12, r->y + g - 48, inner_w, 34};
  out->bars = {r->x, r->y + g, r->w, wick_player_bars_height};
}

float wick_player_min_span(double duration) {
  if (!(duration > 0)) return 0.02f;
  // The closest zoom shows a quarter of a second, but at least 2% of the take: 10 s gives 0.025,
  // 60 s gives 0.02.
  return (float)std::clamp(0.25 / duration, 0.02, 1.0);
}

float wick_player_glide(float shown, double shown_since, double now, double duration, bool playing) {
  if (!playing || !(duration > 0) || !(now > shown_since)) return shown;
  // Advances at most 60 ms past the last reported position, so a stalled report doesn't let the
  // playhead run away.
  const double ahead = std::min(now - shown_since, 0.06) / duration;
  return (float)std::min(shown + ahead, 1.0);
}

void wick_player_follow(float *view_start, float *span, bool *follow, float playhead, bool playing, float min_span) {
  *span = std::min(std::max(*span, min_span), 1.0f);
  // Following resumes by itself once a playing playhead leaves the view. It then sits 35% in:
  // playhead 0.5 with span 0.2 starts the view at 0.43.
  if (!*follow && playing && (*view_start > playhead || playhead > *view_start + *span)) *follow = true;
  if (*follow) *view_start = playhead - 0.35f * *span;
  *view_start = std::clamp(*view_start, 0.0f, std::max(1 - *span, 0.0f));
}

// Keeps a at the same place on screen. With start 0.2, span 0.4, a = 0.4 and g = 1, the span
// becomes 0.32 and the start 0.24, leaving a halfway across. At the take's ends the clamp wins and
// a may shift.
bool wick_player_zoom(float *view_start, float *span, float a, float g, float min_span) {
  if (g == 0 || !(*span > 0)) return false;
  const float old_span = *span;
  const float fresh = std::min(1.0f, std::max(min_span, std::pow(1.25f, -g) * old_span));
  *span = fresh;
  *view_start = std::clamp(fresh / old_span * (*view_start - a) + a, 0.0f, std::max(1 - fresh, 0.0f));
  return true;
}

// Not clamped: an x outside the wave gives a fraction outside the view.
float wick_player_fraction_at(const wick_rect *wave, float x, float view_start, float span) {
  if (!(wave->w > 0)) return view_start;
  return (x - wave->x) / wave->w * span + view_start;
}

float wick_player_x_of(const wick_rect *wave, float f, float view_start, float span) {
  if (!(span > 0)) return wave->x;
  return (f - view_start) / span * wave->w + wave->x;
}

void wick_player_order_marks(float *in, float *out) {
  *in = std::max(0.0f, *in);
  *out = std::min(1.0f, *out);
  // Marks too close or reversed keep the in mark and push out after it; in moves back only when
  // the gap would not fit before the end.
  if (*in + wick_player_mark_gap > *out) {
    *in = std::min(*in, 1 - wick_player_mark_gap);
    *out = std::min(*in + wick_player_mark_gap, 1.0f);
  }
}
