/*
 * Paints the navigator strip from back to front: background, lanes, window thumb with its grips,
 * selection band and edges, playhead, border. Hover and drag state come from the range code, and
 * the same hover result picks the hit region and the highlighted part, so the two agree. Lanes
 * with a usable heat grid are drawn as coloured cells and the others as peak bars. Nothing is kept
 * between calls.
 */
#include "kit/files/wick_nav.h"

#include "kit/draw/wick_hit.h"

#include <algorithm>
#include <cmath>

static wick_color with_alpha(wick_color c, float a) {
  c.a = a;
  return c;
}

void wick_nav_style_default(wick_nav_style *s) {
  if (!s) return;
  *s = {{0.11f, 0.11f, 0.11f, 0.35f}, {0, 0, 0, 0.55f},          {0.92f, 0.92f, 0.92f, 0.10f},
        {0.18f, 0.78f, 0.72f, 0.75f}, {0.18f, 0.78f, 0.72f, 1},  {0.92f, 0.92f, 0.92f, 1},
        {0.92f, 0.92f, 0.92f, 1},     {0.16f, 0.47f, 0.98f, 1},  {0.84f, 0.65f, 0.18f, 1},
        {1, 1, 1, 1},                 false};
}

void wick_nav_draw_peaks(wick_painter *p, const wick_nav_lane *lane, float x, float width, float y, float height,
                         float px, bool from_bottom) {
  if (!lane || lane->count < 1 || !lane->values) return;
  // Width of one value in drawing units; the test below also turns away a NaN width.
  float b = width / (float)lane->count;
  if (!(b > 0)) return;
  wick_color c = with_alpha(lane->color, lane->color.a * 0.55f);
  // Maps a value to half a bar's height: 1 and above give 0.45 of the lane, so a full bar covers
  // 90% of it. NaN, infinite and negative values give 0.
  auto amp = [&](float v) { return (std::isfinite(v) && v > 0 ? std::min(1.0f, v) : 0.0f) * height * 0.45f; };
  auto bar = [&](float bx, float bw, float a, const wick_color &col) {
    if (from_bottom) wick_draw_rect(p, bx, y + 0.95f * height - 2 * a, bw, 2 * a, &col);
    else wick_draw_rect(p, bx, y + 0.5f * height - a, bw, 2 * a, &col);
  };
  // px is device pixels per unit, so this asks whether a value covers at least one pixel. Narrower
  // values are merged into pixel columns below.
  if (b * px >= 1) {
    for (int i = 0; i < lane->count; ++i) {
      float a = amp(lane->values[i]);
      if (a > 0.3f) bar(x + (float)i * b, std::max(0.6f, b), a, c);
    }
    return;
  }
  // One device pixel in drawing units. With width 100, 400 values and px 2, b is 0.25 and d is
  // 0.5, so values 0 and 1 share column 0, and 2 and 3 share column 1.
  float d = px > 0 ? 1 / px : 1.0f;
  int column = -1, j = 0;
  float top = 0, sum = 0;
  // Draws a finished column: its highest value at the base alpha, then the mean over it in a
  // stronger tone.
  auto finish = [&] {
    if (j < 1) return;
    bar(x + (float)column * d, d, top, c);
    // The mean bar grows more opaque with the number of values behind it: the factor is 0.55 for
    // two and about 0.80 for three.
    if (j >= 2) bar(x + (float)column * d, d, sum / (float)j, with_alpha(lane->color, lane->color.a * (1 - std::pow(0.45f, (float)(j - 1)))));
  };
  for (int i = 0; i < lane->count; ++i) {
    int col = (int)((float)i * b / d);
    if (col != column) {
      finish();
      column = col;
      j = 0;
      top = sum = 0;
    }
    float a = amp(lane->values[i]);
    // Values too small to see are left out of the count, so they do not pull the mean down.
    if (a > 0.3f) {
      ++j;
      top = std::max(top, a);
      sum += a;
    }
  }
  // The last column has no following one to trigger its drawing.
  finish();
}

