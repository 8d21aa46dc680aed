#include "kit/files/wick_wave.h"

#include "kit/draw/wick_draw_internal.h"
#include "canvas_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const wick_color RED = {1, 0, 0, 1};

struct wave_canvas : soft_canvas {
  wave_canvas() : soft_canvas(100, 40) {}
  // Vertices queued by one draw (counted before the batch is flushed), then the picture's hash.
  int draw(const std::vector<float> &v, const wick_wave_style *st, wick_rect r = {0, 0, 100, 40}, float cap = 20,
           const wick_color *colors = nullptr, float playhead = -1) {
    clear(0, 0, 0);
    wick_draw_begin(painter, 0, 0, 1);
    int before = painter->vertex_count;
    wick_wave_draw_colors(painter, &r, v.data(), colors, (int)v.size(), &RED, cap, st, playhead, nullptr, 0, true);
    int n = painter->vertex_count - before;
    wick_draw_end(painter);
    return n;
  }
  uint64_t hash() { return canvas_hash(*this); }
  int lit_above(int cy) {
    int n = 0;
    for (int y = 0; y < cy; ++y) n += lit_count_row(y, 8);
    return n;
  }
  int lit_below(int cy) {
    int n = 0;
    for (int y = cy + 1; y < surface->h; ++y) n += lit_count_row(y, 8);
    return n;
  }
};

wick_wave_style preset(int kind) {
  wick_wave_style s;
  wick_wave_style_preset(kind, &s);
  return s;
}

}  // namespace

TEST(wick_wave, levels_that_are_not_numbers_or_out_of_range_are_clamped) {
  for (int kind : {WICK_WAVE_BARS, WICK_WAVE_BLOB, WICK_WAVE_FLAT}) {
    wave_canvas c;
    wick_wave_style st = preset(kind);
    c.draw({NAN, INFINITY, -3, 7}, &st);
    uint64_t odd = c.hash();
    c.draw({0, 0, 0, 1}, &st);  // not finite reads as 0
    EXPECT_EQ(odd, c.hash()) << kind;
  }
}

TEST(wick_wave, bars_draw_every_triangle_even_at_zero_and_flat_draws_nothing_there) {
  wave_canvas c;
  wick_wave_style bars = preset(WICK_WAVE_BARS), flat = preset(WICK_WAVE_FLAT);
  int one = c.draw({0.05f}, &bars);
  EXPECT_GT(one, 0);
  EXPECT_EQ(c.draw({0.05f, 0.05f, 0.05f, 0.05f}, &bars), 4 * one);
  EXPECT_EQ(c.draw({0, 0, 0, 0}, &flat), 0);
  EXPECT_GT(c.draw({0, 0.5f, 0, 0}, &flat), 0);
  EXPECT_EQ(c.draw({}, &bars), 0);
  EXPECT_EQ(c.draw({1}, &bars, {0, 0, 0, 40}), 0);
}

TEST(wick_wave, bars_alternate_from_the_first_index_unless_up_only) {
  wave_canvas c;
  wick_wave_style st = preset(WICK_WAVE_BARS);
  // The base lies on the centre line (rows 19 and 20 take its edge); the spike goes one way.
  c.draw({1}, &st);
  EXPECT_GT(c.lit_above(18), 0);
  EXPECT_EQ(c.lit_below(21), 0);
  st.first_index = 1;
  c.draw({1}, &st);
  EXPECT_EQ(c.lit_above(18), 0);
  EXPECT_GT(c.lit_below(21), 0);
  st.up_only = true;
  c.draw({1}, &st);
  EXPECT_EQ(c.lit_below(21), 0);
}

TEST(wick_wave, from_bottom_stands_on_the_bottom_edge_within_the_rect) {
  wave_canvas c;
  wick_wave_style st = preset(WICK_WAVE_FLAT);
  st.from_bottom = true;
  st.line_width = 4;
  c.draw({1, 1}, &st, {0, 10, 100, 20}, 100);
  EXPECT_EQ(c.lit_count_col(25, 8), 20);  // rows 10..29: the whole rect's height, nothing below
  EXPECT_GT(c.red(25, 29), 8);
  EXPECT_GT(c.red(25, 10), 8);
  EXPECT_EQ(c.red(25, 9), 0);
  EXPECT_EQ(c.red(25, 30), 0);
}

TEST(wick_wave, connected_shapes_span_the_rect_and_cross_at_the_interpolated_point) {
  wave_canvas c;
  wick_wave_style flat = preset(WICK_WAVE_FLAT);
  flat.connected = true;
  c.draw({0.5f, 1, 0.5f, 1}, &flat);
  EXPECT_GT(c.red(0, 20), 8);
  // The software renderer leaves the column on the right edge itself to the neighbour; 98 is the last.
  EXPECT_GT(c.red(98, 20), 8);
  EXPECT_GT(c.lit_count_col(98, 8), 30);  // the last bar's height up to the right edge
  wick_wave_style bars = preset(WICK_WAVE_BARS);
  bars.connected = true;
  c.draw({1, 1}, &bars);  // up at x 25, down at x 75: crossing at 50
  EXPECT_EQ(c.red(5, 20), 0);   // before the first centre
  EXPECT_EQ(c.red(95, 20), 0);  // after the last
  EXPECT_GT(c.red(30, 5), 8);
  EXPECT_EQ(c.red(30, 35), 0);
  EXPECT_GT(c.red(70, 35), 8);
  EXPECT_EQ(c.red(70, 5), 0);
}

