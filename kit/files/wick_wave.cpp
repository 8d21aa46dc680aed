/*
 * Draws a row of peak levels as spikes, flat bars or ribbons, or blobs. Both public draw calls
 * meet in wick_wave_draw_colors, which packs the arguments into one wave_job, adjusts its own
 * copies of rect, cap and style, and hands the job to one painter chosen by kind. Spikes and flat
 * bars get their colour from bar_color, which combines level, playhead and springs; blobs bypass
 * it and go to the blob painter in runs of one colour. The springs are only read here.
 */
#include "kit/files/wick_wave.h"

#include "kit/files/wick_blob.h"

#include <algorithm>
#include <cmath>

void wick_wave_style_preset(int kind, wick_wave_style *s) {
  if (!s) return;
  *s = wick_wave_style{};
  s->kind = kind;
  // The lists below fill the struct by position, so adding or moving a field in wick_wave_style
  // shifts their numbers. An unknown kind keeps its number but gets the bar values, and the draw
  // code also treats it as bars.
  if (kind == WICK_WAVE_BLOB) {
    *s = {kind, 1.9f, 2.0f, 0.055f, 0.3333f, 0.15f, 0.78f, 0.32f, 0.68f, 0, 1.0f, 0, false, false, false, 0, 0};
  } else if (kind == WICK_WAVE_FLAT) {
    *s = {kind, 0, 0, 0, 1.0f, 0, 1.0f, 1.0f, 0, 0, 0, 1.0f, false, false, false, 0, 0};
  } else {
    *s = {kind, 1.4f, 1.5f, 0, 1.0f, 0, 0.78f, 0.32f, 0.68f, 0, 0, 0, false, false, false, 0, 0};
  }
}

wick_color wick_wave_glow_color(const wick_color *c, float a, float g) {
  if (!(g > 0.01f)) return {c->r, c->g, c->b, a};
  // b is the white layer's own opacity, t that of both layers together. Dividing by t gives back a
  // straight, not premultiplied, colour: with a = 0.5 and g = 0.5, b is 0.25 and t 0.625, so a
  // black channel becomes 0.25 / 0.625 = 0.4.
  float b = a * g, t = 1 - (1 - a) * (1 - b);
  if (!(t > 0)) return {c->r, c->g, c->b, 0};
  return {(c->r * a * (1 - b) + b) / t, (c->g * a * (1 - b) + b) / t, (c->b * a * (1 - b) + b) / t, t};
}

static float level_of(float v) {
  // Infinity counts as silence, like NaN, not as a full bar.
  if (!std::isfinite(v) || v < 0) return 0;
  return v > 1 ? 1 : v;
}

