// The kit pointer: its state machine stepped with a fixed dt, and its drawing on the software
// renderer (nothing without the hidden cursor, state restored, scale blocks, lifetimes, one batch).
#include "kit/draw/wick_cursor.h"
#include "kit/draw/wick_hit.h"
#include "soft_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr float kDt = 1.0f / 60;
constexpr float kPi = 3.14159265f;
// Lit pixels per row from y 18 of the resting crystal with its tip at (40, 20).
const char *const GOLDEN_ROWS = "0 0 0 2 2 3 4 5 6 7 8 9 9 10 11 12 13 13 15 15 17 17 17 17 17 17 17 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ";

struct Cursor : ::testing::Test {
  std::unique_ptr<wick_cursor_fx> fx = std::make_unique<wick_cursor_fx>();
  double now = 10;
  static void SetUpTestSuite() { SDL_Init(SDL_INIT_VIDEO); }
  void SetUp() override { wick_cursor_init(fx.get()); }
  void TearDown() override { wick_cursor_release(fx.get()); }
  void step(int kind, float x, float y, int frames = 1, bool instant = false, uint64_t id = 0) {
    for (int i = 0; i < frames; i++) {
      now += kDt;
      wick_cursor_update_id(fx.get(), kDt, kind, 1, 1, 1, x, y, now, instant, id);
    }
  }
};

}  // namespace

TEST_F(Cursor, KindTargetsAfterOneSecond) {
  struct row {
    int kind;
    float arrow, bar, resize, move, axis_x, axis_y;
  } rows[] = {
      {0, 0, 0, 0, 0, 1, 0},          {2, 1, 0, 0, 0, 1, 0},          {4, 0, 1, 0, 0, 1, 0},
      {5, 1, 0, 1, 0, 1, 0},          {6, 1, 0, 1, 0, 0, 1},          {7, 1, 0, 1, 0, 0.7071f, 0.7071f},
      {8, 1, 0, 1, 0, -0.7071f, 0.7071f}, {9, 1, 0, 1, 1, 1, 0},      {11, 1, 0, 0, 0, 1, 0},
  };
  for (const row &r : rows) {
    wick_cursor_init(fx.get());
    step(r.kind, 50, 50, 60);
    EXPECT_NEAR(fx->arrow, r.arrow, 1e-3) << r.kind;
    EXPECT_NEAR(fx->bar, r.bar, 1e-3) << r.kind;
    EXPECT_NEAR(fx->resize, r.resize, 1e-3) << r.kind;
    EXPECT_NEAR(fx->move, r.move, 1e-3) << r.kind;
    EXPECT_NEAR(fx->axis_x, r.axis_x, 1e-4) << r.kind;
    EXPECT_NEAR(fx->axis_y, r.axis_y, 1e-4) << r.kind;
    if (r.kind != 0) {
      EXPECT_NEAR(fx->spin, kPi / 4, 1e-3) << r.kind;
    }
  }
  // Kind 4 recolours to gold, kind 11 to red; kind 2 leaves the colour and lets recolour fall.
  wick_cursor_init(fx.get());
  step(11, 50, 50, 60);
  EXPECT_NEAR(fx->color_r, 0.95f, 1e-3);
  EXPECT_NEAR(fx->recolor, 1, 1e-3);
  step(2, 50, 50, 60);
  EXPECT_NEAR(fx->recolor, 0, 1e-3);
  EXPECT_NEAR(fx->color_r, 0.95f, 1e-3);
}

