// The blob painter: a row of levels (0..1, one per bar) drawn as leaf-like blades rising from a
// centre line, alternating up and down, with a slow wobble, a pluck where the playhead passes, a
// reveal sweep and a glow. Immediate mode on the UI thread; nothing lasts between calls, so a
// frame is a function of its inputs and the time alone.
#pragma once
#include "kit/draw/wick_draw.h"

#include <cstdint>

struct wick_blob_style {
  wick_color color;
  float base_opacity;      // 0 or less: 0.68
  int bars_per_blade;      // less than 1: 1
  bool thirds;             // one more bar per blade, wider blades, odd blades at 1/3
  float odd_scale;         // 0 or less: 1/3 with thirds, else 1; at most 1
  float height_cap;        // 0 or less: 0.44 x strip height
  float secondary_opacity; // blades between the primaries drawn only above 0.01
  float wobble;            // 0 or less: none
  bool no_hit_region;
  float dim;               // in (0, 1): blades dim to this unless they glow
};

struct wick_blob_strip {
  const float *values;
  int count;
  wick_rect rect;
  double time;
  bool still;
  bool pluck_on;
  float playhead_x;
  float pluck_amount;
  float pluck_sign;
  bool sweep_on;
  float sweep_front;   // in bars
  float sweep_length;  // 0 or less: 24
  bool sweep_reversed;
  int index_offset;
  float pluck_unit;    // 0 or less: width / 240
  float hold;          // above 0: the hold variant of the pluck
  float hold_edge;     // must be finite for the hold variant
};

struct wick_blade {
  float x, y, half_width, height;
  bool up;
  float lean, tip_stretch, control_shift;
};

constexpr int wick_blade_max_segments = 10;

wick_blob_style *wick_blob_style_init(wick_blob_style *style);
void wick_blob_draw(wick_painter *p, const wick_blob_strip *strip, const wick_blob_style *style);

void wick_bezier_sample(const float px[4], const float py[4], int n, float *xs, float *ys);
void wick_blade_outline(const wick_blade *b, int segments, float *lx, float *ly, float *rx, float *ry);
float wick_blade_half_width(double pitch, float height_cap, bool thirds);
float wick_wobble(double x);
double wick_settle(double q);
double wick_sweep_flash(double q);
void wick_pluck(float r, float level, float *displacement, float *glow);
float wick_pluck_hold(float r, float level);
double wick_zoom_fade(double zoom);
// The segment count of a blade of this length at a painter scale: 3..10.
int wick_blade_segments(float lean, float height, float scale);
