// Hit regions: topmost wins, hover tolerance, window edges, limits, ids, slots and clipping.
#include "kit/draw/wick_hit.h"

#include <gtest/gtest.h>

#include "soft_canvas.h"

namespace {

// Publishes one frame of regions in the current slot.
template <class F>
void frame(float w, float h, float edge, bool edges_off, F add) {
  // Regions gather in a list under construction and wick_hit_end publishes it. The slot written is
  // the one selected beforehand, so callers select the window first.
  wick_hit_begin(w, h, edge, edges_off);
  add();
  wick_hit_end();
}

// Region ids are built from these: (slot + 1) * P48, plus P32 when the caller gave a number, plus
// that number or else the region's position counted from 1. The first region of slot 0 is P48 + 1,
// and number 5 in slot 1 is 2 * P48 + P32 + 5.
constexpr int64_t P48 = int64_t(1) << 48;
constexpr int64_t P32 = int64_t(1) << 32;

}  // namespace

TEST(WickHit, LaterRegionWinsAndHoverTolerance) {
  // The selected slot outlives a test, so each test chooses its own before publishing.
  wick_hit_select_window(nullptr);
  // The two overlap for x from 60 to 110 and y from 20 to 50. The point (80, 30) is in both, (20,
  // 15) in the first alone.
  const wick_rect a = {10, 10, 100, 40}, b = {60, 20, 100, 40};
  frame(800, 600, 0, true, [&] {
    wick_hit_add(&a, WICK_HIT_CLICK);
    wick_hit_add(&b, WICK_HIT_TEXT);
  });
  EXPECT_EQ(wick_hit_kind_at(80, 30, nullptr), WICK_HIT_TEXT);
  EXPECT_TRUE(wick_hit_is_top(80, 30, &b));
  EXPECT_FALSE(wick_hit_is_top(80, 30, &a));
  EXPECT_TRUE(wick_hit_is_top(20, 15, &a));
  EXPECT_EQ(wick_hit_top_at(5, 5), nullptr);
  // Right and bottom edges are outside.
  EXPECT_EQ(wick_hit_top_at(160, 30), nullptr);
  EXPECT_NE(wick_hit_top_at(159.9f, 30), nullptr);

  // Hover compares rectangles with a tolerance below half a unit: a shift of 0.4 still matches,
  // while exactly 0.5 fails, in the position or in the width alone.
  struct row {
    float dx, dw;
    bool same;
  } rows[] = {{0.4f, 0, true}, {0.5f, 0, false}, {-0.4f, 0.4f, true}, {0, -0.5f, false}};
  for (const row &r : rows) {
    const wick_rect moved = {b.x + r.dx, b.y, b.w + r.dw, b.h};
    EXPECT_EQ(wick_hit_is_top(80, 30, &moved), r.same) << r.dx << " " << r.dw;
  }
}

TEST(WickHit, QueriesSeeThePreviousFrame) {
  wick_hit_select_window(nullptr);
  const wick_rect a = {0, 0, 50, 50};
  frame(800, 600, 0, true, [&] { wick_hit_add(&a, WICK_HIT_CLICK); });
  wick_hit_begin(800, 600, 0, true);
  EXPECT_EQ(wick_hit_kind_at(10, 10, nullptr), WICK_HIT_CLICK);  // building does not hide it
  // Ending a frame without regions publishes an empty list, so the old region is gone from here
  // on.
  wick_hit_end();
  EXPECT_EQ(wick_hit_kind_at(10, 10, nullptr), WICK_HIT_DEFAULT);
}

