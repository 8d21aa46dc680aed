// Overview waveforms: a row of peak values (0..1, one per bar) drawn inside a rect as spiky bars,
// blob blades (the blob painter) or flat lines, lit near the playhead and by the bar springs,
// which the playhead plucks while a take plays. UI thread, immediate mode; the springs record is
// the only lasting state and the caller owns it.
#pragma once
#include "kit/draw/wick_draw.h"

#include <cstdint>

enum wick_wave_kind { WICK_WAVE_BARS = 0, WICK_WAVE_BLOB = 1, WICK_WAVE_FLAT = 2 };

struct wick_wave_style {
  int kind;
  float spike_pitch_factor;
  float spike_min;
  float spike_height_factor;
  float down_scale;
  float lean;
  float opacity_scale;
  float opacity_floor;
  float opacity_slope;
  float secondary_opacity;
  float wobble;
  float line_width;
  bool connected;
  bool up_only;
  bool from_bottom;
  int first_index;
  float blob_hold;
};

constexpr int wick_springs_max = 240;

struct wick_bar_springs {
  int count;
  float position[wick_springs_max];
  float speed[wick_springs_max];
  float glow[wick_springs_max];
  float jitter[wick_springs_max];
  float level[wick_springs_max];
  bool engaged[wick_springs_max];
  struct {
    float position, glow;
  } published[wick_springs_max];
  float free_stiffness, held_stiffness, damping, reach, release_stretch, level_weight;
  float glow_decay, glow_gain, glow_cap;
  float last_playhead;
  bool had_playhead;
  double last_time;
  bool stepped;
};

void wick_wave_style_preset(int kind, wick_wave_style *style);
void wick_wave_draw(wick_painter *p, const wick_rect *r, const float *values, int count, const wick_color *color,
                    float height_cap, const wick_wave_style *style, float playhead_x, const wick_bar_springs *springs,
                    double now, bool still);
void wick_wave_draw_colors(wick_painter *p, const wick_rect *r, const float *values, const wick_color *colors,
                           int count, const wick_color *color, float height_cap, const wick_wave_style *style,
                           float playhead_x, const wick_bar_springs *springs, double now, bool still);
// White of opacity a x g laid over the colour at opacity a.
wick_color wick_wave_glow_color(const wick_color *c, float a, float g);

void wick_bar_springs_init(wick_bar_springs *s, int count, float glow_gain, float glow_decay);
void wick_bar_springs_reset(wick_bar_springs *s);
// playhead: the fraction 0..1 of the take, negative or NaN for none; levels: count values or none (all 1).
void wick_bar_springs_step(wick_bar_springs *s, float playhead, const float *levels, double now);
