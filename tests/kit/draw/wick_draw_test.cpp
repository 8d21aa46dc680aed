// Painter: golden pixels on the software renderer, batching, levels and renderer-state restore.
#include "kit/draw/wick_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit/draw/wick_draw_internal.h"
#include "platform/plat_debug.h"
#include "gl_renderer.h"
#include "soft_canvas.h"

namespace {

// Opens a level at origin (0, 0) for the length of a block and closes it in the destructor. The
// tests read pixels only after that block, because ending the level is what sends the last pending
// batch to the renderer.
struct frame {
  soft_canvas &c;
  explicit frame(soft_canvas &canvas, float scale = 1.0f) : c(canvas) {
    wick_draw_begin(c.painter, 0, 0, scale);
  }
  ~frame() { wick_draw_end(c.painter); }
};

// Copies the canvas so that two can be compared whole. SDL may still hold queued commands, so they
// are flushed before the surface is read. The copy takes w * h pixels in one run, which relies on
// 32-bit pixels and rows without padding.
std::vector<Uint32> pixels(soft_canvas &c) {
  SDL_RenderFlush(c.renderer);
  const Uint32 *p = static_cast<const Uint32 *>(c.surface->pixels);
  return std::vector<Uint32>(p, p + c.surface->w * c.surface->h);
}

}  // namespace

TEST(WickDraw, RectEdgesRoundAndThinRectsKeepTheirCoverage) {
  soft_canvas c;
  {
    frame f(c);
    // The edges round separately, 10.3 to 10 and 20.6 to 21, so columns 10 to 20 light up: 11
    // pixels for a width of 10.3.
    wick_draw_rect(c.painter, 10.3f, 5, 10.3f, 4, &WHITE);  // 10.3 .. 20.6
    // Both edges round to 10, which would leave nothing. The rect keeps one column instead and
    // carries its width as alpha: 0.2 * 255 = 51.
    wick_draw_rect(c.painter, 10.2f, 20, 0.2f, 4, &WHITE);  // 10.2 .. 10.4
    wick_draw_rect(c.painter, 30, 5, 0, 4, &WHITE);          // no span: nothing
    wick_draw_rect(c.painter, 40, 5, NAN, 4, &WHITE);
  }
  EXPECT_EQ(c.red(9, 6), 0);
  EXPECT_EQ(c.red(10, 6), 255);
  EXPECT_EQ(c.red(20, 6), 255);
  EXPECT_EQ(c.red(21, 6), 0);
  EXPECT_EQ(c.lit_count_row(6), 11);
  EXPECT_EQ(c.red(10, 21), 51);  // 20% alpha
  EXPECT_EQ(c.lit_count_row(21), 1);
  EXPECT_EQ(c.lit_count_col(30), 0);
  EXPECT_EQ(c.lit_count_col(40), 0);
}

TEST(WickDraw, NegativeSizesAreSortedAndScaleMapsToDevicePixels) {
  soft_canvas c;
  {
    frame f(c, 2.0f);
    // The right edge is exclusive: device 10..16 lights columns 10 to 15, so 6 pixels in the row
    // and column 16 dark.
    wick_draw_rect(c.painter, 8, 4, -3, -2, &WHITE);  // x 5..8, y 2..4 -> device 10..16, 4..8
  }
  EXPECT_EQ(c.lit_count_row(5), 6);
  EXPECT_EQ(c.red(10, 4), 255);
  EXPECT_EQ(c.red(15, 7), 255);
  EXPECT_EQ(c.red(16, 7), 0);
  EXPECT_EQ(c.red(10, 8), 0);
}

