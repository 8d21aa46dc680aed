#include "kit/draw/wick_mascot.h"

#include "soft_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {
wick_mascot_params figure(float x, float y, float size, double elapsed) {
  wick_mascot_params m{};
  m.x = x;
  m.y = y;
  m.size = size;
  m.scale = 1;
  m.angle = 0.7;
  m.color = {0.4f, 0.8f, 1.0f, 1};
  m.glow = 1;
  m.glow_radius = 1;
  m.elapsed = elapsed;
  return m;
}

void draw(soft_canvas &c, const wick_mascot_params &m, float scale = 1) {
  c.clear(0, 0, 0);
  wick_draw_begin(c.painter, 0, 0, scale);
  wick_mascot_draw(c.painter, &m);
  wick_draw_end(c.painter);
  SDL_RenderFlush(c.renderer);
}

uint64_t pixels_hash(soft_canvas &c) {
  SDL_RenderFlush(c.renderer);
  uint64_t h = 1469598103934665603ull;
  const uint8_t *px = static_cast<const uint8_t *>(c.surface->pixels);
  for (int y = 0; y < c.surface->h; ++y)
    for (int x = 0; x < c.surface->w * 4; ++x) h = (h ^ px[y * c.surface->pitch + x]) * 1099511628211ull;
  return h;
}

int lit(soft_canvas &c, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  if (x1 < 0) x1 = c.surface->w;
  if (y1 < 0) y1 = c.surface->h;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += (c.at(x, y) & 0xFFFFFF) != 0;
  return n;
}
}  // namespace

// The same figure twice is the same picture, and pictures of three sizes at two moments of the
// fade-in stay as they were drawn when they were checked by eye.
TEST(Mascot, PicturesAreDeterministicAndStable) {
  struct row {
    float size;
    double elapsed;
    uint64_t hash;
  } rows[] = {
      {24, 0.12, 0x9139fb1d0fd021e6ull}, {24, 2.0, 0x828a2c3d68adc32cull},
      {70, 0.12, 0xd0d664ae6385db34ull}, {70, 2.0, 0x7171788b0f15145cull},
      {140, 0.12, 0x0348cab171d8b500ull}, {140, 2.0, 0xccdac4e470636ae3ull},
  };
  for (const row &r : rows) {
    soft_canvas a(200, 220), b(200, 220);
    draw(a, figure(100, 110, r.size, r.elapsed));
    draw(b, figure(100, 110, r.size, r.elapsed));
    uint64_t h = pixels_hash(a);
    EXPECT_EQ(h, pixels_hash(b)) << r.size;
    EXPECT_EQ(h, r.hash) << "size " << r.size << " at " << r.elapsed << " s";
  }
}

TEST(Mascot, FadesInThroughTheDissolve) {
  soft_canvas c(200, 220);
  draw(c, figure(100, 110, 140, 0.02));
  EXPECT_EQ(lit(c), 0) << "drawn before the fade-in began";
  int counts[3];
  const double times[3] = {0.06, 0.2, 0.5};
  for (int i = 0; i < 3; ++i) {
    draw(c, figure(100, 110, 140, times[i]));
    counts[i] = lit(c);
  }
  EXPECT_GT(counts[0], 0);
  EXPECT_LT(counts[0], counts[1]);
  EXPECT_LT(counts[1], counts[2]);
}

TEST(Mascot, ShapesGlowAndClip) {
  soft_canvas c(200, 220);
  wick_mascot_params m = figure(100, 110, 120, 2);
  draw(c, m);
  uint64_t jewel = pixels_hash(c);
  int with_glow = lit(c);
  for (int shape = 0; shape < 3; ++shape) {
    wick_mascot_params s = m;
    s.orb = shape == 0;
    s.cube = shape == 1;
    s.tetra = shape == 2;
    draw(c, s);
    EXPECT_GT(lit(c), 1000) << shape;
    EXPECT_NE(pixels_hash(c), jewel) << shape;
  }
  // Without glow (or with a radius too small to show) fewer pixels are lit, none in the corners.
  wick_mascot_params dark = m;
  dark.glow = 0;
  draw(c, dark);
  int without = lit(c);
  EXPECT_LT(without, with_glow);
  EXPECT_GT(without, 1000);
  // Inside a clip nothing is drawn outside it.
  c.clear(0, 0, 0);
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_rect clip{60, 60, 50, 40};
  wick_draw_set_clip(c.painter, &clip);
  wick_mascot_draw(c.painter, &m);
  wick_draw_end(c.painter);
  int inside = lit(c, 60, 60, 110, 100);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(lit(c), inside);
}

// Sizes and values that could overflow or reach float-to-int conversions draw safely: huge ones
// are capped and coarsened, bad ones draw nothing or take their fallbacks.
TEST(Mascot, HugeAndBadValuesAreSafe) {
  soft_canvas c(160, 120);
  for (float size : {0.0f, -5.0f, NAN, INFINITY}) {
    draw(c, figure(80, 60, size, 2));
    EXPECT_EQ(lit(c), 0) << size;
  }
  draw(c, figure(NAN, 60, 50, 2));
  EXPECT_EQ(lit(c), 0);
  for (float size : {2000.0f, 1e30f}) {
    draw(c, figure(80, 60, size, 2));
    EXPECT_GT(lit(c), 0) << size;  // far larger than the canvas: it covers part of it
  }
  wick_mascot_params m = figure(80, 60, 60, 2);
  m.scale = NAN;
  m.bob = INFINITY;
  m.glow = NAN;
  m.glow_radius = -INFINITY;
  m.angle = NAN;
  draw(c, m);
  EXPECT_GT(lit(c), 0);
  draw(c, figure(80, 60, 60, 2), 2.5f);  // a fractional device scale
  EXPECT_GT(lit(c), 0);
  wick_mascot_draw(nullptr, &m);
  wick_mascot_draw(c.painter, nullptr);
}

TEST(Mascot, MarkerStandsOnTheLaneWithALineAboveIt) {
  soft_canvas c(200, 120);
  wick_color green{0.3f, 1, 0.5f, 1};
  c.clear(0, 0, 0);
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_rect lane{20, 10, 160, 100};
  wick_mascot_marker(c.painter, &lane, 100, &green, 0, 1.0, false);
  wick_draw_end(c.painter);
  EXPECT_NE(c.at(100, 20) & 0xFFFFFF, 0u) << "no line above the figure";
  EXPECT_EQ(lit(c, 0, 0, 200, 10), 0);  // nothing above the lane
  EXPECT_GT(lit(c, 80, 90, 120, 110), 20);

  // A lane shorter than half the figure: no line, the figure cut at the lane.
  c.clear(0, 0, 0);
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_rect flat{20, 100, 160, 10};
  wick_mascot_marker(c.painter, &flat, 100, &green, 30, 1.0, true);
  wick_draw_end(c.painter);
  EXPECT_EQ(lit(c, 0, 0, 200, 100), 0);
  EXPECT_GT(lit(c, 20, 100, 180, 110), 0);
  wick_rect empty{20, 10, 0, 100};
  wick_mascot_marker(c.painter, &empty, 100, &green, 0, 1.0, false);
}