TEST(WickHit, WindowEdgeKinds) {
  wick_hit_select_window(nullptr);
  // Smaller than the edge band of 6, so (2, 2) lies in both the region and the band, while (5, 5)
  // lies in the band alone.
  const wick_rect corner = {0, 0, 4, 4};
  frame(800, 600, 6, false, [&] { wick_hit_add(&corner, WICK_HIT_CLICK); });
  // The band is open on its inner side: x = 6 and x = 800 - 6 = 794 are already outside it. Where
  // a vertical and a horizontal band meet the kind is diagonal, as at (798, 2), which is within 6
  // of both the right and the top.
  struct row {
    float x, y;
    int kind;
  } rows[] = {{2, 2, WICK_HIT_CLICK},  // a region wins over the edge
              {5, 5, WICK_HIT_RESIZE_NWSE},  {798, 598, WICK_HIT_RESIZE_NWSE},
              {798, 2, WICK_HIT_RESIZE_NESW}, {2, 598, WICK_HIT_RESIZE_NESW},
              {2, 300, WICK_HIT_RESIZE_H},    {798, 300, WICK_HIT_RESIZE_H},
              {400, 598, WICK_HIT_RESIZE_V},  {400, 2, WICK_HIT_RESIZE_V},
              {400, 300, WICK_HIT_DEFAULT},   {6, 300, WICK_HIT_DEFAULT},
              {794, 300, WICK_HIT_DEFAULT}};
  for (const row &r : rows) {
    // Starts at zero to show that the query writes a tint in each case, with red at 1 even where
    // no region was hit.
    wick_color tint = {0, 0, 0, 0};
    EXPECT_EQ(wick_hit_kind_at(r.x, r.y, &tint), r.kind) << r.x << "," << r.y;
    EXPECT_EQ(tint.r, 1.0f);
  }
  // Either switch is enough to turn the edges off: the flag with a width of 6, or a width of 0
  // without the flag.
  frame(800, 600, 6, true, [] {});
  EXPECT_EQ(wick_hit_kind_at(2, 2, nullptr), WICK_HIT_DEFAULT);
  frame(800, 600, 0, false, [] {});
  EXPECT_EQ(wick_hit_kind_at(2, 2, nullptr), WICK_HIT_DEFAULT);
}

TEST(WickHit, TintsLimitsAndIds) {
  wick_hit_select_window(nullptr);
  const wick_color tint = {0.5f, 0.25f, 1, 1};
  const wick_rect empty = {0, 0, 0, 10}, r1 = {0, 0, 10, 10}, r2 = {20, 0, 10, 10};
  frame(800, 600, 0, true, [&] {
    wick_hit_add(&empty, WICK_HIT_CLICK);  // no area: dropped, takes no position
    wick_hit_add_tinted(&r1, WICK_HIT_BAR, &tint);
    wick_hit_add_id(&r2, WICK_HIT_CLICK, 5);
    // r1 and r2 hold positions 1 and 2, so filler i gets position i + 1. The last, i = 255, is the
    // 256th and lies at y = 255, where it is looked up below.
    for (int i = 2; i < 256; i++) {
      const wick_rect filler = {100, float(i), 1, 1};
      wick_hit_add(&filler, WICK_HIT_CLICK);
    }
    const wick_rect extra = {300, 300, 10, 10};  // the 257th
    wick_hit_add(&extra, WICK_HIT_CLICK);
  });
  wick_color got;
  EXPECT_EQ(wick_hit_kind_at(5, 5, &got), WICK_HIT_BAR);
  EXPECT_FLOAT_EQ(got.g, 0.25f);
  // Position 1 although the empty rectangle was added first.
  EXPECT_EQ(wick_hit_id_at(5, 5), P48 + 1);
  EXPECT_EQ(wick_hit_id_at(25, 5), P48 + P32 + 5);
  EXPECT_EQ(wick_hit_top_at(100.5f, 255.5f)->id, 256);
  EXPECT_EQ(wick_hit_top_at(305, 305), nullptr);
  // Zero means no region; real ids start above P48, so the two cannot be confused.
  EXPECT_EQ(wick_hit_id_at(500, 500), 0);
}

