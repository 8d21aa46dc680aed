// Resize grips as hit-test zones at each edge and corner, and where the load sweep runs.
#include "app/app_loop.h"
#include "app/chrome.h"
#include "kit/draw/wick_window.h"

#include <gtest/gtest.h>

namespace {

// Takes the size in pixels and derives the logical size from it, so 1600 x 1200 at scale 2 is 800
// x 600 logical. No SDL window stands behind it.
wick_window window_of(int w, int h, float scale) {
  wick_window win{};
  win.pixel_w = w;
  win.pixel_h = h;
  win.dpi_scale = scale;
  win.width = w / scale;
  win.height = h / scale;
  return win;
}

// Calls the hit test the way SDL does, with the wick_window passed as the user data. The SDL
// window is null, so the answer has to come from the wick_window and g_loop.
SDL_HitTestResult at(wick_window &w, int x, int y) {
  SDL_Point pt{x, y};
  return chrome_hit_test(nullptr, &pt, &w);
}

}  // namespace

// At scale 1 the band is 7 pixels deep: x 6 is a grip and x 7 is not. A corner reaches 20 pixels
// along the edge, so y 20 is still the corner and y 21 the plain edge; on the far side 599 - 579 =
// 20 is the same limit.
TEST(ChromeGrips, AnswerResizeZonesAtEachEdgeAndCorner) {
  g_loop.page_fullscreen = false;
  wick_window w = window_of(800, 600, 1);
  struct row {
    int x, y;
    SDL_HitTestResult code;
  } rows[] = {
      {0, 0, SDL_HITTEST_RESIZE_TOPLEFT},       {3, 10, SDL_HITTEST_RESIZE_TOPLEFT},
      {3, 20, SDL_HITTEST_RESIZE_TOPLEFT},      {3, 21, SDL_HITTEST_RESIZE_LEFT},
      {6, 300, SDL_HITTEST_RESIZE_LEFT},        {3, 579, SDL_HITTEST_RESIZE_BOTTOMLEFT},
      {793, 300, SDL_HITTEST_RESIZE_RIGHT},     {799, 5, SDL_HITTEST_RESIZE_TOPRIGHT},
      {799, 599, SDL_HITTEST_RESIZE_BOTTOMRIGHT}, {400, 0, SDL_HITTEST_RESIZE_TOP},
      {15, 2, SDL_HITTEST_RESIZE_TOPLEFT},      {785, 2, SDL_HITTEST_RESIZE_TOPRIGHT},
      {400, 596, SDL_HITTEST_RESIZE_BOTTOM},    {10, 596, SDL_HITTEST_RESIZE_BOTTOMLEFT},
      {7, 300, SDL_HITTEST_NORMAL},             {400, 300, SDL_HITTEST_NORMAL},
  };
  for (const row &r : rows) EXPECT_EQ(at(w, r.x, r.y), r.code) << r.x << "," << r.y;
  // The rows cover the eight resize directions, so a direction without a pointer shape of its own
  // would show here.
  for (const row &r : rows) {
    if (r.code != SDL_HITTEST_NORMAL) {
      EXPECT_GE(grip_pointer_kind(r.code), 5);
    }
  }

  // Twice the scale, twice the band.
  wick_window big = window_of(1600, 1200, 2);
  EXPECT_EQ(at(big, 13, 600), SDL_HITTEST_RESIZE_LEFT);
  // 2 x 7 = 14, so x 13 is the last pixel of the band.
  EXPECT_EQ(at(big, 14, 600), SDL_HITTEST_NORMAL);
}

TEST(ChromeGrips, NoneWhileMaximisedFullscreenOrMinimised) {
  wick_window w = window_of(800, 600, 1);
  w.maximized = true;
  EXPECT_EQ(at(w, 3, 300), SDL_HITTEST_NORMAL);
  w = window_of(800, 600, 1);
  g_loop.page_fullscreen = true;
  EXPECT_EQ(at(w, 3, 300), SDL_HITTEST_NORMAL);
  // g_loop is shared by the tests, so the flag must not stay set.
  g_loop.page_fullscreen = false;
  w.minimized = true;
  EXPECT_FALSE(chrome_grips_wanted(&w, false));
  w.minimized = false;
  EXPECT_TRUE(chrome_grips_wanted(&w, false));
  EXPECT_EQ(at(w, 3, 300), SDL_HITTEST_RESIZE_LEFT);  // restored: back at once
}

// Opposite edges and corners can share a shape, since the arrow has two heads: 5 is left-right, 6
// up-down, 7 and 8 the two diagonals. A zone that does not resize gives -1.
TEST(ChromeGrips, PointerKinds) {
  EXPECT_EQ(grip_pointer_kind(SDL_HITTEST_RESIZE_LEFT), 5);
  EXPECT_EQ(grip_pointer_kind(SDL_HITTEST_RESIZE_BOTTOM), 6);
  EXPECT_EQ(grip_pointer_kind(SDL_HITTEST_RESIZE_BOTTOMRIGHT), 7);
  EXPECT_EQ(grip_pointer_kind(SDL_HITTEST_RESIZE_BOTTOMLEFT), 8);
  EXPECT_EQ(grip_pointer_kind(SDL_HITTEST_DRAGGABLE), -1);
}

TEST(ChromeSweep, EntersAtTheLeftAndLeavesAtTheRight) {
  chrome_sweep s = chrome_sweep_at(0, 1000, 1);
  EXPECT_EQ(s.x, -200);
  EXPECT_EQ(s.w, 200);
  EXPECT_EQ(s.h, 2);
  // The sweep travels from -200 to 1000, which is 1200 in all, so half way is -200 + 600 = 400.
  // One round takes 1/0.9 s, about 1.11 s.
  s = chrome_sweep_at(0.5 / 0.9, 1000, 1);  // half way round
  EXPECT_NEAR(s.x, 400, 1);
  s = chrome_sweep_at(0.999 / 0.9, 1000, 1.5f);  // about to wrap: past the right edge
  EXPECT_GE(s.x, 1000 - 2);
  // The height follows the scale: 2 x 1.5 = 3.
  EXPECT_EQ(s.h, 3);
  s = chrome_sweep_at(1 / 0.9 + 1e-9, 1000, 1);  // once every 1/0.9 s
  EXPECT_NEAR(s.x, -200, 1);
}