void wick_nav_draw_heat(wick_painter *p, const wick_nav_lane *lane, const wick_nav_style *s, float x, float width,
                        float y, float height) {
  if (!lane || !lane->heat || lane->columns < 1 || lane->rows < 1 || !s) return;
  float cw = width / (float)lane->columns, ch = height / (float)lane->rows;
  for (int c = 0; c < lane->columns; ++c)
    for (int r = 0; r < lane->rows; ++r) {
      float v = lane->heat[(size_t)r * (size_t)lane->columns + (size_t)c];
      // Written as a negated test so that NaN cells are skipped along with the faint ones.
      if (!(v > 0.04f)) continue;
      float k = std::min(v, 1.0f);
      // Two ramps meet at 0.85: a value of 0.425 lies halfway from low to mid, and 0.925 halfway
      // from mid to high.
      const wick_color &a = k <= 0.85f ? s->heat_low : s->heat_mid, &b = k <= 0.85f ? s->heat_mid : s->heat_high;
      float t = k <= 0.85f ? k / 0.85f : (k - 0.85f) / 0.15f;
      // Alpha follows the value as well, so 0.5 is drawn at 0.6 and anything from 1 up is opaque.
      wick_color col = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, std::min(1.0f, 0.8f * v + 0.2f)};
      // The extra 0.4 of width overlaps the next column, which covers seams at fractional
      // positions.
      wick_draw_rect(p, x + (float)c * cw, y + height - (float)(r + 1) * ch, cw + 0.4f, std::max(0.5f, ch), &col);
    }
}

// A grip fills the lower half of the strip at one end of the thumb. Its width is at most a third
// of the thumb, so the two grips never meet: a thumb 9 wide gets grips of 3.
void wick_nav_draw_grip(wick_painter *p, const wick_rect *r, const wick_nav_style *s, float x, float tw, bool right_end,
                        bool dragged, bool hovered) {
  float gw = std::min(4.0f, tw / 3);
  if (right_end) x += tw - gw;
  float gh = r->h / 2, gy = r->y + r->h - gh;
  wick_color fill = with_alpha(s->window_outline, dragged || hovered ? 1.0f : s->window_outline.a);
  wick_draw_rect(p, x, gy, gw, gh, &fill);
  // The three grooves span 7 units around the grip's middle, so they are left out when the grip is
  // too small to hold them.
  if (gw >= 3 && gh >= 9) {
    const wick_color line = {0, 0, 0, 0.6f};
    for (int i = 0; i < 3; ++i) wick_draw_rect(p, x + 1, gy + gh / 2 - 3.5f + 3.0f * (float)i, gw - 2, 1, &line);
  }
  if (hovered && !dragged) {
    wick_color h = with_alpha(s->hover, 0.55f);
    wick_draw_rect_outline(p, x - 1, gy - 1, gw + 2, gh + 1, 1, &h);
  }
}