TEST(WickDraw, OutlineWidthsAndSolidSmallRects) {
  struct row {
    float thickness;
    int edge_red;
    // Half a pixel is the turning point. A thickness of 0.4 draws one pixel at 0.4 * 255 = 102,
    // while 0.5 already draws a full one. Only the thickness of 2 reaches the second pixel in, at
    // column 11.
    int inner_red;
  } rows[] = {{0.4f, 102, 0}, {0.5f, 255, 0}, {2.0f, 255, 255}};
  for (const row &r : rows) {
    soft_canvas c;
    {
      frame f(c);
      wick_draw_rect_outline(c.painter, 10, 10, 20, 20, r.thickness, &WHITE);
    }
    SCOPED_TRACE(r.thickness);
    EXPECT_EQ(c.red(10, 20), r.edge_red);
    EXPECT_EQ(c.red(29, 20), r.edge_red);
    EXPECT_EQ(c.red(20, 10), r.edge_red);
    EXPECT_EQ(c.red(11, 20), r.inner_red);
    EXPECT_EQ(c.red(20, 20), 0);
  }
  soft_canvas c;
  {
    frame f(c);
    // Two borders of 2 need 4 pixels but the rect has 3, so the outline becomes a solid block.
    wick_draw_rect_outline(c.painter, 5, 5, 3, 3, 2, &WHITE);
    wick_draw_rect_outline(c.painter, 20, 5, 3, 3, 0, &WHITE);  // no thickness: nothing
  }
  for (int y = 5; y < 8; y++)
    for (int x = 5; x < 8; x++) EXPECT_EQ(c.red(x, y), 255) << x << "," << y;
  EXPECT_EQ(c.lit_count_row(6), 3);
}

// A line thinner than a pixel is dimmed, not narrowed. The total red of a 0.5 line must be about
// half that of a 1.0 line, and its brightest pixel may not pass half white, about 128 with one
// step of slack.
TEST(WickDraw, ThinDiagonalLineHasHalfTheInk) {
  auto ink = [](float width, int *peak) {
    soft_canvas c;
    {
      frame f(c);
      wick_draw_line(c.painter, 5, 5, 50, 35, width, &WHITE);
    }
    *peak = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) *peak = std::max(*peak, c.red(x, y));
    return c.total_red();
  };
  int peak_half, peak_one;
  long long half = ink(0.5f, &peak_half), one = ink(1.0f, &peak_one);
  // Also guards the division below against a blank canvas.
  EXPECT_GT(one, 0);
  EXPECT_NEAR(static_cast<double>(half) / one, 0.5, 0.05);
  EXPECT_LE(peak_half, 129);
  EXPECT_GT(peak_one, 160);
}

TEST(WickDraw, AxisAlignedLinesAreRects) {
  soft_canvas c;
  {
    frame f(c);
    wick_draw_line(c.painter, 10, 5, 10, 25, 2, &WHITE);   // x 9..11
    wick_draw_line(c.painter, 20, 30, 40, 30, 1, &WHITE);  // y 29.5..30.5 -> row 30 (rounded 30..31)
    wick_draw_line(c.painter, 50, 5, 50, 25, 0, &WHITE);   // no width: nothing
  }
  // The count covers the whole row, so it also shows that the line of width 0 at x = 50 left
  // nothing here.
  EXPECT_EQ(c.lit_count_row(15), 2);
  EXPECT_EQ(c.red(9, 15), 255);
  EXPECT_EQ(c.red(10, 15), 255);
  EXPECT_EQ(c.lit_count_col(30), 1);
  EXPECT_EQ(c.lit_count_col(50), 0);
}

// The second call swaps the last two corners, which reverses the winding. Every pixel must match,
// so callers may give corners in either order.
TEST(WickDraw, TriangleWindingDoesNotMatter) {
  soft_canvas a, b;
  {
    frame f(a);
    wick_draw_triangle(a.painter, 5, 5, 50, 12, 20, 40, &WHITE);
  }
  {
    frame f(b);
    wick_draw_triangle(b.painter, 5, 5, 20, 40, 50, 12, &WHITE);
  }
  EXPECT_GT(a.total_red(), 0);
  EXPECT_EQ(pixels(a), pixels(b));
  EXPECT_EQ(a.red(22, 18), 255);  // inside
  EXPECT_EQ(a.red(60, 40), 0);
}

