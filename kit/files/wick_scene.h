// The scenery behind the player's waveform: drifting stars, two faceted boulders, eleven pebbles and
// now and then a flight of birds. Procedural and deterministic: every choice comes from fixed seeds
// through one 32-bit hash, so the same inputs draw the same picture. Only the star table is stored.
#pragma once
#include "kit/draw/wick_draw.h"

#include <cstdint>

struct wick_star {
  float x, y, opacity, size, depth;
};

constexpr int wick_scene_star_count = 173;

struct wick_scene {
  float time;    // scene seconds; advances only while animating
  float scroll;  // drift
  float level;   // 0..1
  float kick;    // transient strength 0..1
  bool animating;
  int bands;     // 0 or 6
  const float *band_levels;
  float energy;  // 0..1
};

uint32_t wick_scene_hash(uint32_t x);
float wick_scene_uniform(uint32_t x);  // [0, 1)
float wick_noise2(float x, float y, uint32_t seed);

void wick_scene_stars_init(wick_star *stars);
void wick_scene_draw_stars(wick_painter *p, const wick_star *stars, const wick_rect *r, float xs, float ys, float opacity);
void wick_scene_draw(wick_painter *p, const wick_rect *r, const wick_scene *s);
// Whether a bird flight is on screen at scene time t: its 45-second window and progress 0..1.
bool wick_scene_flight_at(float t, int *window, float *progress);