TEST_F(Cursor, KindThreeGivesTheSystemCursorBackAndClears) {
  step(0, 10, 10);
  EXPECT_TRUE(fx->hides_system);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  for (int i = 0; i < 20; i++) step(0, 10 + i * 10.0f, 10);
  EXPECT_GT(fx->mote_count, 0);
  step(3, 300, 10);
  EXPECT_FALSE(fx->hides_system);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(fx->mote_count, 0);
  EXPECT_EQ(fx->spark_count, 0);
  step(2, 300, 10);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  // A second record's kind 3 does not show the cursor this one hid.
  auto other = std::make_unique<wick_cursor_fx>();
  wick_cursor_init(other.get());
  wick_cursor_update(other.get(), kDt, 3, 1, 1, 1, 0, 0, now, false);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(Cursor, InstantJumpsAndMakesNothing) {
  wick_cursor_set_pressed(fx.get(), true);
  step(5, 10, 10, 1, true);
  step(5, 60, 10, 1, true);
  EXPECT_EQ(fx->arrow, 1);
  EXPECT_EQ(fx->resize, 1);
  EXPECT_EQ(fx->press, 1);
  EXPECT_NEAR(fx->spin, kPi / 4, 1e-5);
  EXPECT_EQ(fx->mote_count, 0);
  EXPECT_EQ(fx->spark_count, 0);
  EXPECT_EQ(fx->stretch, 0);
  EXPECT_LT(fx->burst_time, 0);
  wick_cursor_init(fx.get());
  float spin = fx->spin, orbit = fx->orbit;
  step(0, 10, 10, 10, true);
  EXPECT_EQ(fx->spin, spin);  // the resting crystal stands still
  EXPECT_EQ(fx->orbit, orbit);
}

TEST_F(Cursor, MotesOnlyAlongMovementAndALifetime) {
  step(0, 100, 100, 5);
  EXPECT_EQ(fx->mote_count, 0) << "a still pointer leaves no path";
  step(0, 130, 100);
  int made = fx->mote_count;
  EXPECT_GT(made, 0);
  EXPECT_LE(made, 8);  // per-update cap at full density
  step(0, 130, 100, 40);  // 0.67 s later every path mote has gone
  EXPECT_EQ(fx->mote_count, 0);
  // A lifetime of 0 or less counts as 1 (like the other options), not as "no motes".
  fx->lifetime = -2;
  step(0, 160, 100);
  EXPECT_GT(fx->mote_count, 0);
  EXPECT_EQ(wick_cursor_life(fx.get()), 1);
  fx->lifetime = 100;
  EXPECT_EQ(wick_cursor_life(fx.get()), 32);
}

TEST_F(Cursor, PressBurstRingsAndOrbit) {
  step(2, 50, 50, 2, false, 7);
  EXPECT_EQ(fx->burst_time, now - kDt) << "entering a clickable id rings";
  double first = fx->burst_time;
  step(2, 50, 50, 30, false, 7);
  EXPECT_EQ(fx->burst_time, first) << "staying on it does not ring again";
  EXPECT_GT(fx->hover, 0.9f);
  step(2, 60, 50, 1, false, 8);
  EXPECT_EQ(fx->burst_time, now);
  int before = fx->mote_count;
  wick_cursor_set_pressed(fx.get(), true);
  step(2, 60, 50);
  EXPECT_EQ(fx->mote_count, before + 14);
  EXPECT_FALSE(fx->press_edge);
  wick_cursor_set_pressed(fx.get(), false);
  step(0, 60, 50, 60);
  EXPECT_LT(fx->hover, 0.01f);
}

TEST_F(Cursor, ResizeStretchFollowsTheDragAndSpringsBack) {
  step(5, 100, 100, 30);
  wick_cursor_set_pressed(fx.get(), true);
  float peak = 0;
  for (int i = 1; i <= 10; i++) {
    step(5, 100 + i * 5.0f, 100);  // 300 px/s: a target of 1.8
    peak = std::max(peak, fx->stretch);
  }
  EXPECT_GT(peak, 1.0f);
  EXPECT_LT(peak, 4.01f);
  step(5, 150, 100, 60);  // the drag stops
  EXPECT_NEAR(fx->stretch, 0, 0.05f);
  step(5, 400, 100);  // a jump of 250 px gives no stretch
  EXPECT_LE(fx->stretch, 0.05f);
}

TEST_F(Cursor, IdleCalmStopsBetweenThreeAndThreeAndAHalfSeconds) {
  fx->idle_calm = true;
  step(0, 10, 10);
  step(0, 10, 10, 3 * 60 - 6);  // just under 3 s
  EXPECT_EQ(fx->idle, 0);
  step(0, 10, 10, 60);
  EXPECT_EQ(fx->idle, 1);
  float spin = fx->spin;
  step(0, 10, 10, 5);
  EXPECT_EQ(fx->spin, spin);
  step(0, 12, 10);  // movement resumes at once
  EXPECT_EQ(fx->idle, 0);
  EXPECT_NE(fx->spin, spin);
}

TEST_F(Cursor, FullPoolHalvesAndShardsStopAtThirtyTwo) {
  fx->mote_count = WICK_CURSOR_MOTES;
  for (int i = 0; i < WICK_CURSOR_MOTES; i++) fx->motes[i] = wick_cursor_particle{(float)i, 0, 0, now, 0, 0, 0};
  fx->has_last = true;
  fx->last_x = 0;
  fx->last_y = 0;
  fx->density_factor = 1;
  step(0, 3.5f, 0);  // one more path mote
  EXPECT_EQ(fx->mote_count, WICK_CURSOR_MOTES / 2 + 1);
  EXPECT_EQ(fx->motes[1].x, 2);
  for (int i = 0; i < 200 && fx->spark_count < WICK_CURSOR_SHARDS; i++) step(i % 2 ? 4 : 2, 50, 50, 3);
  EXPECT_GT(fx->spark_count, 0) << "morphing sheds shards";
  EXPECT_LE(fx->spark_count, WICK_CURSOR_SHARDS);
}

// ---------------------------------------------------------------- drawing

TEST_F(Cursor, DrawsNothingWithoutTheHiddenCursorAndRestoresTheRenderer) {
  soft_canvas c(96, 96);
  wick_cursor_draw(c.renderer, fx.get(), 40, 20, 1, now);  // never updated: hides nothing
  EXPECT_EQ(c.total_red(), 0);
  wick_cursor_draw(nullptr, fx.get(), 40, 20, 1, now);
  SDL_SetRenderDrawColor(c.renderer, 1, 2, 3, 4);
  SDL_SetRenderDrawBlendMode(c.renderer, SDL_BLENDMODE_ADD);
  for (int i = 0; i < 30; i++) step(0, 40 + i * 4.0f, 20);  // motes along the way
  long long calls = wick_cursor_geometry_calls();
  wick_cursor_draw(c.renderer, fx.get(), 40, 20, 1, now);
  EXPECT_GT(c.total_red(), 0);
  EXPECT_GT(wick_cursor_last_rects(), fx->mote_count);
  EXPECT_EQ(wick_cursor_geometry_calls(), calls + 1) << "motes and crystal in one batch";
  Uint8 r, g, b, a;
  SDL_GetRenderDrawColor(c.renderer, &r, &g, &b, &a);
  SDL_BlendMode mode;
  SDL_GetRenderDrawBlendMode(c.renderer, &mode);
  EXPECT_EQ(r + g + b + a, 1 + 2 + 3 + 4);
  EXPECT_EQ(mode, SDL_BLENDMODE_ADD);
}

TEST_F(Cursor, GoldenCrystalAndScaleTwoBlocks) {
  step(0, 40, 20, 1, true);  // the resting crystal, no motes
  soft_canvas one(96, 96);
  wick_cursor_draw(one.renderer, fx.get(), 40, 20, 1, now);
  // The crystal hangs below its tip: lit rows from the tip down about 22 + 12 px, none above.
  EXPECT_EQ(one.lit_count_row(18), 0);
  EXPECT_GT(one.lit_count_row(40), 4);
  EXPECT_EQ(one.lit_count_row(60), 0);
  long long total1 = one.total_red();
  std::string rows;
  for (int y = 18; y < 60; y++) rows += std::to_string(one.lit_count_row(y)) + " ";
  EXPECT_EQ(rows, GOLDEN_ROWS) << "lit pixels per row of the resting crystal";

  fx->scale = 2;
  soft_canvas two(160, 160);
  wick_cursor_draw(two.renderer, fx.get(), 40, 20, 1, now);
  // Every logical pixel becomes a 2 x 2 block about the pivot (40, 20).
  for (int y = 20; y < 158; y += 2)
    for (int x = 0; x < 158; x += 2) {
      Uint32 p = two.at(x, y);
      ASSERT_EQ(two.at(x + 1, y), p) << x << "," << y;
      ASSERT_EQ(two.at(x, y + 1), p) << x << "," << y;
    }
  EXPECT_NEAR((double)two.total_red() / total1, 4.0, 0.05);
  fx->scale = 20;  // out of range: drawn at 1
  soft_canvas again(96, 96);
  wick_cursor_draw(again.renderer, fx.get(), 40, 20, 1, now);
  EXPECT_EQ(again.total_red(), total1);
}

TEST_F(Cursor, LifetimesOfMotesShardsAndTheRing) {
  step(2, 20, 20, 1, false, 5);  // a ring starts
  for (int i = 0; i < 6; i++) step(2, 20 + i * 6.0f, 20, 1, false, 5);
  auto lit_at = [&](double t) {
    soft_canvas c(128, 96);
    wick_cursor_fx copy = *fx;
    copy.hover = 0;
    copy.arrow = copy.bar = 0;
    wick_cursor_draw(c.renderer, &copy, 200, 200, 1, t);  // the crystal off the canvas
    return c.total_red();
  };
  EXPECT_GT(lit_at(now + 0.1), 0);    // ring and motes
  EXPECT_EQ(lit_at(now + 0.56), 0);   // path motes last 0.55 s
}