// Polygons are drawn with 8 points but not with 2 or 9, bands with 16 columns but not with 1 or
// 17. A count outside the limits drops the whole shape; it isn't cut down to the first points that
// fit.
TEST(WickDraw, PointCountLimits) {
  const float xs[17] = {10, 20, 30, 35, 30, 20, 10, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23};
  const float ys[17] = {5, 5, 10, 20, 30, 35, 30, 20, 12, 12, 12, 12, 12, 12, 12, 12, 12};
  const float lys[17] = {40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40};
  struct row {
    const char *what;
    int count;
    bool band;
    bool draws;
  } rows[] = {{"polygon 2", 2, false, false}, {"polygon 8", 8, false, true},
              {"polygon 9", 9, false, false}, {"band 1", 1, true, false},
              {"band 16", 16, true, true},    {"band 17", 17, true, false}};
  for (const row &r : rows) {
    soft_canvas c;
    {
      frame f(c);
      if (r.band)
        wick_draw_band(c.painter, xs, ys, xs, lys, r.count, &WHITE);
      else
        wick_draw_polygon(c.painter, xs, ys, r.count, &WHITE);
    }
    EXPECT_EQ(c.total_red() > 0, r.draws) << r.what;
  }
}

TEST(WickDraw, BandFillsAConcaveShapeAndSharesACommonEndPoint) {
  // A "V" notch along the top, closing to one point on the right.
  const float ux[4] = {5, 20, 35, 55}, uy[4] = {5, 25, 5, 24};
  // The last lower point sits 0.005 under the upper one, so the tip is closed only nearly and the
  // band has to cope with ends that are not exactly equal.
  const float lx[4] = {5, 20, 35, 55}, ly[4] = {40, 40, 40, 24.005f};
  soft_canvas c;
  {
    frame f(c);
    wick_draw_band(c.painter, ux, uy, lx, ly, 4, &WHITE);
  }
  // Points at least two pixels from the outline (the software rasterizer is not exact on slopes).
  EXPECT_EQ(c.red(20, 35), 255);
  EXPECT_EQ(c.red(10, 30), 255);
  // At x = 20 the upper edge dips to y = 25, so y = 10 is above the shape. Filling the hull of the
  // points would light it.
  EXPECT_EQ(c.red(20, 10), 0);  // inside the notch
  EXPECT_EQ(c.red(44, 30), 255);
  EXPECT_EQ(c.red(49, 24), 255);  // near the shared tip
  EXPECT_EQ(c.red(58, 24), 0);
  // A band that is a line (no area) or transparent draws nothing.
  soft_canvas d;
  const wick_color clear = {1, 1, 1, 0};
  {
    frame f(d);
    // Upper and lower edges are the same points here, so every column has zero height.
    wick_draw_band(d.painter, ux, uy, ux, uy, 4, &WHITE);
    wick_draw_band(d.painter, ux, uy, lx, ly, 4, &clear);
  }
  EXPECT_EQ(d.total_red(), 0);
}

TEST(WickDraw, DiamondAndShadedQuad) {
  soft_canvas c;
  const wick_color red = {1, 0, 0, 1}, blue = {0, 0, 1, 1};
  const float qx[4] = {40, 60, 60, 40}, qy[4] = {10, 10, 30, 30};
  // Colours pair with the corners by index, clockwise from the top left: red along the top, blue
  // along the bottom. Row 11 must therefore still be mostly red and row 29 mostly blue.
  const wick_color qc[4] = {red, red, blue, blue};
  {
    frame f(c);
    wick_draw_diamond(c.painter, 15, 20, 10, 8, &WHITE);
    wick_draw_diamond(c.painter, 15, 40, 0, 8, &WHITE);  // no width: nothing
    wick_draw_quad_shaded(c.painter, qx, qy, qc);
  }
  EXPECT_EQ(c.red(15, 20), 255);
  EXPECT_EQ(c.red(6, 13), 0);  // outside the diamond's corner
  EXPECT_EQ(c.lit_count_row(40), 0);
  Uint32 top = c.at(50, 11), bottom = c.at(50, 29);
  EXPECT_GT(top >> 16 & 0xff, 200u);
  EXPECT_GT(bottom & 0xff, 200u);
}

