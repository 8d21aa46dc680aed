/*
 * Draws buttons, meters and edge glows into a small off-screen surface and checks single pixels
 * together with the returned values. Each test with drawing makes its own canvas, whose
 * constructor clears to black and begins the painter, so a dark pixel means nothing was drawn
 * there. Reading a pixel flushes what has been drawn so far, so drawing and checking can
 * alternate.
 */
#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_hit.h"
#include "kit/ui/wick_anim.h"
#include "kit/ui/wick_button.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {
// A painter on SDL's software renderer, drawing into a surface the test reads back.
struct Canvas {
  // The members are built in this order because each needs the one before it: surface, renderer,
  // painter. The destructor releases them in reverse.
  SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 120, 60, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(surface);
  wick_painter *painter = wick_draw_create(renderer);
  wick_anim_table table{};
  Canvas() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    wick_draw_begin(painter, 0, 0, 1);
  }
  ~Canvas() {
    wick_draw_destroy(painter);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  SDL_Color at(int x, int y) {
    // Two flushes are needed: the painter hands its pending shapes to the renderer, then the
    // renderer runs its queue into the surface. The pitch is in bytes, so dividing by 4 gives the
    // row length in 32-bit pixels.
    wick_draw_flush(painter);
    SDL_RenderFlush(renderer);
    Uint32 px = ((Uint32 *)surface->pixels)[y * (surface->pitch / 4) + x];
    SDL_Color c;
    SDL_GetRGBA(px, surface->format, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
};

// Rounds a 0 to 1 colour channel to the nearest byte: 0.5 gives 128.
int byte(float v) { return (int)(v * 255 + 0.5f); }
}  // namespace

// The button returns the click flag it was given, and accepts a null or empty label. Colours are
// sampled at the centre of each face, with a tolerance of 1 for rounding.
TEST(WickButton, FacesAndClickFlag) {
  Canvas c;
  ASSERT_NE(c.painter, nullptr);
  wick_rect r{10, 10, 40, 20};
  const wick_color *pal = wick_theme_palette();
  EXPECT_TRUE(wick_ui_button(c.painter, &c.table, 1, &r, nullptr, false, nullptr, false, false, true, 0.016f, true));
  SDL_Color face = c.at(30, 20);
  EXPECT_NEAR(face.r, byte(pal[1].r), 1);
  EXPECT_NEAR(face.g, byte(pal[1].g), 1);

  wick_rect r2{60, 10, 40, 20};
  EXPECT_FALSE(wick_ui_button(c.painter, &c.table, 2, &r2, "", true, nullptr, false, false, false, 0.016f, true));
  SDL_Color active = c.at(80, 20);
  EXPECT_NEAR(active.r, byte(pal[2].r), 1);  // active ignores the normal and hover colours
}

TEST(WickButton, FirstPressSquashesAndFlashes) {
  Canvas c;
  wick_rect r{10, 10, 100, 40};
  wick_ui_button(c.painter, &c.table, 5, &r, "OK", false, nullptr, true, true, false, 0.016f, false);
  // A step of 0 seconds with the same hover and press state fetches the slot without moving the
  // animation on.
  wick_anim_slot *s = wick_ui_anim_update(&c.table, 5, true, true, 0, false);
  EXPECT_LT(s->scale, 0.95f);
  EXPECT_GT(s->flash, 0.9f);
  // Below scale 0.95 the left edge lies right of 60 - 47.5 = 12.5, so x 10 is uncovered.
  SDL_Color corner = c.at(10, 10);  // squashed about the centre: the corner stays background
  EXPECT_EQ(corner.r, 0);
}

// A position maps to its share of the rect, held to 0 to 1: x 60 gives (60 - 10) / 100 = 0.5. The
// vertical meter counts upwards, so its top is 1. A rect of no width must still give a value in
// range.
TEST(WickMeter, ValuesAndClamps) {
  wick_rect r{10, 10, 100, 50};
  EXPECT_FLOAT_EQ(wick_ui_meter_value_h(&r, 60), 0.5f);
  EXPECT_FLOAT_EQ(wick_ui_meter_value_h(&r, -5), 0.0f);
  EXPECT_FLOAT_EQ(wick_ui_meter_value_v(&r, 0), 1.0f);   // above the rect
  EXPECT_FLOAT_EQ(wick_ui_meter_value_v(&r, 100), 0.0f);  // below it
  wick_rect empty{0, 0, 0, 0};
  EXPECT_FLOAT_EQ(wick_ui_meter_value_h(&empty, 3), 1.0f);

  Canvas c;
  wick_color blue{0, 0, 1, 1};
  wick_rect m{10, 20, 100, 10};
  wick_ui_meter_h(c.painter, &c.table, 7, &m, 1.7f, &blue, false, false, 0.016f, true);
  EXPECT_GT(c.at(100, 25).b, 60);  // full
  // A second canvas keeps the full bar's pixels and the animation state of id 7 out of the empty
  // case.
  Canvas d;
  wick_ui_meter_h(d.painter, &d.table, 7, &m, -0.2f, &blue, false, false, 0.016f, true);
  EXPECT_LT(d.at(60, 25).b, 30);  // empty: only the dark track
}

TEST(WickGlow, NarrowRectDrawsNothingAndEdgesGlow) {
  Canvas c;
  wick_color white{1, 1, 1, 1};
  wick_rect thin{5, 5, 0.9f, 40};
  wick_ui_edge_glow(c.painter, &thin, &white);
  EXPECT_EQ(c.at(5, 20).r, 0);
  wick_rect box{20, 5, 80, 40};
  wick_ui_edge_glow(c.painter, &box, &white);
  EXPECT_GT(c.at(20, 25).r, 0);   // the edge glows
  EXPECT_EQ(c.at(60, 25).r, 0);   // the middle does not
  // A null painter must be accepted; returning from the call is the whole check.
  wick_ui_edge_glow(nullptr, &box, &white);
}
