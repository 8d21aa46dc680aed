// Layers on the software renderer: the plain-blend composite and the fade helpers.
#include <gtest/gtest.h>

#include "kit/draw/wick_layer.h"
#include "soft_canvas.h"

// Without the premultiplied blend the composite must still show translucent content at its
// true brightness (straight blending of premultiplied pixels would halve it again).
TEST(WickLayerFade, SoftwareCompositeKeepsTranslucentContentBright) {
  soft_canvas c(32, 16);
  ASSERT_FALSE(wick_draw_premultiplied_supported(c.painter));
  wick_layer layer{};
  ASSERT_EQ(wick_layer_ensure(c.painter, &layer, 8, 8), 0);
  wick_draw_begin(c.painter, 0, 0, 1);
  const wick_color clear = {0, 0, 0, 0};
  const wick_color half_white = {1, 1, 1, 0.5f};
  wick_draw_push_layer(c.painter, &layer, &clear);
  wick_draw_rect(c.painter, 0, 0, 4, 8, &half_white);
  wick_draw_rect(c.painter, 4, 0, 4, 8, &WHITE);
  wick_draw_pop_layer(c.painter);
  wick_draw_layer(c.painter, &layer, 2, 3);
  wick_draw_set_opacity(c.painter, 0.5f);
  wick_draw_layer(c.painter, &layer, 20, 3);  // composited twice: converted once
  wick_draw_end(c.painter);
  EXPECT_NEAR(c.red(3, 5), 128, 2);  // not 64
  EXPECT_EQ(c.red(7, 5), 255);
  EXPECT_EQ(c.red(1, 5), 0);  // placed at x = 2
  EXPECT_NEAR(c.red(21, 5), 64, 2);
  EXPECT_NEAR(c.red(25, 5), 128, 2);
  wick_layer_free(&layer);
}

// Drawing through fade_begin / fade_end lands every pixel where drawing straight puts it, at a
// fractional scale and with an origin (no mask here: the layer is composited whole).
TEST(WickLayerFade, FadeLandsWhereStraightDrawingDoes) {
  soft_canvas straight(80, 60), faded(80, 60);
  const wick_rect box = {5.3f, 7.1f, 30, 20};
  auto widget = [&](wick_painter *p) {
    const wick_color blue = {0.2f, 0.4f, 1, 1};
    wick_draw_rect(p, box.x, box.y, box.w, box.h, &blue);
    wick_draw_rect(p, box.x + 3, box.y + 2, 7, 5, &WHITE);
  };
  wick_draw_begin(straight.painter, 4, 2, 1.5f);
  widget(straight.painter);
  wick_draw_end(straight.painter);

  wick_layer layer{};
  wick_draw_begin(faded.painter, 4, 2, 1.5f);
  ASSERT_TRUE(wick_draw_fade_begin(faded.painter, &layer, &box));
  EXPECT_EQ(layer.width, 45);
  EXPECT_EQ(layer.height, 30);
  EXPECT_EQ(wick_draw_layer_depth(faded.painter), 1);
  widget(faded.painter);
  wick_draw_fade_end(faded.painter, &layer, &box, 6, 2.0f);
  EXPECT_EQ(wick_draw_layer_depth(faded.painter), 0);
  wick_draw_end(faded.painter);
  int differing = 0;
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 80; x++) differing += straight.at(x, y) != faded.at(x, y);
  EXPECT_EQ(differing, 0);

  // With every layer slot of the stack taken, begin says no and the widget draws straight.
  wick_layer stack[4] = {};
  const wick_color clear = {0, 0, 0, 0};
  wick_draw_begin(faded.painter, 0, 0, 1);
  for (wick_layer &l : stack) {
    ASSERT_EQ(wick_layer_ensure(faded.painter, &l, 4, 4), 0);
    wick_draw_push_layer(faded.painter, &l, &clear);
  }
  EXPECT_FALSE(wick_draw_fade_begin(faded.painter, &layer, &box));
  EXPECT_EQ(wick_draw_layer_depth(faded.painter), 4);
  wick_draw_end(faded.painter);
  for (wick_layer &l : stack) wick_layer_free(&l);
  wick_layer_free(&layer);
}
