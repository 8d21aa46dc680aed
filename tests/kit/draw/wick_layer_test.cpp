// Painter layers: ensure and the registry, the push stack, composite and dissolve.
#include "kit/draw/wick_layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "gl_renderer.h"
#include "kit/draw/wick_dissolve.h"
#include "kit/draw/wick_draw_internal.h"
#include "soft_canvas.h"

namespace {

// Whether the frame was unhashable: a texture was made since the last take.
bool texture_made(SDL_Renderer *r) {
  uint64_t d;
  bool u = false;
  wick_fingerprint_take(r, &d, &u);
  return u;
}

}  // namespace

TEST(WickLayer, EnsureReusesUntilTheSizeOrTheDeviceChanges) {
  soft_canvas c;
  wick_fingerprint_track(c.renderer, true);
  texture_made(c.renderer);
  wick_layer layer{};
  ASSERT_EQ(wick_layer_ensure(c.painter, &layer, 20, 10), 0);
  EXPECT_TRUE(texture_made(c.renderer));
  EXPECT_EQ(wick_layer_ensure(c.painter, &layer, 20, 10), 0);
  EXPECT_FALSE(texture_made(c.renderer));
  EXPECT_EQ(wick_layer_ensure(c.painter, &layer, 21, 10), 0);
  EXPECT_TRUE(texture_made(c.renderer));
  EXPECT_EQ(layer.width, 21);
  wick_draw_reset(c.painter);
  texture_made(c.renderer);
  EXPECT_EQ(wick_layer_ensure(c.painter, &layer, 21, 10), 0);
  EXPECT_TRUE(texture_made(c.renderer));
  // Sides below 1 become 1; over 16384 fails and leaves the layer as it was.
  wick_layer small{};
  EXPECT_EQ(wick_layer_ensure(c.painter, &small, 0, -5), 0);
  EXPECT_EQ(small.width, 1);
  EXPECT_EQ(small.height, 1);
  EXPECT_EQ(wick_layer_ensure(c.painter, &small, 16385, 4), -1);
  EXPECT_EQ(wick_layer_ensure(nullptr, &small, 4, 4), -1);
  // Freeing forgets the texture in the registry.
  SDL_Texture *old = layer.texture;
  wick_layer_free(&layer);
  EXPECT_EQ(layer.texture, nullptr);
  EXPECT_EQ(layer.width, 0);
  for (const wick_draw_layer_entry &e : c.painter->layer_registry) EXPECT_NE(e.texture, old);
  wick_layer_free(&small);
  wick_fingerprint_track(c.renderer, false);
}

TEST(WickLayer, MoreThan32LayersAreMadeAgainWhenPushedOut) {
  soft_canvas c;
  std::vector<wick_layer> layers(33);
  for (wick_layer &l : layers) ASSERT_EQ(wick_layer_ensure(c.painter, &l, 4, 4), 0);
  SDL_Texture *first = layers[0].texture;
  // The 33rd took the cursor's entry, which held the first layer.
  bool first_listed = false;
  for (const wick_draw_layer_entry &e : c.painter->layer_registry) first_listed |= e.texture == first;
  EXPECT_FALSE(first_listed);
  EXPECT_EQ(c.painter->registry_cursor, 1);
  for (wick_layer &l : layers) wick_layer_free(&l);
}

TEST(WickLayer, PushStackAndDrawingIntoALayer) {
  soft_canvas c;
  wick_layer layers[5] = {};
  for (wick_layer &l : layers) ASSERT_EQ(wick_layer_ensure(c.painter, &l, 16, 16), 0);
  const wick_color clear = {0, 0, 0, 0};
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_draw_pop_layer(c.painter);  // depth 0: nothing
  EXPECT_EQ(c.painter->layer_depth, 0);
  for (wick_layer &l : layers) wick_draw_push_layer(c.painter, &l, &clear);
  EXPECT_EQ(c.painter->layer_depth, 4);  // the fifth is ignored
  EXPECT_EQ(SDL_GetRenderTarget(c.renderer), layers[3].texture);
  for (int i = 0; i < 3; i++) wick_draw_pop_layer(c.painter);
  EXPECT_EQ(SDL_GetRenderTarget(c.renderer), layers[0].texture);
  // Draw a widget at (20, 10) into the layer through a shifted origin, then composite it there.
  wick_draw_set_origin(c.painter, -20, -10);
  wick_draw_rect(c.painter, 22, 12, 4, 4, &WHITE);
  wick_draw_set_origin(c.painter, 0, 0);
  wick_draw_pop_layer(c.painter);
  EXPECT_EQ(SDL_GetRenderTarget(c.renderer), nullptr);
  wick_draw_layer(c.painter, &layers[0], 20, 10);
  // The outermost end closes a layer left open.
  wick_draw_push_layer(c.painter, &layers[1], &clear);
  wick_draw_end(c.painter);
  EXPECT_EQ(SDL_GetRenderTarget(c.renderer), nullptr);
  EXPECT_EQ(c.painter->layer_depth, 0);
  EXPECT_EQ(c.red(23, 13), 255);
  EXPECT_EQ(c.red(21, 11), 0);
  EXPECT_EQ(c.red(26, 16), 0);
  // The software renderer has no mask blend: the dissolve is skipped.
  EXPECT_FALSE(c.painter->mask_supported);
  for (wick_layer &l : layers) wick_layer_free(&l);
}