TEST(WickDraw, GradientsRunAcrossTheRect) {
  soft_canvas c;
  const wick_color black = {0, 0, 0, 1};
  {
    frame f(c);
    wick_draw_rect_hgradient(c.painter, 0, 0, 64, 10, &black, &WHITE);
    wick_draw_rect_vgradient(c.painter, 0, 20, 10, 28, &WHITE, &black);
  }
  EXPECT_LT(c.red(0, 5), 8);
  EXPECT_GT(c.red(63, 5), 247);
  // Neighbours may be equal but never fall, which catches a seam or a reversed part that the two
  // end checks would miss.
  for (int x = 1; x < 64; x++) EXPECT_GE(c.red(x, 5), c.red(x - 1, 5));
  EXPECT_GT(c.red(5, 20), c.red(5, 47));
}

// Opacity multiplies the colour's alpha and applies to the rects drawn after it is set. White at
// 0.5 gives 127.5, stored as 128; with a colour alpha of 0.5 as well it is 0.25 * 255, stored as
// 64.
TEST(WickDraw, OpacityAndColourPacking) {
  soft_canvas c;
  const wick_color half_alpha = {1, 1, 1, 0.5f}, nan_alpha = {1, 1, 1, NAN};
  {
    frame f(c);
    wick_draw_set_opacity(c.painter, 0.5f);
    wick_draw_rect(c.painter, 0, 0, 10, 10, &WHITE);
    wick_draw_rect(c.painter, 10, 0, 10, 10, &half_alpha);
    wick_draw_set_opacity(c.painter, NAN);  // means 1
    wick_draw_rect(c.painter, 20, 0, 10, 10, &WHITE);
    // NaN is read differently in the two places: as an opacity it means 1, as a colour's alpha it
    // means 0, so this rect stays dark.
    wick_draw_rect(c.painter, 30, 0, 10, 10, &nan_alpha);
    wick_draw_set_opacity(c.painter, 7);  // clamped to 1
    wick_draw_rect(c.painter, 40, 0, 10, 10, &WHITE);
  }
  EXPECT_EQ(c.red(5, 5), 128);
  EXPECT_EQ(c.red(15, 5), 64);
  EXPECT_EQ(c.red(25, 5), 255);
  EXPECT_EQ(c.red(35, 5), 0);
  EXPECT_EQ(c.red(45, 5), 255);
}

TEST(WickDraw, NestedLevelsStartFreshAndRestoreTheEnclosingLevel) {
  soft_canvas c;
  {
    frame f(c);
    wick_draw_set_opacity(c.painter, 0.25f);
    wick_draw_begin(c.painter, 0, 0, 1);
    EXPECT_FLOAT_EQ(c.painter->level.opacity, 1.0f);  // not inherited
    // Were the outer 0.25 inherited, this would give 0.125 and a red of about 32 instead of the
    // 128 checked below.
    wick_draw_set_opacity(c.painter, 0.5f);
    wick_draw_rect(c.painter, 0, 0, 10, 10, &WHITE);
    wick_draw_end(c.painter);
    wick_draw_begin(c.painter, 20, 0, 1);
    wick_draw_rect(c.painter, 0, 0, 10, 10, &WHITE);  // the sibling is at full opacity
    wick_draw_end(c.painter);
    wick_draw_rect(c.painter, 40, 0, 10, 10, &WHITE);  // the enclosing level's 0.25 again
  }
  EXPECT_EQ(c.red(5, 5), 128);
  EXPECT_EQ(c.red(25, 5), 255);
  EXPECT_EQ(c.red(45, 5), 64);
}