namespace {

struct wave_job {
  wick_painter *p;
  wick_rect r;
  const float *values;
  const wick_color *colors;
  int count;
  const wick_color *color;
  // Height of a full-level bar above the centre line; at most half of r.h once a painter sees it.
  float cap;  // A
  wick_wave_style st;
  float playhead_x;
  const wick_bar_springs *springs;
  double now;
  bool still;
};

wick_color bar_color(const wave_job &j, int i, float x) {
  float spring = 0;
  int g = j.springs ? std::min(j.springs->count, wick_springs_max) : 0;
  if (g > 0) {
    // Springs are spread over the rect's width whatever the bar count, so the lookup goes by
    // position: with 240 springs, x at 101 of 480 gives 50.5, hence spring 50.
    int k = std::clamp((int)((x - j.r.x) / j.r.w * (float)g), 0, g - 1);
    spring = std::clamp(j.springs->published[k].glow * 0.6f, 0.0f, 0.9f);
  }
  float head = 0;
  // Fades linearly over 80 units on both sides: 0.45 at a distance of 40. Farther out it turns
  // negative and loses to spring, which is at least 0. A negative playhead_x means no playhead.
  if (j.playhead_x >= 0) head = std::min(0.9f, (1 - std::fabs(x - j.playhead_x) / 80) * 0.9f);
  float glow = std::max(spring, head);
  const wick_color &c = j.colors ? j.colors[i] : *j.color;
  float l = level_of(j.values[i]);
  // With the bar preset, level 0.5 gives (0.34 + 0.32) * 0.78, about 0.51. The alpha of a per-bar
  // colour counts; that of the shared colour is ignored here.
  float a = (l * j.st.opacity_slope + j.st.opacity_floor) * j.st.opacity_scale * (j.colors ? c.a : 1.0f);
  return wick_wave_glow_color(&c, a, glow);
}

wick_color mean(const wick_color &a, const wick_color &b) {
  return {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, (a.a + b.a) / 2};
}

void draw_bars(const wave_job &j) {
  float pitch = j.r.w / (float)j.count, cy = j.r.y + j.r.h / 2;
  float half = std::max({j.st.spike_height_factor * j.cap, j.st.spike_min, j.st.spike_pitch_factor * pitch});
  float prev_x = 0, prev_z = 0;
  wick_color prev_c{};
  for (int i = 0; i < j.count; ++i) {
    float x = j.r.x + (float)i * pitch + pitch / 2;
    // Direction and lean follow the index in the whole wave, so a bar keeps its shape when the
    // visible window moves: with first_index 3 the first bar drawn is odd and points down.
    int gi = std::max(j.st.first_index, 0) + i;
    bool up = j.st.up_only || gi % 2 == 0;
    float h = level_of(j.values[i]) * j.cap * (up ? 1.0f : j.st.down_scale);
    float z = up ? -h : h;
    float lean = j.st.lean > 0 ? std::sin((float)gi * 13.37f + 7) * j.st.lean * half : 0.0f;
    wick_color c = bar_color(j, i, x);
    if (!j.st.connected) {
      wick_draw_triangle(j.p, x - half, cy, x + half, cy, x + lean, cy + z, &c);
    } else if (i > 0 && (prev_z != 0 || z != 0)) {
      // Neighbours on one side of the centre line share a single quad. On opposite sides that quad
      // would cross itself, so it is split where the edge meets the line: heights -10 and 30 put
      // x0 a quarter of the way along. Each half repeats a corner to form a triangle.
      if (z * prev_z >= 0) {
        const float xs[4] = {prev_x, prev_x, x, x}, ys[4] = {cy, cy + prev_z, cy + z, cy};
        const wick_color cs[4] = {prev_c, prev_c, c, c};
        wick_draw_triangle_shaded(j.p, xs, ys, cs);
      } else {
        float x0 = prev_x + std::fabs(prev_z) / (std::fabs(z) + std::fabs(prev_z)) * (x - prev_x);
        wick_color m = mean(prev_c, c);
        const float xs1[4] = {prev_x, prev_x, x0, x0}, ys1[4] = {cy, cy + prev_z, cy, cy};
        const wick_color cs1[4] = {prev_c, prev_c, m, m};
        wick_draw_triangle_shaded(j.p, xs1, ys1, cs1);
        const float xs2[4] = {x0, x, x, x0}, ys2[4] = {cy, cy + z, cy, cy};
        const wick_color cs2[4] = {m, c, c, m};
        wick_draw_triangle_shaded(j.p, xs2, ys2, cs2);
      }
    }
    prev_x = x;
    prev_z = z;
    prev_c = c;
  }
}

void draw_flat(const wave_job &j) {
  float pitch = j.r.w / (float)j.count, cy = j.r.y + j.r.h / 2;
  float lw = std::min(8.0f, j.st.line_width > 0 ? j.st.line_width : 1.0f);
  float u = j.st.up_only ? 0.0f : (j.st.down_scale < 0 ? 1.0f : j.st.down_scale);
  float px = j.r.x, pX = 0, pY = 0;
  wick_color pc{};
  // The extra last step repeats the final value at the right edge so that a connected ribbon fills
  // the rect; separate bars skip it. The ribbon's left end likewise starts at r.x with the first
  // bar's heights.
  for (int i = 0; i <= j.count; ++i) {
    int k = std::min(i, j.count - 1);
    float x = i < j.count ? j.r.x + (float)i * pitch + pitch / 2 : j.r.x + j.r.w;
    float X = level_of(j.values[k]) * j.cap, Y = X * u;
    wick_color c = bar_color(j, k, i < j.count ? x : j.r.x + (float)k * pitch + pitch / 2);
    if (!j.st.connected) {
      if (i < j.count && (X > 0 || Y > 0)) wick_draw_rect(j.p, x - lw / 2, cy - X, lw, X + Y, &c);
    } else {
      if (i == 0) {
        pX = X;
        pY = Y;
        pc = c;
      }
      if (X > 0 || Y > 0 || pX > 0 || pY > 0) {
        const float xs[4] = {px, x, x, px}, ys[4] = {cy - pX, cy - X, cy + Y, cy + pY};
        const wick_color cs[4] = {pc, c, c, pc};
        wick_draw_triangle_shaded(j.p, xs, ys, cs);
      }
      px = x;
      pX = X;
      pY = Y;
      pc = c;
    }
  }
}

void draw_blob(const wave_job &j, wick_rect run, const float *values, int count, const wick_color &color, int first) {
  wick_blob_style bs;
  wick_blob_style_init(&bs);
  bs.color = color;
  bs.base_opacity = (color.a > 0 ? color.a : 1.0f) * (j.st.opacity_scale > 0 ? j.st.opacity_scale : 0.78f);
  bs.odd_scale = j.st.down_scale > 0 ? j.st.down_scale : 0.3333f;
  bs.height_cap = j.cap;
  bs.secondary_opacity = j.st.secondary_opacity;
  bs.wobble = j.st.wobble;
  bs.no_hit_region = true;
  wick_blob_strip s{};
  s.values = values;
  s.count = count;
  s.rect = run;
  s.time = j.still ? 0 : j.now;
  s.still = j.still;
  s.pluck_on = j.playhead_x >= 0;
  s.playhead_x = j.playhead_x;
  s.pluck_amount = j.springs ? 1.0f : 0.0f;
  s.index_offset = std::max(first, 0);
  // The pluck unit and hold edge come from the whole rect, not from run, so all runs of one wave
  // agree.
  s.pluck_unit = j.r.w / 240;
  s.hold = j.st.blob_hold;
  // The edge farther from the playhead: in a rect from 0 to 200, a playhead at 150 gives 0 and one
  // at 50 gives 200.
  s.hold_edge = j.playhead_x >= j.r.x + j.r.w / 2 ? j.r.x : j.r.x + j.r.w;
  wick_blob_draw(j.p, &s, &bs);
}

bool same_color(const wick_color &a, const wick_color &b) {
  return std::fabs(a.r - b.r) <= 0.001f && std::fabs(a.g - b.g) <= 0.001f && std::fabs(a.b - b.b) <= 0.001f &&
         std::fabs(a.a - b.a) <= 0.001f;
}

}  // namespace

