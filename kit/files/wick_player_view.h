// The player strip's geometry and view arithmetic on plain numbers: the strip's areas for a rect,
// the smallest visible span, the playhead's glide between the voice's published positions, the
// follow rule, the wheel zoom about the pointer and the marks' order rule. Positions are fractions
// 0..1 of a take's length. No state of its own; UI thread.
#pragma once
#include "kit/draw/wick_draw.h"

constexpr float wick_player_height = 188;       // the strip without the bars strip
constexpr float wick_player_bars_height = 78;   // the bars strip under it
constexpr float wick_player_mark_gap = 0.002f;  // in and out marks at least this far apart

struct wick_player_layout {
  float g;  // the strip's own height
  wick_rect body, play, wave, gain, loop, nav, bars;
};

// The areas of a strip drawn in r. Sizes never go below 0, so a strip narrower than its margins
// (54 units) has an empty waveform and navigator rather than negative ones.
void wick_player_layout_make(wick_player_layout *out, const wick_rect *r, bool player_only, bool bars_shown);

// clamp(0.25 s / duration, 0.02, 1); 0.02 for a duration that is not above 0.
float wick_player_min_span(double duration);

// The playhead drawn: the published progress plus the time since it last changed (at most 60 ms),
// while playing; the published progress otherwise. At most 1.
float wick_player_glide(float shown, double shown_since, double now, double duration, bool playing);

// The follow rule of one draw: span raised to min_span (at most 1); with follow set (or set here
// when the playhead left the view while playing) the view starts 35 % of a span before the
// playhead; then the start is kept inside 0 .. 1 - span.
void wick_player_follow(float *view_start, float *span, bool *follow, float playhead, bool playing, float min_span);

// The wheel zoom: span shrinks by 1.25 per notch g (grows for g < 0) about the fraction a, which
// stays under the pointer. False, changing nothing, when g or the span is 0.
bool wick_player_zoom(float *view_start, float *span, float a, float g, float min_span);

// The fraction at x over a waveform showing span from view_start.
float wick_player_fraction_at(const wick_rect *wave, float x, float view_start, float span);
// The x of a fraction on that waveform.
float wick_player_x_of(const wick_rect *wave, float f, float view_start, float span);

// The marks' order rule: in >= 0, out <= 1 and out >= in + 0.002 (in moved back to 0.998 at most).
void wick_player_order_marks(float *in, float *out);