// Twenty levels are opened and only 17 can be saved. The three refused ones still each take an
// end, so begin and end stay paired however deep the caller goes. Origins replace the enclosing
// one and do not add up: level 3 reads 3, not 2 + 3.
TEST(WickDraw, DeepNestingWarnsAndStillRestoresEveryLevel) {
  soft_canvas c;
  int warnings = wick_debug_warn_count();
  wick_draw_begin(c.painter, 0, 0, 1);
  for (int depth = 2; depth <= 20; depth++) wick_draw_begin(c.painter, float(depth), 0, 1);
  EXPECT_GT(wick_debug_warn_count(), warnings);
  for (int depth = 20; depth >= 2; depth--) {
    float x;
    // Either output pointer may be null when only one coordinate is wanted.
    wick_draw_get_origin(c.painter, &x, nullptr);
    // Levels past the saved stack are refused: they keep the deepest saved origin.
    EXPECT_FLOAT_EQ(x, float(depth <= 17 ? depth : 17)) << depth;
    wick_draw_end(c.painter);
  }
  float x = -1;
  wick_draw_get_origin(c.painter, &x, nullptr);
  EXPECT_FLOAT_EQ(x, 0.0f);
  wick_draw_end(c.painter);
  EXPECT_EQ(c.painter->level_count, 0);
  wick_draw_end(c.painter);  // with no level open: ignored
  EXPECT_EQ(c.painter->level_count, 0);
}

TEST(WickDraw, OutermostLevelRestoresTheRendererState) {
  soft_canvas c;
  SDL_Renderer *r = c.renderer;
  SDL_RenderSetScale(r, 2.0f, 2.0f);
  SDL_Rect vp = {2, 3, 20, 15}, clip = {1, 1, 8, 6};
  SDL_RenderSetViewport(r, &vp);
  SDL_RenderSetClipRect(r, &clip);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_ADD);
  SDL_SetRenderDrawColor(r, 1, 2, 3, 4);
  // The state is read back from SDL before drawing and compared with a second read afterwards, so
  // any rounding SDL applies to the rects cancels out.
  SDL_Rect vp0, clip0;
  SDL_RenderGetViewport(r, &vp0);
  SDL_RenderGetClipRect(r, &clip0);

  // The painter applies its 1.5 itself. While the level is open the renderer's own scale is 1 and
  // its clip is off, so device coordinates are not scaled twice.
  wick_draw_begin(c.painter, 0, 0, 1.5f);
  float sx, sy;
  SDL_RenderGetScale(r, &sx, &sy);
  EXPECT_FLOAT_EQ(sx, 1.0f);
  EXPECT_FALSE(SDL_RenderIsClipEnabled(r));
  const wick_rect inner = {2, 2, 10, 10};
  wick_draw_set_clip(c.painter, &inner);
  wick_draw_rect(c.painter, 0, 0, 40, 30, &WHITE);
  wick_draw_end(c.painter);

  // SDL holds the viewport and clip multiplied by the current render scale. The scale therefore
  // has to be back at 2 before those two are restored, or they would read back with other numbers.
  SDL_RenderGetScale(r, &sx, &sy);
  EXPECT_FLOAT_EQ(sx, 2.0f);
  EXPECT_FLOAT_EQ(sy, 2.0f);
  SDL_Rect vp1, clip1;
  SDL_RenderGetViewport(r, &vp1);
  SDL_RenderGetClipRect(r, &clip1);
  EXPECT_EQ(std::memcmp(&vp0, &vp1, sizeof vp0), 0);
  EXPECT_TRUE(SDL_RenderIsClipEnabled(r));
  EXPECT_EQ(std::memcmp(&clip0, &clip1, sizeof clip0), 0);
  SDL_BlendMode mode;
  SDL_GetRenderDrawBlendMode(r, &mode);
  EXPECT_EQ(mode, SDL_BLENDMODE_ADD);
  Uint8 rgba[4];
  SDL_GetRenderDrawColor(r, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
  EXPECT_EQ(rgba[0], 1);
  EXPECT_EQ(rgba[3], 4);
}