void wick_wave_draw_colors(wick_painter *p, const wick_rect *r, const float *values, const wick_color *colors,
                           int count, const wick_color *color, float cap, const wick_wave_style *style,
                           float playhead_x, const wick_bar_springs *springs, double now, bool still) {
  if (!p || !r || !values || count <= 0 || !(r->w > 0) || !(r->h > 0)) return;
  static const wick_color white = {1, 1, 1, 1};
  wave_job j{p, *r, values, colors, count, color ? color : &white, cap, {}, playhead_x, springs, now, still};
  if (style) j.st = *style;
  else wick_wave_style_preset(WICK_WAVE_BARS, &j.st);
  if (j.st.from_bottom && j.st.kind != WICK_WAVE_BLOB) {
    // Doubling the height moves the centre line onto the original bottom edge, so the painters
    // need no separate case: y 10 and height 40 become height 80 with the centre at 50. The cap
    // stays within the original height.
    j.st.up_only = true;
    j.cap = std::min(j.cap, j.r.h);
    j.r.h *= 2;
  }
  j.cap = std::min(j.cap, j.r.h / 2);
  if (j.st.kind == WICK_WAVE_BLOB) {
    if (!colors) {
      draw_blob(j, j.r, values, count, *j.color, j.st.first_index);
      return;
    }
    float pitch = j.r.w / (float)count;
    for (int s = 0; s < count;) {
      // Each colour is compared with the run's first one, not its neighbour, so a slow gradient
      // still breaks into runs.
      int n = 1;
      while (s + n < count && same_color(colors[s + n], colors[s])) ++n;
      draw_blob(j, {j.r.x + (float)s * pitch, j.r.y, (float)n * pitch, j.r.h}, values + s, n, colors[s],
                j.st.first_index + s);
      s += n;
    }
    return;
  }
  if (j.st.kind == WICK_WAVE_FLAT) draw_flat(j);
  else draw_bars(j);
}

void wick_wave_draw(wick_painter *p, const wick_rect *r, const float *values, int count, const wick_color *color,
                    float cap, const wick_wave_style *style, float playhead_x, const wick_bar_springs *springs,
                    double now, bool still) {
  wick_wave_draw_colors(p, r, values, nullptr, count, color, cap, style, playhead_x, springs, now, still);
}
