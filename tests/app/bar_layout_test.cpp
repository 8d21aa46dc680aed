#include "app/bar.h"

#include <gtest/gtest.h>

TEST(BarLayout, WidthPositionAndSlide) {
  struct {
    float window, library, slide, scale;
    float x, width, y;
  } cases[] = {
      {480, 320, 1, 1, 180, 300, 10},    // narrow window, panel open: 300 wide, flush right
      {1600, 320, 1, 1, 550, 820, 10},   // centred right of the panel
      {1280, 0, 0, 1, 230, 820, -42},    // hidden above the window
      {1280, 0, 0.5f, 1, 230, 820, 3.5f},
      {200, 0, 1, 1, 0, 200, 10},        // narrower than 300: the whole window
  };
  for (auto &c : cases) {
    bar_geometry g = bar_compute(c.window, c.library, c.slide, c.scale);
    EXPECT_FLOAT_EQ(g.x, c.x) << c.window;
    EXPECT_FLOAT_EQ(g.width, c.width) << c.window;
    EXPECT_FLOAT_EQ(g.y, c.y) << c.window;
  }
  bar_geometry g = bar_compute(1280, 0, 1, 1.5f);
  EXPECT_EQ(g.device[0], 345);  // 230 x 1.5
  EXPECT_EQ(g.device[3], 60);
  EXPECT_TRUE(g.visible);
  EXPECT_FALSE(bar_compute(1280, 0, 0.001f, 1).visible);
}

TEST(BarLayout, SlideEasesAndSnaps) {
  EXPECT_FLOAT_EQ(bar_slide_step(0, true, 0.016f, true), 1.0f);
  float s = 0;
  int frames = 0;
  while (s < 1 && frames < 200) {
    s = bar_slide_step(s, true, 1.0f / 60, false);
    ++frames;
  }
  EXPECT_FLOAT_EQ(s, 1.0f);  // snaps once within 0.004
  EXPECT_LT(frames, 40);
  float closing = bar_slide_step(1, false, 1.0f / 60, false);
  float opening = bar_slide_step(0, true, 1.0f / 60, false);
  EXPECT_LT(1 - closing, opening);  // closes slower than it opens
}