TEST(WickDraw, ClipLimitsPixelsAndCullsWhatLiesOutside) {
  soft_canvas c;
  int culled0;
  {
    frame f(c, 2.0f);
    const wick_rect clip = {5.2f, 5, 10, 5};  // device 10.4 .. 30.4 -> 10 .. 30
    wick_draw_set_clip(c.painter, &clip);
    wick_rect got;
    EXPECT_TRUE(wick_draw_get_clip(c.painter, &got));
    // The getter returns the clip as it was given, in logical units, not the rounded device edge
    // (10 / 2 = 5).
    EXPECT_FLOAT_EQ(got.x, 5.2f);
    culled0 = wick_draw_culled_count(c.painter);
    wick_draw_rect(c.painter, 0, 0, 32, 24, &WHITE);
    // Starts at device x 40, past the clip's right edge at 30, so it is counted as culled and adds
    // no geometry.
    wick_draw_rect(c.painter, 20, 0, 5, 5, &WHITE);  // entirely right of the clip
    EXPECT_EQ(wick_draw_culled_count(c.painter), culled0 + 1);
    // 4.5 * 2 = 9 stops short of the clip's left edge at device 10. The next rect reaches 11 and
    // 12, so it overlaps in both directions.
    EXPECT_FALSE(wick_draw_visible(c.painter, 0, 0, 4.5f, 4));
    EXPECT_TRUE(wick_draw_visible(c.painter, 0, 0, 5.5f, 6));
    wick_draw_set_clip(c.painter, nullptr);
    EXPECT_FALSE(wick_draw_get_clip(c.painter, nullptr));
  }
  // The rect covers the whole canvas, so what is lit is the clip itself: 30 - 10 = 20 columns, and
  // 10 rows from device y 10 to 20.
  EXPECT_EQ(c.lit_count_row(15), 20);
  EXPECT_EQ(c.red(10, 15), 255);
  EXPECT_EQ(c.red(9, 15), 0);
  EXPECT_EQ(c.red(30, 15), 0);
  EXPECT_EQ(c.lit_count_col(15), 10);
}

TEST(WickDraw, EmptyClipDrawsNothing) {
  soft_canvas c;
  {
    frame f(c);
    // A clip is not widened to one pixel as a thin rect is: 10 and 10.2 both round to 10 and
    // nothing may pass. An empty clip must not be mistaken for no clip.
    const wick_rect clip = {10, 10, 0.2f, 20};  // rounds to zero width
    wick_draw_set_clip(c.painter, &clip);
    wick_draw_rect(c.painter, 0, 0, 64, 48, &WHITE);
    wick_draw_triangle(c.painter, 0, 0, 60, 0, 0, 40, &WHITE);
  }
  EXPECT_EQ(c.total_red(), 0);
}

TEST(WickDraw, NestedLevelDropsTheClipAndGetsItBackAtItsEnd) {
  soft_canvas c;
  {
    frame f(c);
    const wick_rect clip = {0, 0, 10, 10};
    wick_draw_set_clip(c.painter, &clip);
    wick_draw_begin(c.painter, 20, 0, 1);
    // Lands at x 20..30, y 20..30, fully outside the enclosing 10 x 10 clip, so it shows only if
    // that clip is really off.
    wick_draw_rect(c.painter, 0, 20, 10, 10, &WHITE);  // the nested level has no clip
    wick_draw_end(c.painter);
    wick_draw_rect(c.painter, 0, 0, 30, 30, &WHITE);  // clipped again
  }
  EXPECT_EQ(c.red(25, 25), 255);
  EXPECT_EQ(c.red(5, 5), 255);
  EXPECT_EQ(c.red(15, 5), 0);
}

TEST(WickDraw, BatchingCountsGeometryCalls) {
  soft_canvas c;
  // The counter keeps running across frames, so the checks use the difference from a stored value.
  int calls = wick_draw_geometry_calls(c.painter);
  {
    frame f(c);
    wick_draw_rect(c.painter, 0, 0, 4, 4, &WHITE);
    // One batch has one blend mode, so the change sends the first rect on its own. The second goes
    // out by itself too, which makes two calls.
    wick_draw_set_additive(c.painter, true);
    wick_draw_rect(c.painter, 5, 0, 4, 4, &WHITE);
    wick_draw_set_additive(c.painter, false);
  }
  EXPECT_EQ(wick_draw_geometry_calls(c.painter) - calls, 2);

  calls = wick_draw_geometry_calls(c.painter);
  {
    frame f(c);
    // Four vertices per rect, so 2048 rects fill the batch to exactly 8192 without sending it.
    // They occupy rows 0 to 34, which leaves row 40 free for the rect that overflows.
    for (int i = 0; i < 2048; i++) wick_draw_rect(c.painter, float(i % 60), float(i / 60), 1, 1, &WHITE);
    EXPECT_EQ(c.painter->vertex_count, 8192);
    EXPECT_EQ(wick_draw_geometry_calls(c.painter) - calls, 0);
    wick_draw_rect(c.painter, 0, 40, 1, 1, &WHITE);  // the 8193rd vertex starts a new batch
    EXPECT_EQ(wick_draw_geometry_calls(c.painter) - calls, 1);
  }
  // The second call is the end of the frame sending the single rect left over.
  EXPECT_EQ(wick_draw_geometry_calls(c.painter) - calls, 2);
  EXPECT_EQ(c.red(0, 40), 255);
}