TEST(WickHit, EveryWindowHasItsOwnSlot) {
  static char fake[5];
  // Windows are told apart by address alone here. They get slots 1, 2 and 3 in the order they are
  // first selected, so the numbers expected below need a table with no windows yet; the other
  // tests in this file select only nullptr.
  auto win = [](int i) { return reinterpret_cast<SDL_Window *>(&fake[i]); };
  const wick_rect r = {0, 0, 10, 10};
  // Slot 0 (no window) and each window keep their own published lists.
  wick_hit_select_window(nullptr);
  frame(800, 600, 0, true, [&] { wick_hit_add(&r, WICK_HIT_TEXT); });
  wick_hit_select_window(win(0));
  EXPECT_EQ(wick_hit_current_slot(), 1);
  frame(800, 600, 0, true, [&] { wick_hit_add_id(&r, WICK_HIT_CLICK, 5); });
  EXPECT_EQ(wick_hit_id_at(5, 5), 2 * P48 + P32 + 5);
  wick_hit_select_window(win(1));
  EXPECT_EQ(wick_hit_current_slot(), 2);
  frame(800, 600, 0, true, [] {});
  EXPECT_EQ(wick_hit_kind_at(5, 5, nullptr), WICK_HIT_DEFAULT);
  wick_hit_select_window(nullptr);
  EXPECT_EQ(wick_hit_current_slot(), 0);
  EXPECT_EQ(wick_hit_kind_at(5, 5, nullptr), WICK_HIT_TEXT);
  wick_hit_select_window(win(0));
  // Coming back to a window finds its list as it was published, with no new frame.
  EXPECT_EQ(wick_hit_kind_at(5, 5, nullptr), WICK_HIT_CLICK);
  // The fourth and fifth windows share slot 3.
  wick_hit_select_window(win(2));
  EXPECT_EQ(wick_hit_current_slot(), 3);
  wick_hit_select_window(win(3));
  EXPECT_EQ(wick_hit_current_slot(), 3);
  wick_hit_select_window(win(4));
  EXPECT_EQ(wick_hit_current_slot(), 3);
  // Sharing the last slot does not move the windows that came earlier.
  wick_hit_select_window(win(1));
  EXPECT_EQ(wick_hit_current_slot(), 2);
  wick_hit_select_window(nullptr);
}

TEST(WickHit, RegionsAreClippedToThePaintersInnermostClip) {
  wick_hit_select_window(nullptr);
  soft_canvas c(200, 200);
  const wick_rect row_in = {0, 40, 100, 20}, row_out = {0, 120, 100, 20};
  wick_hit_begin(200, 200, 0, true);
  wick_draw_begin(c.painter, 0, 0, 2);  // scale 2: the clip is compared in logical units
  // In logical units the clip ends at y = 50 and cuts row_in, which spans 40 to 60, to 40 to 50.
  // Taken as pixels it would end at 100 and keep the whole row, which the query at y = 55 would
  // show.
  const wick_rect clip = {0, 0, 100, 50};
  wick_draw_set_clip(c.painter, &clip);
  wick_hit_add(&row_in, WICK_HIT_CLICK);
  wick_hit_add(&row_out, WICK_HIT_CLICK);  // scrolled out: dropped
  // wick_hit_add is given no painter, so it follows the clip in force at the time of the call.
  // Once that is lifted, the next row is kept whole.
  wick_draw_set_clip(c.painter, nullptr);
  const wick_rect free_row = {0, 160, 100, 20};
  wick_hit_add(&free_row, WICK_HIT_TEXT);
  wick_draw_end(c.painter);
  wick_hit_end();
  EXPECT_EQ(wick_hit_kind_at(10, 45, nullptr), WICK_HIT_CLICK);
  EXPECT_EQ(wick_hit_kind_at(10, 55, nullptr), WICK_HIT_DEFAULT);  // the clipped-off part
  EXPECT_TRUE(wick_hit_is_top(10, 45, &row_in));  // hover still matches the whole rect
  EXPECT_EQ(wick_hit_kind_at(10, 125, nullptr), WICK_HIT_DEFAULT);
  EXPECT_EQ(wick_hit_kind_at(10, 165, nullptr), WICK_HIT_TEXT);
  // The row that was dropped used up no position, so this one is second, not third.
  EXPECT_EQ(wick_hit_top_at(10, 165)->id, 2);
}