TEST(WickLayer, PremultipliedCompositeAtHalfOpacity) {
  SDL_Renderer *r = test_gl_renderer();
  if (!r) GTEST_SKIP() << "no OpenGL renderer here";
  wick_painter *p = wick_draw_create(r);
  wick_layer layer{};
  ASSERT_EQ(wick_layer_ensure(p, &layer, 16, 16), 0);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  const wick_color clear = {0, 0, 0, 0}, half_white = {1, 1, 1, 0.5f};
  wick_draw_begin(p, 0, 0, 1);
  wick_draw_push_layer(p, &layer, &clear);
  wick_draw_rect(p, 0, 0, 8, 16, &WHITE);
  wick_draw_rect(p, 8, 0, 8, 16, &half_white);
  wick_draw_pop_layer(p);
  wick_draw_set_opacity(p, 0.5f);
  wick_draw_layer(p, &layer, 4, 4);
  EXPECT_EQ(layer.texture != nullptr, true);
  Uint8 mod = 0, amod = 0;
  SDL_GetTextureColorMod(layer.texture, &mod, nullptr, nullptr);
  SDL_GetTextureAlphaMod(layer.texture, &amod);
  EXPECT_EQ(mod, 128);
  EXPECT_EQ(amod, 128);
  wick_draw_end(p);
  std::vector<Uint32> px(64 * 48);
  ASSERT_TRUE(test_read_pixels(r, px.data(), 64, 48));
  EXPECT_NEAR(static_cast<int>(px[8 * 64 + 6] >> 16 & 0xff), 128, 2);
  // Half-transparent content keeps its brightness through the premultiplied composite.
  EXPECT_NEAR(static_cast<int>(px[8 * 64 + 16] >> 16 & 0xff), 64, 2);
  wick_layer_free(&layer);
  wick_draw_destroy(p);
}

TEST(WickLayer, DissolveKeepsTheCellsOfTheLevel) {
  SDL_Renderer *r = test_gl_renderer();
  if (!r) GTEST_SKIP() << "no OpenGL renderer here";
  wick_painter *p = wick_draw_create(r);
  ASSERT_TRUE(p->mask_supported);
  struct row {
    int level;
    float cell, scale;
    int cell_px;
  } rows[] = {{11, 1, 1, 1}, {0, 1, 1, 1}, {6, 2, 1.5f, 3}};
  for (const row &rw : rows) {
    SCOPED_TRACE(rw.level);
    wick_layer layer{};
    const int side = 32 * rw.cell_px;
    ASSERT_EQ(wick_layer_ensure(p, &layer, side, side), 0);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    const wick_color clear = {1, 1, 1, 1};
    wick_draw_begin(p, 0, 0, rw.scale);
    wick_draw_push_layer(p, &layer, &clear);
    wick_draw_pop_layer(p);
    wick_draw_layer_dissolve(p, &layer, rw.level, rw.cell);
    wick_draw_layer(p, &layer, 0, 0);
    wick_draw_end(p);
    // Read the top-left tile (the output may be smaller than a 96-pixel tile: read what fits).
    const int w = 64, h = 48;
    std::vector<Uint32> px(w * h);
    ASSERT_TRUE(test_read_pixels(r, px.data(), w, h));
    int mismatches = 0, shown = 0;
    for (int y = 0; y < h && y < side; y++) {
      for (int x = 0; x < w && x < side; x++) {
        int cell = (y / rw.cell_px) * 32 + x / rw.cell_px;
        bool expect = wick_dissolve_rank(cell) < wick_dissolve_count(rw.level);
        bool lit = (px[y * w + x] >> 16 & 0xff) > 128;
        mismatches += expect != lit;
        shown += lit;
      }
    }
    EXPECT_EQ(mismatches, 0);
    if (rw.level == 11) {
      EXPECT_EQ(shown, 1004);  // the whole 32 x 32 layer is in view
    }
    if (rw.level == 0) {
      EXPECT_EQ(shown, 0);
    }
    wick_layer_free(&layer);
  }
  wick_draw_destroy(p);
}