TEST(WickDraw, AdditiveBatchesAdd) {
  soft_canvas c;
  c.clear(100, 0, 0);
  // NOTE: the software renderer draws triangles of one colour with plain blending whatever the
  // mode, so these rects carry two slightly different corner colours.
  const wick_color a = {0.4f, 0.4f, 0.4f, 1}, b = {0.4f, 0.4f, 0.4f, 0.99f};
  {
    frame f(c);
    wick_draw_set_additive(c.painter, true);
    wick_draw_rect_hgradient(c.painter, 0, 0, 10, 10, &a, &b);
    wick_draw_set_additive(c.painter, false);
    wick_draw_rect_hgradient(c.painter, 20, 0, 10, 10, &a, &b);
  }
  // 0.4 * 255 = 102 is added to the background's 100. With plain blending the nearly opaque rect
  // replaces the background and leaves about 102. The tolerance of 3 absorbs the 0.99 alpha.
  EXPECT_NEAR(c.red(5, 5), 100 + 102, 3);
  EXPECT_NEAR(c.red(25, 5), 102, 3);
}

TEST(WickDraw, TextureQuadRoundsItsPlaceAndModulates) {
  soft_canvas c;
  SDL_Texture *t = SDL_CreateTexture(c.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 4, 4);
  std::vector<Uint32> white(16, 0xFFFFFFFFu);
  // 16 is the pitch in bytes: 4 pixels of 4 bytes.
  SDL_UpdateTexture(t, nullptr, white.data(), 16);
  const wick_color red = {1, 0, 0, 1};
  {
    frame f(c);
    wick_draw_rect(c.painter, 30, 30, 2, 2, &WHITE);  // pending geometry goes out first
    // The offset of 1 is added to x, so 2.6 ends up at 4 and 3.4 at 3. The quad covers x 4..8 and
    // y 3..7, whole pixels with no blur at the edges, and white times red gives pure red.
    wick_draw_texture_quad(c.painter, t, 2.6f, 3.4f, 1, 0, 4, 4, &red);
    int culled = wick_draw_culled_count(c.painter);
    wick_draw_texture_quad(c.painter, t, 200, 3, 0, 0, 4, 4, &red);
    EXPECT_EQ(wick_draw_culled_count(c.painter), culled + 1);
  }
  EXPECT_EQ(c.at(4, 3), 0xFFFF0000u);
  EXPECT_EQ(c.at(7, 6), 0xFFFF0000u);
  // Only the colour bits are compared; the alpha of an untouched pixel does not matter here.
  EXPECT_EQ(c.at(3, 3) & 0xFFFFFF, 0u);
  EXPECT_EQ(c.at(8, 3) & 0xFFFFFF, 0u);
  EXPECT_EQ(c.red(30, 30), 255);
  SDL_DestroyTexture(t);
}

