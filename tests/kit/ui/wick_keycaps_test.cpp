#include "kit/ui/wick_keycaps.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/kit/draw/soft_canvas.h"

// Widths with the pixel font (no text system): a label is 6 per character less 1.
TEST(WickKeycaps, RowWidths) {
  struct row {
    const char *keys;
    float width;
  } rows[] = {
      {nullptr, 0},
      {"", 0},
      {"\t\t", 0},
      {"I", 19},                    // the minimum: as wide as high
      {"\xE2\x90\xA3", 49},         // the space bar
      {"\xE2\x80\xA6", 10},         // three dots
      {"Ctrl\tL", 34 + 3 + 19},     // floor(0.6 h + 23 + 0.5), a gap, the minimum
      {"\tCtrl\t\tL\t", 34 + 3 + 19},  // empty labels take no gap
  };
  for (const row &r : rows) EXPECT_FLOAT_EQ(wick_keycaps_width(nullptr, nullptr, 19, r.keys), r.width) << (r.keys ? r.keys : "(null)");

  const std::string long_label(40, 'W');
  EXPECT_FLOAT_EQ(wick_keycaps_width(nullptr, nullptr, 19, long_label.c_str()),
                  wick_keycaps_width(nullptr, nullptr, 19, long_label.substr(0, 31).c_str()));
  EXPECT_FLOAT_EQ(wick_keycaps_width(nullptr, nullptr, 19, long_label.c_str()), 196);
}

TEST(WickKeycaps, ChipFaceLipAndHighlight) {
  soft_canvas c(80, 30);
  wick_keycap_style st;
  wick_keycap_style_default(&st);
  wick_draw_begin(c.painter, 0, 0, 1);
  const float w = wick_keycaps_draw(c.painter, nullptr, &st, 0, 0, 19, "I", 1, false);
  wick_draw_end(c.painter);
  EXPECT_FLOAT_EQ(w, 19);
  EXPECT_NEAR(c.red(1, 10), 52, 1);   // palette 1 moved 13 % toward palette 7
  EXPECT_NEAR(c.red(1, 18), 10, 1);   // the lip: palette 0 darkened by a fifth
  EXPECT_NEAR(c.red(5, 0), 71, 2);    // the highlight: white at 0.1 over the face
  EXPECT_EQ(c.red(19, 10), 0);
  EXPECT_EQ(c.red(9, 8), 242);        // the stem of I, in palette 7

  // Alpha above 1 is 1, below 0 draws nothing; no painter or style draws nothing, same width.
  soft_canvas d(80, 30);
  wick_draw_begin(d.painter, 0, 0, 1);
  wick_keycaps_draw(d.painter, nullptr, &st, 0, 0, 19, "I", 7, false);
  EXPECT_FLOAT_EQ(wick_keycaps_draw(d.painter, nullptr, &st, 30, 0, 19, "I", -1, false), 19);
  EXPECT_FLOAT_EQ(wick_keycaps_draw(d.painter, nullptr, nullptr, 50, 0, 19, "I", 1, false), 19);
  wick_draw_end(d.painter);
  EXPECT_FLOAT_EQ(wick_keycaps_draw(nullptr, nullptr, &st, 0, 0, 19, "I", 1, false), 19);
  EXPECT_EQ(d.at(1, 10), c.at(1, 10));
  EXPECT_EQ(d.red(31, 10), 0);
  EXPECT_EQ(d.red(51, 10), 0);
}
