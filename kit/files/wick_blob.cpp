/*
 * Turns a row of levels into blades, each worked out on its own in one pass: pick the bar, place
 * it, find its height, lean and opacity, then outline it and draw one band. The level shapes all
 * three, while sweep and pluck also add glow. Style and strip values that ask for a default are
 * resolved before the loop.
 */
#include "kit/files/wick_blob.h"

#include "kit/draw/wick_hit.h"

#include <algorithm>
#include <cmath>

wick_blob_style *wick_blob_style_init(wick_blob_style *s) {
  if (!s) return s;
  *s = wick_blob_style{};
  s->color = {1, 1, 1, 1};
  s->base_opacity = 0.68f;
  s->bars_per_blade = 1;
  s->wobble = 1.0f;
  return s;
}

static float level_of(float v) {
  if (!std::isfinite(v) || v < 0) return 0;
  return v > 1 ? 1 : v;
}

static float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

void wick_blob_draw(wick_painter *p, const wick_blob_strip *st, const wick_blob_style *style) {
  if (!p || !st || !st->values || st->count <= 0) return;
  wick_blob_style defaults;
  const wick_blob_style &s = style ? *style : *wick_blob_style_init(&defaults);
  const wick_rect &r = st->rect;
  if (!s.no_hit_region) wick_hit_add_tinted(&r, 1, &s.color);
  if (!(r.w > 0) || !(r.h > 0)) return;

  float cy = r.y + r.h / 2;
  float cap = s.height_cap > 0 ? s.height_cap : 0.44f * r.h;
  float scale = wick_draw_scale(p);
  if (!(scale > 0)) scale = 1;
  int per = std::max(1, s.bars_per_blade) + (s.thirds ? 1 : 0);
  // Rounds up so that leftover bars still get a blade: 7 bars at 2 per blade make 4.
  int blades = std::max(1, (st->count - 1 + per) / per);
  double pitch = (double)r.w / blades;
  float half_w = wick_blade_half_width(pitch, cap, s.thirds);
  float odd = s.odd_scale > 0 ? std::min(1.0f, s.odd_scale) : (s.thirds ? 1.0f / 3.0f : 1.0f);
  float secondary = clamp01(s.secondary_opacity);
  bool draw_secondary = secondary > 0.01f;
  float amount = clamp01(st->pluck_amount);
  bool pluck = st->pluck_on && std::isfinite(st->playhead_x) && amount > 0;
  float unit = st->pluck_unit > 0 ? st->pluck_unit : r.w / 240;
  bool hold = st->hold > 0 && std::isfinite(st->hold_edge);
  float wobble_amp = st->still ? 0.0f : std::max(s.wobble, 0.0f);
  double phase = (st->still || !std::isfinite(st->time)) ? 0.0 : std::fmod(st->time, 100000.0);
  double sweep_len = st->sweep_length > 0 ? st->sweep_length : 24.0;
  float base = s.base_opacity > 0 ? s.base_opacity : 0.68f;
  int offset = std::max(st->index_offset, 0);

  for (int b = 0; b < blades; ++b) {
    int i = b * per;
    if (i >= st->count) break;
    // Rank and direction come from the offset index, so a blade can keep them when the same bar
    // moves to another place in the strip.
    int j = offset + i, n = j / per;
    bool primary = n % 3 == 0, up = n % 2 == 0;
    if (!primary && !draw_secondary) continue;
    float x = (float)(b * pitch + pitch / 2 + r.x);
    float l = level_of(st->values[i]);

    double settle = 1, flash = 0;
    if (st->sweep_on) {
      // How far the front has gone past this bar, in sweep lengths: front 30, bar 18 and length 24
      // give 0.5. Bars not yet reached are not drawn.
      double q = (st->sweep_reversed ? i - st->sweep_front : st->sweep_front - i) / sweep_len;
      if (!(q > 0)) continue;
      flash = wick_sweep_flash(q);
      settle = st->still ? 1.0 : wick_settle(q);
      if (settle < 0.02) continue;
    }

    float push = 0, pluck_glow = 0;
    if (pluck) {
      float sign = st->pluck_sign < 0 ? -1.0f : 1.0f;
      float dist = (st->playhead_x - x) * sign / unit, disp = 0;
      wick_pluck(dist, l, &disp, &pluck_glow);
      if (hold) disp = wick_pluck_hold(dist, l);
      pluck_glow *= amount;
      push = st->still ? 0.0f : sign * disp * amount;
    }

    float hb = l * cap * (primary ? 1.0f : 0.42f) * (float)settle;
    if (n % 2) hb *= odd;
    // Louder blades bend less: without hold the factor falls from 0.7 at level 0 to 0.05 at level
    // 1.
    float stiff = hold ? 1.0f : std::max(0.05f, 0.7f * std::pow(1 - l, 1.3f));
    float sideways = push * unit * stiff;
    double ph = j * 0.14 + phase * 0.6;
    float a = l * 7 * wobble_amp;
    wick_blade blade{x, cy, half_w, hb, up, 0, wick_wobble(ph + 50) * a * 0.05f, wick_wobble(ph + 100) * a * 0.5f};
    blade.lean = (float)(std::sin(j * 13.37 + 7) * 0.15) * half_w + sideways + a * wick_wobble(ph);
    if (hb <= 0 && blade.tip_stretch == 0) continue;

    float ow = base + (0.85f - base) * (float)flash;
    // A pluck glow of 0.4 already lifts a blade fully out of the dimming, since 2.5 x 0.4 is 1.
    if (s.dim > 0 && s.dim < 1) ow *= s.dim + (1 - s.dim) * clamp01(std::max((float)flash, 2.5f * pluck_glow));
    float ga = clamp01((0.72f * l + 0.28f) * ow * (primary ? 1.0f : secondary));
    float gl = std::min(0.35f * (float)flash + 0.55f * pluck_glow, 0.9f);
    float wg = gl > 0.001f ? clamp01(gl * ga) : 0.0f;
    // The colour and a white glow over it are merged into one layer: ga 0.5 and wg 0.2 give 0.6,
    // and the mixed colour is later divided by that total. The test below drops what is under half
    // an 8-bit step, which also keeps the divisor above 0.
    float total = 1 - (1 - ga) * (1 - wg);
    if (total * 255 < 0.5f) continue;

    int segs = wick_blade_segments(blade.lean, hb, scale);
    // An outline has one point more than it has segments, so segs must not exceed
    // wick_blade_max_segments.
    float lx[wick_blade_max_segments + 1], ly[wick_blade_max_segments + 1];
    float rx[wick_blade_max_segments + 1], ry[wick_blade_max_segments + 1];
    wick_blade_outline(&blade, segs, lx, ly, rx, ry);
    wick_color c = {((1 - wg) * ga * s.color.r + wg) / total, ((1 - wg) * ga * s.color.g + wg) / total,
                    ((1 - wg) * ga * s.color.b + wg) / total, total};
    wick_draw_band(p, lx, ly, rx, ry, segs + 1, &c);
  }
}
