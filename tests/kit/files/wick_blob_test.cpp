/*
 * Checks the blob strip at three levels: the plain motion and size functions at fixed inputs, the
 * outline points of one blade, and whole strips drawn on a software canvas. The drawing tests
 * build a strip over a vector of levels, set its fields and a style, and draw it between
 * wick_draw_begin and wick_draw_end. They judge the result either by the vertices the draw call
 * added or by a hash of the finished pixels. A strip marked still has to give one picture at
 * different times, while a moving one has to change.
 */
#include "kit/files/wick_blob.h"

#include "kit/draw/wick_draw_internal.h"
#include "canvas_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The strip keeps a pointer into v, so the vector must outlive it and must not grow meanwhile.
// Fields not set here are zero: still is false and time is 0.
wick_blob_strip strip_of(const std::vector<float> &v, wick_rect r) {
  wick_blob_strip s{};
  s.values = v.data();
  s.count = (int)v.size();
  s.rect = r;
  return s;
}

// Bands queued, counted by the painter's geometry before anything is flushed.
int vertices_for(soft_canvas &c, const wick_blob_strip &s, const wick_blob_style *style) {
  // Both counts are read within one begin and end pair, so their difference is just what
  // wick_blob_draw added.
  wick_draw_begin(c.painter, 0, 0, 1);
  int before = c.painter->vertex_count;
  wick_blob_draw(c.painter, &s, style);
  int after = c.painter->vertex_count;
  wick_draw_end(c.painter);
  return after - before;
}

}  // namespace

TEST(wick_blob, motion_functions_at_their_worked_points) {
  // The -9 start values show that the outputs are written even when the result is zero.
  float d = -9, g = -9;
  wick_pluck(-1.5f, 0.5f, &d, &g);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(g, 0);
  wick_pluck(0, 0, &d, &g);
  EXPECT_FLOAT_EQ(d, 0);
  EXPECT_FLOAT_EQ(g, 1.2f);
  wick_pluck(1.2f, 0, &d, &g);
  EXPECT_FLOAT_EQ(d, 1.2f);
  EXPECT_FLOAT_EQ(g, 1.2f);
  // If either output were NaN, the sum would be NaN and would not equal 0.
  wick_pluck(NAN, 1, &d, &g);
  EXPECT_EQ(d + g, 0);
  wick_pluck(200, 1, &d, &g);  // long after release the spring has died out
  EXPECT_EQ(d, 0);
  for (double x : {-3.0, 0.0, 1.0, 7.0, 12345.0}) EXPECT_FLOAT_EQ(wick_wobble(x), 0) << x;
  EXPECT_EQ(wick_wobble(INFINITY), 0);
  EXPECT_LT(std::fabs(wick_wobble(0.2113)), 0.0963);
  // The three points fit (1 - x / 4) cubed, held between 0 and 1: at 2 that is 0.5 cubed, 0.125.
  EXPECT_DOUBLE_EQ(wick_sweep_flash(2), 0.125);
  EXPECT_EQ(wick_sweep_flash(-1), 1);
  EXPECT_EQ(wick_sweep_flash(4), 0);
  EXPECT_DOUBLE_EQ(wick_zoom_fade(1.95), 0.5);
  EXPECT_EQ(wick_zoom_fade(NAN), 0);
  EXPECT_EQ(wick_zoom_fade(9), 1);
  EXPECT_EQ(wick_settle(0), 0);
  EXPECT_EQ(wick_settle(0.6), 1);
  EXPECT_GT(wick_settle(0.15), 1.05);  // the overshoot
  EXPECT_EQ(wick_pluck_hold(-1, 1), 0);
  EXPECT_FLOAT_EQ(wick_pluck_hold(3, 0.5f), 3);
  EXPECT_FLOAT_EQ(wick_pluck_hold(1000, 0.5f), 5);  // stays bent by the zone
  // The four results fit one segment for each 4 pixels, rounded up and capped at 10: 11 gives 3,
  // and 11 at scale 4 is 44, so 11 cut to 10.
  EXPECT_EQ(wick_blade_segments(0, 40, 1), 10);
  EXPECT_EQ(wick_blade_segments(0, 11, 1), 3);
  EXPECT_EQ(wick_blade_segments(0, 161, 1), 10);
  EXPECT_EQ(wick_blade_segments(0, 11, 4), 11 > 10 ? 10 : 11);
  EXPECT_FLOAT_EQ(wick_blade_half_width(10, 100, false), 19);
  EXPECT_FLOAT_EQ(wick_blade_half_width(0.5, 10, true), 6);
}

