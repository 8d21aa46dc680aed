// Pixel font widths and quads, and the theme palette.
#include <gtest/gtest.h>

#include "kit/draw/wick_draw_internal.h"
#include "soft_canvas.h"

namespace {

// Bounding box of lit pixels.
struct box {
  // Starts inside out, so the first lit pixel replaces all four edges. If nothing is lit, r and b
  // stay at -1 and the width comes out hugely negative, which cannot match an expected size.
  int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
};
box lit_box(soft_canvas &c) {
  box bx;
  for (int y = 0; y < c.surface->h; y++)
    for (int x = 0; x < c.surface->w; x++)
      if (c.red(x, y) > 0) {
        bx.l = std::min(bx.l, x);
        bx.t = std::min(bx.t, y);
        // The right and bottom edges are exclusive, so r - l is the width itself: a single lit
        // pixel at x = 3 gives l = 3, r = 4 and a width of 1.
        bx.r = std::max(bx.r, x + 1);
        bx.b = std::max(bx.b, y + 1);
      }
  return bx;
}

}  // namespace

// A glyph is 5 columns by 7 rows with one empty column between glyphs, so n glyphs span (6n - 1) *
// k device pixels, where k is a whole number. "AB" with k = 2 spans 11 * 2 = 22, and with its
// right edge at 40 it starts at 18. At scale 1.5 the box is counted in device pixels, but the
// returned width is logical: 10 / 1.5.
TEST(WickPixelFont, SizesAndWidths) {
  struct row {
    const char *text;
    float size, scale;
    int align;
    float x;
    int px_w, px_h;   // lit box
    float returned;   // logical width
    int left;         // lit box left edge in device pixels
  } rows[] = {
      {"A", 1, 1, 0, 3, 5, 7, 5, 3},
      {"A", 1, 1.5f, 0, 2, 10, 14, 10 / 1.5f, 3},     // k = 2
      {"A", 0.2f, 1, 0, 3, 5, 7, 5, 3},               // k never below 1
      {"\xc3\xa9", 1, 1, 0, 3, 11, 7, 11, 3},         // two '?' for the two bytes
      {"AB", 2, 1, 2, 40, 22, 14, 22, 18},            // right edge at 40
      {"AA", 1, 1, 1, 20, 11, 7, 11, 15},
  };
  for (const row &r : rows) {
    soft_canvas c(64, 48);
    wick_draw_begin(c.painter, 0, 0, r.scale);
    float w = wick_draw_pixel_text(c.painter, r.text, r.x, 4, r.size, &WHITE, r.align);
    wick_draw_end(c.painter);
    SCOPED_TRACE(r.text);
    EXPECT_NEAR(w, r.returned, 1e-4);
    box bx = lit_box(c);
    EXPECT_EQ(bx.r - bx.l, r.px_w);
    EXPECT_EQ(bx.b - bx.t, r.px_h);
    // The centred row's left edge falls on a half pixel; CentredTextRoundsItsLeftEdge checks it
    // separately.
    if (r.align != 1) {
      EXPECT_EQ(bx.l, r.left);
    }
    if (r.align == 2) {
      // Logical and device x can be compared directly here because the right-aligned row has scale
      // 1.
      EXPECT_EQ(bx.r, static_cast<int>(r.x));
    }
  }
}

TEST(WickPixelFont, CentredTextRoundsItsLeftEdge) {
  soft_canvas c;
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_draw_pixel_text(c.painter, "AA", 20, 4, 1, &WHITE, 1);  // 11 wide: left 14.5 -> 15
  wick_draw_end(c.painter);
  EXPECT_EQ(lit_box(c).l, 15);
}

TEST(WickPixelFont, MeasureWithoutDrawing) {
  // Three glyphs give 3 * 6 - 1 = 17. Without a painter there is no device scale to apply, so size
  // 2 exactly doubles it to 34.
  EXPECT_FLOAT_EQ(wick_draw_pixel_text_width(nullptr, "abc", 1), 17);
  EXPECT_FLOAT_EQ(wick_draw_pixel_text_width(nullptr, "abc", 2), 34);
  EXPECT_FLOAT_EQ(wick_draw_pixel_text_width(nullptr, "", 2), 0);
  EXPECT_FLOAT_EQ(wick_draw_pixel_text_width(nullptr, nullptr, 2), 0);
  // Size 0 measures nothing, although a small positive size such as 0.2 is raised to k = 1. Sizes
  // of zero or less must therefore be turned away before that minimum applies.
  EXPECT_FLOAT_EQ(wick_draw_pixel_text_width(nullptr, "a", 0), 0);
  soft_canvas c;
  wick_draw_begin(c.painter, 0, 0, 1.5f);
  EXPECT_NEAR(wick_draw_pixel_text_width(c.painter, "A", 1), 10 / 1.5f, 1e-5);
  EXPECT_FLOAT_EQ(wick_draw_pixel_text(c.painter, "", 0, 0, 1, &WHITE, 0), 0);
  EXPECT_FLOAT_EQ(wick_draw_pixel_text(c.painter, "A", 0, 0, -1, &WHITE, 0), 0);
  wick_draw_end(c.painter);
  EXPECT_FLOAT_EQ(wick_draw_pixel_text(nullptr, "A", 0, 0, 1, &WHITE, 0), 0);
}

