#include "kit/files/wick_scene.h"

#include "kit/draw/wick_draw_internal.h"
#include "canvas_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

struct scene_canvas : soft_canvas {
  wick_star stars[wick_scene_star_count];
  scene_canvas() : soft_canvas(240, 80) { wick_scene_stars_init(stars); }
  // Vertices queued (counted before the flush), then the picture's hash.
  int draw(const wick_scene &s, wick_rect r = {0, 0, 240, 80}) {
    clear(0, 0, 0);
    wick_draw_begin(painter, 0, 0, 1);
    int before = painter->vertex_count;
    wick_scene_draw_stars(painter, stars, &r, -s.scroll, 0, 1);
    wick_scene_draw(painter, &r, &s);
    int n = painter->vertex_count - before;
    wick_draw_end(painter);
    return n;
  }
  uint64_t hash() { return canvas_hash(*this); }
};

wick_scene at_time(float t, bool animating = true) {
  wick_scene s{};
  s.time = t;
  s.scroll = 0.05f * t;
  s.level = 0.5f;
  s.kick = 0.3f;
  s.animating = animating;
  return s;
}

// A time inside the first flight after 45 s.
float flight_time(void) {
  for (float t = 45; t < 2000; t += 0.25f)
    if (wick_scene_flight_at(t, nullptr, nullptr)) return t + 5;
  return -1;
}

}  // namespace

TEST(wick_scene, the_one_hash_and_its_uniform_draws) {
  EXPECT_EQ(wick_scene_hash(0), 0u);
  EXPECT_EQ(wick_scene_hash(1), 0x688990c0u);
  for (uint32_t x : {0u, 1u, 77u, 0xFFFFFFFFu}) {
    float u = wick_scene_uniform(x);
    EXPECT_GE(u, 0);
    EXPECT_LT(u, 1);
  }
  EXPECT_FLOAT_EQ(wick_noise2(3, 4, 99), 0);  // the gradients vanish at lattice points
  wick_star a[wick_scene_star_count], b[wick_scene_star_count];
  wick_scene_stars_init(a);
  wick_scene_stars_init(b);
  EXPECT_EQ(memcmp(a, b, sizeof a), 0);
  EXPECT_FLOAT_EQ(a[0].depth, 0.25f);
  EXPECT_FLOAT_EQ(a[172].depth, 0.88f);
  EXPECT_GE(a[172].size, 1.0f);
}

TEST(wick_scene, flights_start_after_45_seconds_skip_a_third_of_windows_and_last_10_seconds) {
  const float step = 0.01f;
  double on[60] = {};
  for (float t = 0; t < 45 * 60; t += step) {
    int k = 0;
    float pr = 0;
    if (!wick_scene_flight_at(t, &k, &pr)) continue;
    ASSERT_GE(t, 45);
    ASSERT_GE(pr, 0);
    ASSERT_LT(pr, 1);
    on[k] += step;
  }
  int flights = 0;
  for (int k = 1; k < 60; ++k) {
    if (wick_scene_hash((uint32_t)k + 4400) % 3 == 0) {
      EXPECT_EQ(on[k], 0) << k;  // window 1 is one of these
    } else {
      EXPECT_NEAR(on[k], 10, 0.1) << k;
      ++flights;
    }
  }
  EXPECT_GT(flights, 20);
  EXPECT_FALSE(wick_scene_flight_at(NAN, nullptr, nullptr));
}

TEST(wick_scene, same_inputs_draw_the_same_picture_and_birds_fly_only_while_animating) {
  scene_canvas c;
  float t = flight_time();
  ASSERT_GT(t, 0);
  c.draw(at_time(t));
  uint64_t first = c.hash();
  c.draw(at_time(t));
  EXPECT_EQ(c.hash(), first);
  c.draw(at_time(t, false));  // the same layers without the birds
  EXPECT_NE(c.hash(), first);
  // Outside a flight the animating flag changes nothing.
  c.draw(at_time(10, true));
  uint64_t moving = c.hash();
  c.draw(at_time(10, false));
  EXPECT_EQ(c.hash(), moving);
  c.draw(at_time(11, false));
  EXPECT_NE(c.hash(), moving);  // a later scene time moves the layers
  // The golden picture of this scene on the software renderer.
  EXPECT_EQ(moving, 0x6fa534dcd3e39745ull);
  if (const char *out = getenv("WICK_SCENE_PICTURE")) {
    c.draw(at_time(t));
    SDL_SaveBMP(c.surface, out);
  }
}

TEST(wick_scene, small_rects_and_missing_bands) {
  scene_canvas c;
  wick_scene s = at_time(20);
  EXPECT_EQ(c.draw(s, {0, 0, 240, 1}), 0);
  int stars_only = c.draw(s, {0, 0, 240, 4});
  EXPECT_GT(stars_only, 0);
  EXPECT_GT(c.draw(s, {0, 0, 240, 5}), stars_only);
  // Without bands, energy and band levels leave the boulders and pebbles alone.
  c.draw(s);
  uint64_t plain = c.hash();
  float bands[6] = {1, 1, 1, 1, 1, 1};
  s.energy = 1;
  s.band_levels = bands;
  c.draw(s);
  EXPECT_EQ(c.hash(), plain);
  s.bands = 6;
  c.draw(s);
  EXPECT_NE(c.hash(), plain);
}
