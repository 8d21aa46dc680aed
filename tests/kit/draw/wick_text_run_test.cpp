// Text runs: the cache (sharing, keys, ageing, pressure, clear), texture geometry and tiles of long runs.
#include <gtest/gtest.h>

#include <string>

#include "text_test_env.h"

static const wick_color k_white = {1, 1, 1, 1};
static const wick_color k_red = {1, 0, 0, 1};

// Walks the bucket's chain of run indices, which ends at a negative one. Different keys can share
// a bucket, so all four parts of the key are compared. It only reads, so looking a run up does not
// make it count as recently used.
static wick_text_run *find_run(wick_text *t, int kind, int px, int weight, const char *s) {
  int slot = t->buckets[wick_text_hash(kind, px, weight, s, (int)strlen(s)) % WICK_TEXT_BUCKETS];
  for (; slot >= 0; slot = t->runs[slot].next)
    if (t->runs[slot].kind == kind && t->runs[slot].px == px && t->runs[slot].weight == weight &&
        strcmp(t->runs[slot].text, s) == 0)
      return &t->runs[slot];
  return nullptr;
}

struct WickTextRun : testing::Test {
  text_canvas c{640, 120};
  float draw(const char *s, int kind = 0, int weight = 400, const wick_color *col = &k_white, float x = 4) {
    // The scale is 1 and the size 16, so runs drawn through this helper are found under px = 16.
    wick_draw_begin(c.painter, 0, 0, 1);
    float w = wick_text_draw(c.text, c.painter, kind, s, x, 4, 16, weight, col, 0);
    wick_draw_end(c.painter);
    return w;
  }
};

TEST_F(WickTextRun, HashFollowsTheKeyRecipe) {
  // Kind, weight and pixel size are mixed in first, then each byte of the text takes one xor and
  // one multiply. Kind 0 adds nothing here.
  uint32_t h = (0u * 0x9e3779b1u) ^ (400u * 0xc2b2ae3du) ^ (16u * 0x85ebca77u) ^ 0x811c9dc5u;
  h = (h ^ 'a') * 16777619u;
  EXPECT_EQ(wick_text_hash(0, 16, 400, "a", 1), h);
}

TEST_F(WickTextRun, TwoColoursShareOneRunAndTexture) {
  draw("Shared");
  // Colour is not part of the key, so the second draw has to reuse the white run's texture and
  // tint it while drawing.
  draw("Shared", 0, 400, &k_red);
  EXPECT_EQ(c.text->run_count, 1);
  EXPECT_EQ(c.text->textures_made, 1);
}

TEST_F(WickTextRun, WeightAndKindAreSeparateRuns) {
  draw("Keyed", 0, 400);
  draw("Keyed", 0, 700);
  draw("Keyed", 1, 400);
  EXPECT_EQ(c.text->run_count, 3);
  EXPECT_NE(find_run(c.text, 0, 16, 700, "Keyed"), nullptr);
  EXPECT_NE(find_run(c.text, 1, 16, 400, "Keyed"), nullptr);
}

TEST_F(WickTextRun, RunsAgeOutAfter120IdleTicks) {
  draw("idle");
  draw("busy");
  // "busy" is drawn again at tick 120 and is one tick old at the end, while "idle" has gone 121
  // ticks unused, one more than allowed.
  for (int i = 1; i <= 121; i++) {
    wick_text_tick(c.text);
    if (i % 120 == 0) draw("busy");
  }
  EXPECT_EQ(find_run(c.text, 0, 16, 400, "idle"), nullptr);
  EXPECT_NE(find_run(c.text, 0, 16, 400, "busy"), nullptr);
  // Idle for exactly 120 ticks is still kept.
  draw("edge");
  for (int i = 0; i < 120; i++) wick_text_tick(c.text);
  EXPECT_NE(find_run(c.text, 0, 16, 400, "edge"), nullptr);
}

TEST_F(WickTextRun, The257thStringEvictsTheLeastRecent) {
  for (int i = 0; i < 256; i++) {
    draw(("label " + std::to_string(i)).c_str());
    // The other 255 labels are all drawn after this tick and so share one age, which leaves label
    // 0 as the only possible victim.
    if (i == 0) wick_text_tick(c.text);  // label 0 is the oldest
  }
  EXPECT_EQ(c.text->run_count, 256);
  draw("label 256");
  EXPECT_EQ(c.text->run_count, 256);
  EXPECT_EQ(find_run(c.text, 0, 16, 400, "label 0"), nullptr);
  EXPECT_NE(find_run(c.text, 0, 16, 400, "label 1"), nullptr);
  EXPECT_NE(find_run(c.text, 0, 16, 400, "label 256"), nullptr);
}

