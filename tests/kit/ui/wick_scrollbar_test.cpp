#include "kit/ui/wick_scrollbar.h"

#include <gtest/gtest.h>

#include "kit/draw/wick_hit.h"
#include "tests/kit/draw/soft_canvas.h"

namespace {

constexpr float NONE = -12345.0f;  // an offset the bar never writes

// A 100-high view at the right edge 200, showing 100 of 400 (thumb 25 long, travel 75, max 300).
wick_scrollbar bar_at(float scroll, float content = 400.0f, float height = 100.0f) {
  wick_scrollbar b{};
  wick_scrollbar_layout(&b, 200, 0, height, 100, content, scroll);
  return b;
}

}  // namespace

TEST(WickScrollbar, HiddenWhenAllButHalfAUnitFits) {
  wick_scrollbar b{};
  wick_scrollbar_layout(&b, 200, 0, 100, 999.6f, 1000, 0);
  EXPECT_FALSE(wick_scrollbar_visible(&b));
  EXPECT_EQ(b.max_scroll, 0.0f);
  float out = NONE;
  EXPECT_FALSE(wick_scrollbar_press(&b, 195, 50, &out));
  EXPECT_EQ(out, NONE);

  soft_canvas c(220, 100);
  wick_hit_select_window(nullptr);
  wick_hit_begin(220, 100, 0, true);
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_ui_scrollbar_draw(c.painter, &b, &WHITE, 0.016f, true);
  wick_draw_end(c.painter);
  wick_hit_end();
  EXPECT_EQ(wick_hit_top_at(195, 50), nullptr);
  EXPECT_EQ(c.total_red(), 0);
}

TEST(WickScrollbar, ThumbLengthAndPosition) {
  struct row {
    float content, scroll, len, pos;
  } rows[] = {
      {400, 0, 25, 0},      {400, 150, 25, 37.5f}, {400, 900, 25, 75},  // past the end
      {400, -50, 25, 0},    {100000, 0, 24, 0},                           // never below 24
  };
  for (const row &r : rows) {
    wick_scrollbar b = bar_at(r.scroll, r.content);
    EXPECT_FLOAT_EQ(b.thumb_len, r.len) << r.content << " " << r.scroll;
    EXPECT_FLOAT_EQ(b.thumb_pos, r.pos) << r.content << " " << r.scroll;
  }
  wick_scrollbar tiny = bar_at(0, 400, 10);
  EXPECT_FLOAT_EQ(tiny.thumb_len, 10);  // never longer than the track
  EXPECT_FLOAT_EQ(tiny.x, 190);
  EXPECT_FLOAT_EQ(tiny.w, 16);
}

TEST(WickScrollbar, PressAndDrag) {
  float out = NONE;
  wick_scrollbar b = bar_at(150);  // thumb 37.5 .. 62.5
  EXPECT_FALSE(wick_scrollbar_release(&b));
  EXPECT_FALSE(wick_scrollbar_press(&b, 189, 40, &out));  // left of the track
  ASSERT_TRUE(wick_scrollbar_press(&b, 195, 40, &out));  // on the thumb, 2.5 below its start
  EXPECT_EQ(out, NONE);
  EXPECT_TRUE(wick_scrollbar_release(&b));
  EXPECT_FALSE(wick_scrollbar_release(&b));

  ASSERT_TRUE(wick_scrollbar_press(&b, 195, 40, &out));
  EXPECT_TRUE(wick_scrollbar_move(&b, 0, 70, &out));  // x does not matter while dragging
  EXPECT_FLOAT_EQ(b.thumb_pos, 67.5f);                // the grabbed point follows the pointer
  EXPECT_FLOAT_EQ(out, 270);
  wick_scrollbar_move(&b, 0, 500, &out);
  EXPECT_FLOAT_EQ(out, 300);
  wick_scrollbar_move(&b, 0, -500, &out);
  EXPECT_FLOAT_EQ(out, 0);
  wick_scrollbar_release(&b);
  EXPECT_FALSE(wick_scrollbar_move(&b, 195, 50, &out));
  EXPECT_TRUE(b.hovered);

  wick_scrollbar c = bar_at(0);
  ASSERT_TRUE(wick_scrollbar_press(&c, 195, 80, &out));  // track below the thumb: centre on it
  EXPECT_FLOAT_EQ(out, 270);
  EXPECT_FLOAT_EQ(c.thumb_pos + c.thumb_len / 2, 80);
  wick_scrollbar d = bar_at(300);
  ASSERT_TRUE(wick_scrollbar_press(&d, 195, 5, &out));  // above the thumb, clamped at 0
  EXPECT_FLOAT_EQ(out, 0);
}

// A track no longer than the thumb has no travel: dragging leaves the view where it is.
TEST(WickScrollbar, ShortTrackDragKeepsTheOffset) {
  wick_scrollbar b = bar_at(150, 400, 20);
  float out = NONE;
  ASSERT_TRUE(wick_scrollbar_press(&b, 195, 10, &out));
  EXPECT_TRUE(wick_scrollbar_move(&b, 195, 15, &out));
  EXPECT_EQ(out, NONE);
}

TEST(WickScrollbar, DrawsAThinLineAtTheRightEdgeThatThickensOnHover) {
  soft_canvas c(220, 100);
  wick_scrollbar b = bar_at(0);
  wick_hit_select_window(nullptr);
  wick_hit_begin(220, 100, 0, true);
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_ui_scrollbar_draw(c.painter, &b, &WHITE, 0.016f, true);
  wick_draw_end(c.painter);
  wick_hit_end();
  EXPECT_EQ(c.lit_count_row(10), 2);  // 198 and 199
  EXPECT_EQ(c.red(199, 10), 255);
  EXPECT_EQ(c.red(198, 24), 255);
  EXPECT_EQ(c.red(198, 26), 0);  // below the thumb, no groove at rest
  EXPECT_EQ(wick_hit_kind_at(195, 50, nullptr), WICK_HIT_RESIZE_V);

  c.clear(0, 0, 0);
  wick_scrollbar_move(&b, 195, 50, nullptr);
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_ui_scrollbar_draw(c.painter, &b, &WHITE, 0.016f, true);
  wick_draw_end(c.painter);
  EXPECT_EQ(c.lit_count_row(10), 4);                  // 196 .. 199
  EXPECT_NEAR(c.red(197, 60), 89, 1);                 // the groove at 0.35
  EXPECT_FLOAT_EQ(b.hover, 1.0f);

  wick_scrollbar_move(&b, 10, 50, nullptr);  // away: eases back
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_ui_scrollbar_draw(c.painter, &b, &WHITE, 0.05f, false);
  wick_draw_end(c.painter);
  EXPECT_NEAR(b.hover, std::exp(-1.0f), 1e-5);
}
