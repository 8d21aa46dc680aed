/*
 * Checks the animation table: how ids are hashed, which slot is given up when the table is full,
 * and how hover, press scale and flash move over time. Tests with a table reset it, then feed it
 * frames through wick_ui_anim_update, which returns the slot for an id. wick_ui_anim_tick
 * separates frames, so updates between two ticks count as equally recent.
 */
#include "kit/draw/wick_draw.h"
#include "kit/ui/wick_anim.h"

#include <gtest/gtest.h>

TEST(WickAnim, Ids) {
  EXPECT_EQ(wick_ui_id(nullptr, 0), 2166136261u);
  EXPECT_EQ(wick_ui_id("", 5), wick_ui_id(nullptr, 5));
  EXPECT_EQ(wick_ui_id("a", 0), 0xe40c292cu);  // standard FNV-1a of "a"
  EXPECT_NE(wick_ui_id("back", 1), wick_ui_id("back", 2));
}

// The first 160 ids fill the table. After the tick only ids 2 to 160 are refreshed, so id 1 is
// left with the older frame, and its slot must come back at rest, without the old hover.
TEST(WickAnim, EvictsLeastRecentLowestIndexFirst) {
  static wick_anim_table t;
  wick_ui_anim_reset(&t);
  for (uint32_t id = 1; id <= 160; ++id) wick_ui_anim_update(&t, id, true, false, 0.016f, false);
  wick_ui_anim_tick(&t);
  for (uint32_t id = 2; id <= 160; ++id) wick_ui_anim_update(&t, id, false, false, 0.016f, false);
  wick_anim_slot *s = wick_ui_anim_update(&t, 161, false, false, 0.016f, false);
  EXPECT_EQ(s, &t.slots[0]);  // id 1 was drawn least recently
  EXPECT_FLOAT_EQ(s->scale, 1.0f);
  EXPECT_FLOAT_EQ(s->hover, 0.0f);
  wick_anim_slot *again = wick_ui_anim_update(&t, 162, false, false, 0.016f, false);
  EXPECT_EQ(again, &t.slots[0]);  // every slot was updated this frame: the tie goes to the lowest index
}

TEST(WickAnim, PressSpringAndFlash) {
  static wick_anim_table t;
  wick_ui_anim_reset(&t);
  wick_anim_slot *s = wick_ui_anim_update(&t, 9, true, true, 0.5f, false);  // dt 0.5 taken as 0.1
  EXPECT_LT(s->scale, 0.95f);
  EXPECT_GT(s->scale, 0.9f);
  // The flash starts at 1 and the shortened step takes 0.4 off it, leaving 0.6.
  EXPECT_NEAR(s->flash, 1.0f - 0.4f, 1e-5);
  float min_seen = 2, max_seen = 0;
  for (int i = 0; i < 60; ++i) {
    s = wick_ui_anim_update(&t, 9, true, true, 0.016f, false);
    min_seen = std::min(min_seen, s->scale);
  }
  EXPECT_NEAR(s->scale, 0.95f, 0.005f);
  for (int i = 0; i < 120; ++i) {
    s = wick_ui_anim_update(&t, 9, true, false, 0.016f, false);
    max_seen = std::max(max_seen, s->scale);
  }
  EXPECT_GT(max_seen, 1.0f);  // damping 0.5 overshoots on release
  EXPECT_NEAR(s->scale, 1.0f, 0.002f);
  EXPECT_FLOAT_EQ(s->flash, 0.0f);
}

TEST(WickAnim, InstantJumpsButRecordsEdges) {
  static wick_anim_table t;
  wick_ui_anim_reset(&t);
  wick_anim_slot *s = wick_ui_anim_update(&t, 3, true, true, 0.016f, true);
  EXPECT_FLOAT_EQ(s->hover, 1.0f);
  EXPECT_FLOAT_EQ(s->scale, 1.0f);
  EXPECT_FLOAT_EQ(s->flash, 0.0f);
  EXPECT_TRUE(s->pressed);
  wick_rect r = wick_ui_anim_scale_rect(nullptr, wick_rect{10, 10, 20, 10});
  EXPECT_FLOAT_EQ(r.w, 20.0f);
  // The rect shrinks about its centre (20, 15): at 0.5 it is 10 wide, so x is 20 - 5 = 15.
  wick_anim_slot half{};
  half.scale = 0.5f;
  r = wick_ui_anim_scale_rect(&half, wick_rect{10, 10, 20, 10});
  EXPECT_FLOAT_EQ(r.x, 15.0f);
  EXPECT_FLOAT_EQ(r.h, 5.0f);
}