// Each pixel row is split into runs of neighbouring set columns. For 'A' the top row is one run of
// three, the crossbar is one run of five, and the other five rows have two separate legs each: 1 +
// 1 + 5 * 2 = 12 quads, four vertices per quad.
TEST(WickPixelFont, RunsOfSetColumnsAreOneQuadEach) {
  struct row {
    const char *text;
    int quads;
  } rows[] = {{"-", 1}, {" ", 0}, {"A", 1 + 2 + 2 + 2 + 1 + 2 + 2}, {"0", 1 + 2 + 2 + 3 + 2 + 2 + 1}};
  for (const row &r : rows) {
    soft_canvas c;
    wick_draw_begin(c.painter, 0, 0, 1);
    wick_draw_pixel_text(c.painter, r.text, 2, 2, 1, &WHITE, 0);
    EXPECT_EQ(c.painter->vertex_count, 4 * r.quads) << r.text;
    wick_draw_end(c.painter);
  }
}

TEST(WickPixelFont, GlyphBitsOfTheGivenExamples) {
  // 'A' 7e 11 11 11 7e: read the columns back from the pixels.
  struct row {
    char ch;
    unsigned char cols[5];
  } rows[] = {{'A', {0x7e, 0x11, 0x11, 0x11, 0x7e}},
              {'0', {0x3e, 0x51, 0x49, 0x45, 0x3e}},
              {'?', {0x02, 0x01, 0x51, 0x09, 0x06}},
              {'a', {0x20, 0x54, 0x54, 0x54, 0x78}}};
  for (const row &r : rows) {
    soft_canvas c;
    char text[2] = {r.ch, 0};
    wick_draw_begin(c.painter, 0, 0, 1);
    wick_draw_pixel_text(c.painter, text, 10, 10, 1, &WHITE, 0);
    wick_draw_end(c.painter);
    for (int col = 0; col < 5; col++) {
      // Bit 0 is the top row and bit 6 the bottom one. The first column of 'A', 0x7e, has bits 1
      // to 6 set, so its top pixel is dark and the six below it are lit. Scale and size are 1, so
      // each bit is exactly one pixel.
      unsigned char bits = 0;
      for (int rowbit = 0; rowbit < 7; rowbit++)
        if (c.red(10 + col, 10 + rowbit) == 255) bits |= static_cast<unsigned char>(1 << rowbit);
      EXPECT_EQ(bits, r.cols[col]) << r.ch << " column " << col;
    }
  }
}

TEST(WickPixelFont, TextOutsideTheCullBoundsEmitsNothing) {
  soft_canvas c;
  wick_draw_begin(c.painter, 0, 0, 1);
  // The full width, 5 * 6 - 1 = 29, is returned even when no quad is emitted, so a caller's layout
  // does not depend on what is in view.
  float w = wick_draw_pixel_text(c.painter, "HELLO", 200, 4, 1, &WHITE, 0);
  EXPECT_FLOAT_EQ(w, 29);
  EXPECT_EQ(c.painter->vertex_count, 0);
  wick_draw_end(c.painter);
}

TEST(WickThemePalette, TwelveColoursExactly) {
  const unsigned int expected[12] = {0x0c0c0d, 0x18181a, 0xbec1c6, 0xe2e5e9, 0xf6f7f9, 0x3e3f42,
                                     0x989a9e, 0xf2f2f2, 0xebebeb, 0xeb424d, 0xf27a1f, 0x5c9eeb};
  const wick_color *pal = wick_theme_palette();
  // Both calls must return the same array, so callers may keep the pointer or compare it.
  ASSERT_EQ(pal, wick_theme_palette());
  for (int i = 0; i < 12; i++) {
    EXPECT_FLOAT_EQ(pal[i].r, (expected[i] >> 16 & 0xff) / 255.0f) << i;
    EXPECT_FLOAT_EQ(pal[i].g, (expected[i] >> 8 & 0xff) / 255.0f) << i;
    EXPECT_FLOAT_EQ(pal[i].b, (expected[i] & 0xff) / 255.0f) << i;
    EXPECT_FLOAT_EQ(pal[i].a, 1.0f) << i;
  }
}
