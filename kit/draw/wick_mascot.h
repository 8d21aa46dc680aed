// wick_mascot: the mascot, a small faceted jewel turned about its vertical axis and tipped toward
// the viewer, lit from the upper left in four dithered tones of one colour, with a soft glow behind
// it, fading in through the dissolve pattern. Rasterised in software into few painter rects.
// Immediate mode: only process-wide scratch buffers survive a frame, so UI thread only.
// Depends on: kit/draw/wick_draw, kit/draw/wick_dissolve.
#pragma once

#include "kit/draw/wick_draw.h"

// Limits, each for a reason:
enum {
  WICK_MASCOT_MAX_SIZE = 16384,  // logical units; larger sizes are drawn at this size (no overflow)
  WICK_MASCOT_COARSE = 700,      // device pixels of raster; larger figures are drawn in Q x Q blocks
  WICK_MASCOT_MAX_CELLS = 4096,  // raster cells a side after coarsening; more draws nothing
};

struct wick_mascot_params {
  float x, y;          // centre, logical units
  float size;          // nominal height, logical units (> 0 and finite)
  float scale;         // size factor, clamped to 0.5..1.4 (not finite: 1)
  double angle;        // turn about the vertical axis, radians
  float bob;           // vertical bob -1..1 (not finite: 0)
  wick_color color;    // base colour; alpha unused
  float glow;          // glow strength 0..3 (not finite: 1)
  float glow_radius;   // glow radius factor 0.5..1.35 (not finite: 1)
  double elapsed;      // seconds since the figure appeared: the fade-in
  bool orb, cube, tetra;  // shape, in this order of precedence; none: the jewel
};

// Draws one figure; nothing for a null painter or params, a centre or size that is not finite, a
// size <= 0, or while the fade-in has not begun (elapsed below 0.03 s).
void wick_mascot_draw(wick_painter *p, const wick_mascot_params *m);

// A playhead for a waveform lane: a line down to a small spinning figure standing on the lane's
// bottom at x. size <= 0 means 0.75 x the lane's height; sizes are clamped to 14..32.
void wick_mascot_marker(wick_painter *p, const wick_rect *lane, float x, const wick_color *color, float size,
                        double now, bool still);