TEST(wick_wave, blob_colour_runs_merge_within_a_thousandth) {
  wave_canvas c;
  wick_wave_style st = preset(WICK_WAVE_BLOB);
  st.secondary_opacity = 1;
  std::vector<float> v(6, 0.9f);
  auto colors = [](float second) {
    std::vector<wick_color> cs(6, wick_color{0.2f, 0.6f, 1.0f, 1});
    cs[1] = {0.2f + second, 0.6f + second, 1.0f - second, 1};
    for (int i = 3; i < 6; ++i) cs[i] = {1, 0.5f, 0, 1};
    return cs;
  };
  c.draw(v, &st, {0, 0, 100, 40}, 20, colors(0).data());
  uint64_t same = c.hash();
  c.draw(v, &st, {0, 0, 100, 40}, 20, colors(0.0005f).data());
  EXPECT_EQ(c.hash(), same);
  c.draw(v, &st, {0, 0, 100, 40}, 20, colors(0.02f).data());
  EXPECT_NE(c.hash(), same);
}

TEST(wick_wave, glow_lays_white_over_the_colour) {
  wick_color base = {0.2f, 0.4f, 0.6f, 1};
  wick_color g = wick_wave_glow_color(&base, 0.5f, 0);
  EXPECT_FLOAT_EQ(g.a, 0.5f);
  EXPECT_FLOAT_EQ(g.r, 0.2f);
  g = wick_wave_glow_color(&base, 0.5f, 1);  // white of 0.5 over colour of 0.5
  EXPECT_FLOAT_EQ(g.a, 0.75f);
  EXPECT_FLOAT_EQ(g.r, (0.2f * 0.5f * 0.5f + 0.5f) / 0.75f);
  // The playhead lights a bar under it and none 80 units away.
  wave_canvas c;
  wick_wave_style st = preset(WICK_WAVE_BARS);
  st.up_only = true;
  c.draw({0.5f}, &st, {0, 0, 100, 40}, 20, nullptr, 50);
  int lit = c.at(50, 15) & 0xff;  // blue only comes from the white
  c.draw({0.5f}, &st, {0, 0, 100, 40}, 20, nullptr, 130);
  EXPECT_GT(lit, 0);
  EXPECT_EQ(c.at(50, 15) & 0xff, 0u);
}

TEST(wick_bar_springs, counts_are_clamped_and_the_first_step_is_a_24th) {
  wick_bar_springs s;
  wick_bar_springs_init(&s, 0, 3, 0.8f);
  EXPECT_EQ(s.count, 1);
  wick_bar_springs_init(&s, 300, 3, 0.8f);
  EXPECT_EQ(s.count, 240);
  for (int i = 0; i < 240; ++i) {
    EXPECT_GE(s.jitter[i], 0.82f);
    EXPECT_LE(s.jitter[i], 1.18f);
  }
  wick_bar_springs a, b;
  wick_bar_springs_init(&a, 80, 3, 0.8f);
  wick_bar_springs_init(&b, 80, 3, 0.8f);
  wick_bar_springs_step(&a, 0.5f, nullptr, 5.0);
  wick_bar_springs_step(&b, 0.5f, nullptr, 5000.0);
  EXPECT_EQ(std::memcmp(a.published, b.published, sizeof a.published), 0);
  EXPECT_GT(a.published[39].position, 0);  // pulled toward the playhead one bar on
  EXPECT_TRUE(a.engaged[40]);
  EXPECT_FALSE(a.engaged[10]);
}

TEST(wick_bar_springs, a_jump_or_no_playhead_lets_every_bar_go_and_they_settle) {
  wick_bar_springs s;
  wick_bar_springs_init(&s, 80, 3, 0.8f);
  double t = 0;
  for (int i = 0; i < 24; ++i) wick_bar_springs_step(&s, 0.1f + i * 0.002f, nullptr, t += 1.0 / 24);
  int engaged = 0;
  for (bool e : s.engaged) engaged += e;
  EXPECT_GT(engaged, 0);
  wick_bar_springs_step(&s, 0.9f, nullptr, t += 1.0 / 24);  // 64 bars on: more than a quarter
  for (bool e : s.engaged) EXPECT_FALSE(e);
  float glow = 0;
  for (int i = 0; i < 80; ++i) glow += s.published[i].glow;
  EXPECT_GT(glow, 0);
  for (int i = 0; i < 24 * 20; ++i) wick_bar_springs_step(&s, NAN, nullptr, t += 1.0 / 24);
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(s.published[i].glow, 0) << i;
    EXPECT_LT(std::fabs(s.published[i].position), 0.01f) << i;
  }
  // A stalled frame is one clamped step, not an explosion.
  wick_bar_springs_step(&s, 0.5f, nullptr, t += 100);
  EXPECT_LT(std::fabs(s.published[40].position), 2.0f);
}