TEST(WickDraw, SnapAndNullPainter) {
  soft_canvas c;
  wick_draw_begin(c.painter, 0.25f, 0, 1.5f);
  // Snapping rounds in device space and maps back: 1.0 * 1.5 + 0.25 = 1.75 rounds to 2, then the
  // origin and scale are undone. The result, about 1.167, is logical and can go straight into a
  // draw call.
  EXPECT_FLOAT_EQ(wick_draw_snap(c.painter, 1.0f), (2.0f - 0.25f) / 1.5f);
  wick_draw_end(c.painter);
  // Without a painter the mapping is origin 0 and scale 1, so this is plain rounding. The calls
  // below must also return neutral values or do nothing.
  EXPECT_FLOAT_EQ(wick_draw_snap(nullptr, 2.4f), 2.0f);
  EXPECT_FLOAT_EQ(wick_draw_scale(nullptr), 1.0f);
  EXPECT_EQ(wick_draw_renderer(nullptr), nullptr);
  float x = 5, y = 5;
  wick_draw_get_origin(nullptr, &x, &y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  wick_draw_rect(nullptr, 0, 0, 1, 1, &WHITE);
  wick_draw_begin(nullptr, 0, 0, 1);
  EXPECT_FALSE(wick_draw_visible(nullptr, 0, 0, 1, 1));
  EXPECT_EQ(wick_draw_create(nullptr), nullptr);
}

TEST(WickDraw, ScaleOfZeroOrNaNMeansOne) {
  soft_canvas c;
  wick_draw_begin(c.painter, 0, 0, 0);
  EXPECT_FLOAT_EQ(wick_draw_scale(c.painter), 1.0f);
  // Opened inside the first level, so each begin needs its own end below.
  wick_draw_begin(c.painter, 0, 0, NAN);
  EXPECT_FLOAT_EQ(wick_draw_scale(c.painter), 1.0f);
  wick_draw_end(c.painter);
  wick_draw_end(c.painter);
}

TEST(WickDraw, SoftwareRendererHasNoCustomBlendsAndResetRemakesTheWhiteTexture) {
  soft_canvas c;
  EXPECT_FALSE(c.painter->premultiplied_supported);
  EXPECT_FALSE(c.painter->mask_supported);
  {
    frame f(c);
    wick_draw_rect(c.painter, 0, 0, 5, 5, &WHITE);
    // Called while a level is open on purpose: the frame's end must still work with an empty
    // batch.
    wick_draw_reset(c.painter);  // the pending batch is dropped
  }
  EXPECT_EQ(c.red(2, 2), 0);
  EXPECT_EQ(c.painter->device_generation, 1);
  // An assert, because the next frame draws with this texture and has no point without it.
  ASSERT_NE(c.painter->white, nullptr);
  {
    frame f(c);
    wick_draw_rect(c.painter, 0, 0, 5, 5, &WHITE);
  }
  EXPECT_EQ(c.red(2, 2), 255);
}

// Skipped where no OpenGL renderer can be made. The blends missing on the software renderer must
// be found here, and found again after a reset.
TEST(WickDraw, OpenGLRendererHasBothCustomBlends) {
  SDL_Renderer *r = test_gl_renderer();
  if (!r) GTEST_SKIP() << "no OpenGL renderer here";
  wick_painter *p = wick_draw_create(r);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->premultiplied_supported);
  EXPECT_TRUE(p->mask_supported);
  wick_draw_reset(p);
  EXPECT_TRUE(p->premultiplied_supported);
  // Geometry goes through and reads back; additive batches add.
  SDL_SetRenderDrawColor(r, 100, 0, 0, 255);
  SDL_RenderClear(r);
  const wick_color dim = {0.4f, 0.4f, 0.4f, 1};
  wick_draw_begin(p, 0, 0, 1);
  wick_draw_rect(p, 10, 10, 20, 20, &WHITE);
  wick_draw_set_additive(p, true);
  // One flat colour is enough here, unlike on the software renderer: 100 + 102 = 202 in red, and
  // 102 in blue, where the background has none.
  wick_draw_rect(p, 40, 10, 10, 10, &dim);
  wick_draw_end(p);
  Uint32 px = 0;
  SDL_Rect one = {15, 15, 1, 1};
  // Read only after the level has ended, since the additive rect is still pending until then. The
  // pitch of 4 bytes fits the single pixel requested.
  SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
  EXPECT_EQ(px, 0xFFFFFFFFu);
  one.x = 45;
  SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
  EXPECT_NEAR(static_cast<int>(px >> 16 & 0xff), 202, 1);
  EXPECT_NEAR(static_cast<int>(px & 0xff), 102, 1);
  // Only the painter is created by this test, so only the painter is destroyed; the renderer is
  // left to its helper.
  wick_draw_destroy(p);
}