TEST(wick_blob, blade_outline_runs_from_the_base_to_one_shared_tip) {
  wick_blade b{50, 20, 4, 10, true, 2, 1, 0};
  // Ten segments need eleven points a side, from index 0 at the base to index 10 at the tip.
  float lx[11], ly[11], rx[11], ry[11];
  wick_blade_outline(&b, 10, lx, ly, rx, ry);
  EXPECT_FLOAT_EQ(lx[0], 46);
  EXPECT_FLOAT_EQ(rx[0], 54);
  EXPECT_FLOAT_EQ(ly[0], 20);
  EXPECT_FLOAT_EQ(lx[10], 52);
  EXPECT_FLOAT_EQ(rx[10], 52);
  EXPECT_FLOAT_EQ(ly[10], 9);  // up: height plus the tip stretch above the base
  // Pointing down, the same lengths are added to the base instead: 20 + 10 + 1 = 31.
  b.up = false;
  wick_blade_outline(&b, 10, lx, ly, rx, ry);
  EXPECT_FLOAT_EQ(ry[10], 31);
}

TEST(wick_blob, primaries_only_until_the_secondary_opacity_shows) {
  soft_canvas c(120, 40);
  std::vector<float> v(5, 0.8f);
  wick_blob_strip s = strip_of(v, {0, 0, 120, 40});
  s.still = true;
  wick_blob_style style;
  wick_blob_style_init(&style);
  style.no_hit_region = true;
  int primaries = vertices_for(c, s, &style);
  style.secondary_opacity = 0.01f;
  EXPECT_EQ(vertices_for(c, s, &style), primaries);
  style.secondary_opacity = 0.5f;
  int all = vertices_for(c, s, &style);
  // Two empty draws would also satisfy the ratio below, so the primaries must have produced
  // something first.
  EXPECT_GT(primaries, 0);
  // Blades 0 and 3 are primaries; 1, 2 and 4 join them: each blade is one band of equal size here.
  EXPECT_EQ(all * 2, primaries * 5);
  // Nothing for no values, no count or NaN levels only.
  s.count = 0;
  EXPECT_EQ(vertices_for(c, s, &style), 0);
  std::vector<float> bad = {NAN, -1, -INFINITY};
  wick_blob_strip sb = strip_of(bad, {0, 0, 120, 40});
  EXPECT_EQ(vertices_for(c, sb, &style), 0);
}

TEST(wick_blob, a_still_strip_is_one_picture_whatever_the_time_and_matches_its_golden_hash) {
  std::vector<float> v;
  for (int i = 0; i < 24; ++i) v.push_back(0.5f + 0.5f * (float)std::sin(i * 0.7));
  wick_blob_style style;
  wick_blob_style_init(&style);
  style.no_hit_region = true;
  style.secondary_opacity = 1;
  style.color = {1.0f, 0.4f, 0.2f, 1};
  uint64_t hashes[3];
  double times[3] = {0, 12.5, 777};
  for (int k = 0; k < 3; ++k) {
    soft_canvas c(160, 60);
    wick_blob_strip s = strip_of(v, {0, 0, 160, 60});
    s.still = true;
    s.time = times[k];
    s.pluck_on = true;
    s.playhead_x = 70;
    s.pluck_amount = 1;
    wick_draw_begin(c.painter, 0, 0, 1);
    wick_blob_draw(c.painter, &s, &style);
    wick_draw_end(c.painter);
    // The hash is taken after wick_draw_end, when the strip's drawing has been handed to the
    // renderer; canvas_hash then flushes that renderer before reading pixels.
    hashes[k] = canvas_hash(c);
    if (k == 0) {
      EXPECT_GT(c.total_red(), 0);
      if (const char *out = getenv("WICK_BLOB_PICTURE")) SDL_SaveBMP(c.surface, out);
    }
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_EQ(hashes[0], hashes[2]);
  // The golden picture of this strip on the software renderer.
  EXPECT_EQ(hashes[0], 0xafa9b7580ba971c0ull);
  // Moving, the wobble changes the picture with the time.
  soft_canvas a(160, 60), b(160, 60);
  // This strip leaves still and the pluck off, so time is the one input that differs between the
  // two canvases.
  wick_blob_strip s = strip_of(v, {0, 0, 160, 60});
  s.time = 1;
  wick_draw_begin(a.painter, 0, 0, 1);
  wick_blob_draw(a.painter, &s, &style);
  wick_draw_end(a.painter);
  s.time = 1.4;
  wick_draw_begin(b.painter, 0, 0, 1);
  wick_blob_draw(b.painter, &s, &style);
  wick_draw_end(b.painter);
  EXPECT_NE(canvas_hash(a), canvas_hash(b));
}
