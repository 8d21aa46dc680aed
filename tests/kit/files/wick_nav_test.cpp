#include "kit/files/wick_nav.h"

#include "kit/draw/wick_draw_internal.h"
#include "tests/kit/draw/soft_canvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

wick_nav_view example_view(void) {
  wick_nav_view v{};
  v.window_start = 0.4f;
  v.window_end = 0.6f;
  v.has_selection = true;
  v.sel_in = 0.39f;
  v.sel_out = 0.8f;
  v.playhead = -1;
  return v;
}

}  // namespace

TEST(wick_nav, thumbs_and_hits_of_the_worked_example) {
  wick_nav_view v = example_view();
  float x0, x1;
  ASSERT_TRUE(wick_nav_thumb(&v, 300, &x0, &x1));
  EXPECT_FLOAT_EQ(x0, 120);
  EXPECT_FLOAT_EQ(x1, 180);
  struct row {
    float x, y;
    bool secondary, movable;
    int mode;
  } rows[] = {
      {117, 15, false, false, WICK_RANGE_LEFT_GRIP},  // lower half: the grip
      {117, 5, false, false, WICK_RANGE_IN},          // upper half: the in edge it lies on
      {183, 15, false, false, WICK_RANGE_RIGHT_GRIP},
      {240, 5, false, false, WICK_RANGE_OUT},
      {150, 5, false, false, WICK_RANGE_SCRUB},       // the body without the movable flag scrubs
      {150, 5, false, true, WICK_RANGE_BODY},
      {20, 5, false, true, WICK_RANGE_SCRUB},
      {20, 5, true, false, WICK_RANGE_BODY},          // a secondary press anywhere moves the window
      {-1, 5, false, false, WICK_RANGE_NONE},
      {300, 5, false, false, WICK_RANGE_NONE},
  };
  for (const row &r : rows) {
    v.window_movable = r.movable;
    EXPECT_EQ(wick_range_hit(r.x, r.y, 300, 20, &v, r.secondary), r.mode) << r.x << "," << r.y;
  }
  EXPECT_EQ(wick_range_hit(5, 5, 300, 20, nullptr, false), WICK_RANGE_NONE);
  // A thin window is 2 units wide about its middle.
  v.window_start = 0.5f;
  v.window_end = 0.501f;
  ASSERT_TRUE(wick_nav_thumb(&v, 300, &x0, &x1));
  EXPECT_FLOAT_EQ(x1 - x0, 2);
  EXPECT_NEAR(x0, 149.15f, 0.01f);
  v.window_end = 0.5f;
  EXPECT_FALSE(wick_nav_thumb(&v, 300, &x0, &x1));
}

TEST(wick_nav, grips_and_body_stay_inside_and_keep_the_smallest_window) {
  wick_nav_view v = example_view();
  v.window_movable = true;
  v.min_span = 0.1f;
  wick_range_drag d{};
  wick_range_event e;
  ASSERT_TRUE(wick_range_step(&d, WICK_RANGE_PRESS, 121, 15, 300, 20, &v, &e));
  EXPECT_EQ(d.mode, WICK_RANGE_LEFT_GRIP);
  EXPECT_EQ(e.kind, WICK_EV_NONE);
  wick_range_step(&d, WICK_RANGE_MOVE, 299, 15, 300, 20, &v, &e);
  EXPECT_EQ(e.kind, WICK_EV_SET_WINDOW);
  EXPECT_FLOAT_EQ(e.start, 0.5f);  // anchor 0.6 - max(12 / 300, 0.1)
  EXPECT_FLOAT_EQ(e.end, 0.6f);
  wick_range_step(&d, WICK_RANGE_RELEASE, 299, 15, 300, 20, &v, &e);
  EXPECT_EQ(e.kind, WICK_EV_DONE);
  EXPECT_TRUE(e.final);
  // The body dragged far left stops at 0 with its width.
  ASSERT_TRUE(wick_range_step(&d, WICK_RANGE_PRESS, 150, 5, 300, 20, &v, &e));
  EXPECT_EQ(d.mode, WICK_RANGE_BODY);
  wick_range_step(&d, WICK_RANGE_MOVE, -200, 5, 300, 20, &v, &e);
  EXPECT_EQ(e.kind, WICK_EV_MOVE_WINDOW);
  EXPECT_FLOAT_EQ(e.start, 0);
  EXPECT_NEAR(e.end, 0.2f, 1e-6);
  wick_range_step(&d, WICK_RANGE_RELEASE, -200, 5, 300, 20, &v, &e);
}