TEST_F(WickTextRun, MeasuredStringsDoNotPushOutTexturesOfTheSameFrame) {
  draw("on screen");
  // 300 strings are more than the cache's 256 runs, so some must be evicted. No tick happens in
  // between, so the drawn run still belongs to the current frame and must keep its texture.
  for (int i = 0; i < 300; i++) {
    float w, h;
    wick_text_measure(c.text, c.painter, 0, ("measured " + std::to_string(i)).c_str(), 16, 400, &w, &h);
  }
  wick_text_run *r = find_run(c.text, 0, 16, 400, "on screen");
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->tiles.at(0).texture, nullptr);
}

TEST_F(WickTextRun, TextureGeometryAtSixteenPixels) {
  draw("Margins");
  wick_text_run *r = find_run(c.text, 0, 16, 400, "Margins");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->margin_x, 4);
  EXPECT_EQ(r->margin_y, 6);
  // The margin is added on both sides: 2 * 4 across and 2 * 6 down.
  EXPECT_EQ(r->tex_w, r->width + 8);
  EXPECT_EQ(r->tex_h, r->ascent + r->descent + 12);
  int w = 0, h = 0;
  ASSERT_EQ(r->tiles.size(), 1u);
  SDL_QueryTexture(r->tiles[0].texture, nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, r->tex_w);
  EXPECT_EQ(h, r->tex_h);
}

TEST_F(WickTextRun, ClearReshapesAndRerendersEverything) {
  draw("again");
  // The counters are running totals that clearing does not reset, so the test compares them with
  // these saved values. The second draw must leave the shape count alone, which proves the run was
  // cached before the clear.
  const long long shapes = c.text->shapes, made = c.text->textures_made;
  draw("again");
  EXPECT_EQ(c.text->shapes, shapes);
  wick_text_clear(c.text);
  EXPECT_EQ(c.text->run_count, 0);
  draw("again");
  EXPECT_GT(c.text->shapes, shapes);
  EXPECT_EQ(c.text->textures_made, made + 1);
}

TEST_F(WickTextRun, TextOutsideTheTargetIsMeasuredButNeverRendered) {
  wick_draw_begin(c.painter, 0, 0, 1);
  float w = wick_text_draw(c.text, c.painter, 0, "far away", 5000, 5000, 16, 400, &k_white, 0);
  wick_draw_end(c.painter);
  EXPECT_GT(w, 0);
  EXPECT_EQ(c.text->textures_made, 0);
}

TEST_F(WickTextRun, RunsWiderThanOneTextureAreDrawnInTiles) {
  std::string line(3000, 'W');
  c.clear();
  float w = draw(line.c_str(), 1);
  // Makes sure the line really is too wide for one texture of 16384 pixels; otherwise the tile
  // checks below would prove nothing.
  ASSERT_GT(w, 16384);
  wick_text_run *r = find_run(c.text, 1, 16, 400, line.c_str());
  ASSERT_NE(r, nullptr);
  ASSERT_GE(r->tiles.size(), 2u);
  // Only the tile in view was rendered, and it shows.
  EXPECT_TRUE(r->tiles[0].rendered);
  // The last tile starts far to the right of the 640-pixel canvas, so no texture is spent on it
  // yet.
  EXPECT_FALSE(r->tiles.back().rendered);
  EXPECT_GT(c.lit(0, 0, 640, 40), 100);
  // The end of the line, scrolled into view, is drawn from the last tile.
  c.clear();
  // Starting at 600 - w puts the end of the line at x = 600 and pushes the first tile far off the
  // left side.
  draw(line.c_str(), 1, 400, &k_white, 600 - w);
  // Looked up afresh, so the test does not rely on the earlier pointer staying valid across a
  // draw.
  r = find_run(c.text, 1, 16, 400, line.c_str());
  EXPECT_TRUE(r->tiles.back().rendered);
  EXPECT_GT(c.lit(500, 0, 600, 40), 50);
  // The ten pixels from 600 to 610 are left out to allow for glyph edges reaching slightly past
  // the measured width.
  EXPECT_EQ(c.lit(610, 0, 640, 40), 0);
}
