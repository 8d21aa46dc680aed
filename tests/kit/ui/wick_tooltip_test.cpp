#include "kit/ui/wick_tooltip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/kit/draw/soft_canvas.h"

namespace {

const wick_rect A = {100, 100, 40, 20}, B = {150, 100, 40, 20};

struct tip {
  wick_tooltip t;
  tip() { wick_tooltip_init(&t); }
  ~tip() { wick_tooltip_free(&t); }
  void hover(int64_t id, const wick_rect &r, double now) { wick_tooltip_hover(&t, id, &r, "TEXT", nullptr, now); }
  void leave(double now) { wick_tooltip_hover(&t, -1, nullptr, nullptr, nullptr, now); }
};

}  // namespace

TEST(WickTooltip, ShowsAfterHalfASecondAndSwitchesAtOnce) {
  tip a;
  a.hover(1, A, 10.0);
  a.hover(1, A, 10.49);
  EXPECT_FALSE(a.t.shown);
  a.hover(1, A, 10.5);
  EXPECT_TRUE(a.t.shown);
  a.hover(2, B, 10.6);  // the neighbour, while shown
  EXPECT_TRUE(a.t.shown);
  EXPECT_EQ(a.t.show_time, 10.6);
  EXPECT_EQ(a.t.anchor.x, B.x);
  a.leave(11.0);
  EXPECT_FALSE(a.t.shown);
  a.hover(1, A, 11.2);  // back within 0.25 s of hiding
  EXPECT_TRUE(a.t.shown);
  a.leave(12.0);
  a.hover(2, B, 12.3);  // too late: waits again
  EXPECT_FALSE(a.t.shown);
  a.hover(2, B, 12.8);
  EXPECT_TRUE(a.t.shown);
  wick_tooltip_hover(&a.t, 3, &A, "", nullptr, 13.0);  // empty text is no control
  EXPECT_FALSE(a.t.shown);
  EXPECT_EQ(a.t.id, -1);
}

// Widget ids are 32-bit unsigned; the upper half must show a tooltip too.
TEST(WickTooltip, HighWidgetIdsShow) {
  tip a;
  const int64_t id = 0x9abcdef0u;
  a.hover(id, A, 1.0);
  a.hover(id, A, 1.6);
  EXPECT_TRUE(a.t.shown);
}

TEST(WickTooltip, TextAndKeysAreCut) {
  tip a;
  const std::string text(120, 'x'), keys(40, 'k');
  wick_tooltip_hover(&a.t, 1, &A, text.c_str(), keys.c_str(), 1.0);
  EXPECT_EQ(std::strlen(a.t.text), 95u);
  EXPECT_EQ(std::strlen(a.t.keys), 31u);
}

TEST(WickTooltip, PlacedInsideTheWindow) {
  soft_canvas c(400, 300);
  const wick_rect bounds = {0, 0, 400, 300};
  struct row {
    wick_rect anchor;
    float x, y;
  } rows[] = {
      {{100, 100, 40, 20}, 100, 126},   // below the control
      {{100, 270, 40, 20}, 100, 238},   // near the bottom: above it (270 - 6 - 26)
      {{390, 100, 10, 20}, 400 - 6 - (6 * 4 - 1 + 20), 126},  // slid left
      {{-50, -40, 10, 10}, 6, 6},       // never closer than 6 to the left and top
  };
  for (const row &r : rows) {
    tip a;
    a.hover(1, r.anchor, 1.0);
    a.hover(1, r.anchor, 2.0);
    wick_draw_begin(c.painter, 0, 0, 1);
    wick_tooltip_draw(c.painter, nullptr, &a.t, &bounds, 5.0, true);
    wick_draw_end(c.painter);
    EXPECT_FLOAT_EQ(a.t.box.x, r.x) << r.anchor.x;
    EXPECT_FLOAT_EQ(a.t.box.y, r.y) << r.anchor.y;
    EXPECT_FLOAT_EQ(a.t.box.h, 26);
  }
}

// The fade runs through the layer; reduce motion draws straight, with the same delays.
TEST(WickTooltip, FadesInAndOutUnlessMotionIsReduced) {
  soft_canvas c(400, 300);
  const wick_rect bounds = {0, 0, 400, 300};
  auto drawn = [&](tip &a, double now, bool instant) {
    c.clear(0, 0, 0);
    wick_draw_begin(c.painter, 0, 0, 1);
    wick_tooltip_draw(c.painter, nullptr, &a.t, &bounds, now, instant);
    wick_draw_end(c.painter);
    return c.at(a.t.box.x + 2, a.t.box.y + 2) != 0xFF000000u;
  };
  tip a;
  a.hover(1, A, 1.0);
  a.hover(1, A, 1.5);
  EXPECT_FALSE(drawn(a, 1.5, false));  // level 0
  EXPECT_TRUE(drawn(a, 1.6, false));
  EXPECT_NE(a.t.layer.texture, nullptr);
  a.leave(2.0);
  EXPECT_TRUE(drawn(a, 2.2, false));   // fading out
  EXPECT_FALSE(drawn(a, 2.25, false));

  tip b;
  b.hover(1, A, 1.0);
  b.hover(1, A, 1.5);
  EXPECT_TRUE(drawn(b, 1.5, true));
  EXPECT_EQ(b.t.layer.texture, nullptr);
  b.leave(2.0);
  EXPECT_FALSE(drawn(b, 2.01, true));
}