void wick_nav_draw(wick_painter *p, const wick_range_drag *drag, const wick_rect *r, const wick_nav *nav) {
  if (!p || !nav || !r || !(r->w > 2) || !(r->h > 2)) return;
  const wick_nav_style &s = nav->style;
  const wick_nav_view &v = nav->view;
  wick_hit_add(r, 2);
  int mode = drag ? drag->mode : 0;
  int hover = wick_range_hover(drag, r->w, r->h, &v);
  if (hover == WICK_RANGE_LEFT_GRIP || hover == WICK_RANGE_RIGHT_GRIP) {
    // During a grip drag the region reaches far past the strip, so it still applies when the
    // pointer leaves it.
    const wick_rect everywhere = {-100000, -100000, 200000, 200000};
    wick_hit_add(mode ? &everywhere : r, 5);
  } else if (hover == WICK_RANGE_BODY) {
    wick_hit_add(r, 9);
  }
  // The clip must be cleared again before returning; the border is drawn after that so its outline
  // is not cut.
  wick_draw_set_clip(p, r);
  wick_draw_rect(p, r->x, r->y, r->w, r->h, &s.background);
  if (nav->lanes && nav->lane_count > 0) {
    float lh = r->h / (float)nav->lane_count;
    for (int i = 0; i < nav->lane_count; ++i) {
      const wick_nav_lane &lane = nav->lanes[i];
      float st = std::clamp(lane.start, 0.0f, 1.0f), en = std::clamp(lane.end, 0.0f, 1.0f);
      // Lanes stack upwards from the bottom: with a height of 60 and three lanes, lane 0 starts at
      // 40. A very short lane still gets one unit of width.
      float lx = r->x + r->w * st, lw = std::max(1.0f, r->w * en - r->w * st), ly = r->y + r->h - (float)(i + 1) * lh;
      if (lane.heat && lane.columns >= 1 && lane.rows >= 1) wick_nav_draw_heat(p, &lane, &s, lx, lw, ly, lh);
      else wick_nav_draw_peaks(p, &lane, lx, lw, ly, lh, wick_draw_scale(p), s.from_bottom);
    }
  }
  float x0, x1;
  if (wick_nav_thumb(&v, r->w, &x0, &x1)) {
    float tw = x1 - x0;
    wick_color fill = with_alpha(s.window_fill, s.window_fill.a * (hover == WICK_RANGE_BODY ? 1.8f : 1.0f));
    wick_draw_rect(p, r->x + x0, r->y, tw, r->h, &fill);
    wick_color outline = with_alpha(s.window_outline, hover == WICK_RANGE_BODY ? 1.0f : s.window_outline.a);
    wick_draw_rect_outline(p, r->x + x0, r->y, tw, r->h, 1, &outline);
    wick_nav_draw_grip(p, r, &s, r->x + x0, tw, false, mode == WICK_RANGE_LEFT_GRIP, hover == WICK_RANGE_LEFT_GRIP);
    wick_nav_draw_grip(p, r, &s, r->x + x0, tw, true, mode == WICK_RANGE_RIGHT_GRIP, hover == WICK_RANGE_RIGHT_GRIP);
  }
  float in, out;
  wick_nav_selection(&v, &in, &out);
  float xin = r->x + r->w * in, xout = r->x + r->w * out;
  if (v.has_selection && xout > xin) {
    wick_color band = with_alpha(s.selection, 0.1f);
    wick_draw_rect(p, xin, r->y, xout - xin, r->h, &band);
  }
  // Both edges are drawn even without a selection, only fainter. The loop relies on IN and OUT
  // being neighbours in wick_range_mode.
  for (int edge = WICK_RANGE_IN; edge <= WICK_RANGE_OUT; ++edge) {
    float x = edge == WICK_RANGE_IN ? xin : xout;
    float line_a = v.has_selection ? 0.95f : 0.45f, flag_a = v.has_selection ? 0.95f : 0.5f;
    if (hover == edge) {
      line_a = 0.95f;
      flag_a = 1;
    }
    wick_color line = with_alpha(s.selection, line_a), flag = with_alpha(s.selection, flag_a);
    wick_draw_line(p, x, r->y, x, r->y + r->h, 1.5f, &line);
    // Each flag points into the selection: the in flag starts at its line and the out flag ends at
    // its line.
    float fx = edge == WICK_RANGE_IN ? xin : xout - 7;
    wick_draw_rect(p, fx, r->y, 7, 7, &flag);
    if (hover == edge && mode != edge) {
      wick_color h = with_alpha(s.hover, 0.55f);
      wick_draw_rect_outline(p, fx - 1, r->y, 9, 8, 1, &h);
    }
  }
  // A playhead past the end is held at the right edge.
  if (v.playhead >= 0) {
    float x = r->x + r->w * std::min(1.0f, v.playhead);
    wick_draw_line(p, x, r->y, x, r->y + r->h, 1.5f, &s.playhead);
  }
  wick_draw_set_clip(p, nullptr);
  wick_draw_rect_outline(p, r->x, r->y, r->w, r->h, 1, &s.border);
}