TEST(wick_nav, secondary_presses_centre_or_grab_and_the_other_release_is_swallowed) {
  wick_nav_view v = example_view();
  wick_range_drag d{};
  wick_range_event e;
  ASSERT_TRUE(wick_range_step(&d, WICK_RANGE_PRESS2, 30, 5, 300, 20, &v, &e));
  EXPECT_EQ(e.kind, WICK_EV_MOVE_WINDOW);  // off the thumb: centred on the pointer at once
  EXPECT_NEAR(e.start, 0.0f, 1e-6);
  EXPECT_NEAR(e.end, 0.2f, 1e-6);
  EXPECT_TRUE(wick_range_step(&d, WICK_RANGE_RELEASE, 30, 5, 300, 20, &v, &e));  // the primary release: no change
  EXPECT_EQ(e.kind, WICK_EV_NONE);
  EXPECT_EQ(d.mode, WICK_RANGE_BODY);
  EXPECT_TRUE(wick_range_step(&d, WICK_RANGE_PRESS, 30, 5, 300, 20, &v, &e));  // a second press too
  EXPECT_EQ(d.mode, WICK_RANGE_BODY);
  wick_range_step(&d, WICK_RANGE_RELEASE2, 30, 5, 300, 20, &v, &e);
  EXPECT_EQ(e.kind, WICK_EV_DONE);
  EXPECT_EQ(d.mode, 0);
  // On the thumb it drags from where it was grabbed.
  ASSERT_TRUE(wick_range_step(&d, WICK_RANGE_PRESS2, 150, 5, 300, 20, &v, &e));
  EXPECT_EQ(e.kind, WICK_EV_NONE);
  wick_range_step(&d, WICK_RANGE_MOVE, 180, 5, 300, 20, &v, &e);
  EXPECT_NEAR(e.start, 0.5f, 1e-6);
  EXPECT_NEAR(e.end, 0.7f, 1e-6);
  // No view: presses miss.
  wick_range_drag idle{};
  EXPECT_FALSE(wick_range_step(&idle, WICK_RANGE_PRESS, 30, 5, 300, 20, nullptr, &e));
}

TEST(wick_nav, scrubs_snap_within_eight_units_and_edges_create_a_selection) {
  const float points[] = {0.2f, 0.25f};
  wick_range_drag d{};
  d.snap_points = points;
  d.snap_count = 2;
  wick_nav_view v{};
  v.playhead = -1;
  wick_range_event e;
  ASSERT_TRUE(wick_range_step(&d, WICK_RANGE_PRESS, 50, 5, 100, 20, &v, &e));
  EXPECT_EQ(d.mode, WICK_RANGE_SCRUB);
  wick_range_step(&d, WICK_RANGE_MOVE, 23, 5, 100, 20, &v, &e);
  EXPECT_FLOAT_EQ(e.value, 0.25f);
  wick_range_step(&d, WICK_RANGE_MOVE, 50, 5, 100, 20, &v, &e);
  EXPECT_FLOAT_EQ(e.value, 0.5f);
  d.snapping_off = true;
  wick_range_step(&d, WICK_RANGE_RELEASE, 23, 5, 100, 20, &v, &e);
  EXPECT_EQ(e.kind, WICK_EV_SEEK);
  EXPECT_FLOAT_EQ(e.value, 0.23f);
  EXPECT_TRUE(e.final);
  EXPECT_FLOAT_EQ(wick_snap_nearest(points, 2, 0.225f, 100, 8), 0.2f);  // equally near: the first
  // Without a selection the edges sit at the ends; dragging one creates it.
  ASSERT_TRUE(wick_range_step(&d, WICK_RANGE_PRESS, 95, 5, 100, 20, &v, &e));
  EXPECT_EQ(e.kind, WICK_EV_SET_OUT);
  EXPECT_TRUE(e.created);
}

TEST(wick_nav, a_dense_peaks_lane_gathers_values_per_device_pixel) {
  soft_canvas c(320, 40);
  std::vector<float> values(1024, 1.0f);
  wick_nav_lane lane{};
  lane.end = 1;
  lane.color = {1, 0, 0, 1};
  lane.values = values.data();
  lane.count = (int)values.size();
  wick_draw_begin(c.painter, 0, 0, 1);
  int before = c.painter->vertex_count;
  wick_draw_rect(c.painter, 0, 0, 1, 1, &lane.color);
  int per_rect = c.painter->vertex_count - before;
  before = c.painter->vertex_count;
  wick_nav_draw_peaks(c.painter, &lane, 10, 300, 0, 40, 1, false);
  EXPECT_EQ(c.painter->vertex_count - before, 600 * per_rect);  // a maximum and a mean bar per column
  // One drawn value a column: the maximum alone.
  for (size_t i = 0; i < values.size(); ++i) values[i] = (i * 300 / 1024) != ((i + 1) * 300 / 1024) ? 1.0f : 0.0f;
  before = c.painter->vertex_count;
  wick_nav_draw_peaks(c.painter, &lane, 10, 300, 0, 40, 1, false);
  int drawn = (c.painter->vertex_count - before) / per_rect;
  EXPECT_GE(drawn, 290);
  EXPECT_LE(drawn, 300);
  wick_draw_end(c.painter);
}

TEST(wick_nav, draws_lanes_thumb_selection_and_playhead) {
  soft_canvas c(300, 30);
  std::vector<float> values(100, 0.8f);
  wick_nav_lane lane{};
  lane.end = 1;
  lane.color = {1, 0, 0, 1};
  lane.values = values.data();
  lane.count = 100;
  wick_nav nav{&lane, 1, example_view(), {}};
  wick_nav_style_default(&nav.style);
  nav.view.playhead = 0.25f;
  wick_rect r = {0, 0, 300, 30};
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_nav_draw(c.painter, nullptr, &r, &nav);
  wick_draw_end(c.painter);
  EXPECT_GT(c.red(60, 15), 100);           // the lane's bars
  EXPECT_GT(c.at(75, 2) & 0xff, 200u);     // the playhead line (grey-white, blue high)
  EXPECT_GT((c.at(240, 3) >> 8) & 0xff, 150u);  // the out flag in the selection colour
}
