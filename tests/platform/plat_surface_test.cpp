/*
 * Paints two overlapping surfaces, composites them onto a software-rendered canvas and reads back
 * its pixels, then checks hit testing, hiding and focus against the same layout. Low covers 0 to
 * 59 on both axes and high covers 40 to 79, so (50, 50) lies in both and shows which one wins.
 */
#include "platform/plat_surface.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {
// Pitch is in bytes, hence the division by 4. The mask drops alpha, leaving RRGGBB.
Uint32 pixel(SDL_Surface *s, int x, int y) { return ((Uint32 *)s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFF; }
}  // namespace

TEST(PlatSurface, CompositesInZOrderAndAnswersHits) {
  SDL_Surface *canvas = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer *r = SDL_CreateSoftwareRenderer(canvas);
  ASSERT_NE(r, nullptr);
  plat_surface *low = plat_surface_create(r, 1);
  plat_surface *high = plat_surface_create(r, 2);
  plat_surface_place(low, 0, 0, 60, 60, true);
  plat_surface_place(high, 40, 40, 40, 40, true);
  // High is painted first, so painting order cannot be what puts it on top.
  for (auto [s, red] : {std::pair{high, 0}, std::pair{low, 255}}) {
    ASSERT_TRUE(plat_surface_begin(s));
    SDL_SetRenderDrawColor(r, (Uint8)red, 0, (Uint8)(255 - red), 255);
    SDL_RenderClear(r);
    plat_surface_end(s);
  }
  // Clearing the parent after painting means any colour found below came from the composite.
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  plat_surface_composite(r);
  // SDL may batch draw commands, so the canvas memory is current only after a flush.
  SDL_RenderFlush(r);
  EXPECT_EQ(pixel(canvas, 10, 10), 0xFF0000u);  // low only
  EXPECT_EQ(pixel(canvas, 50, 50), 0x0000FFu);  // high covers low
  EXPECT_EQ(pixel(canvas, 90, 90), 0x000000u);  // the parent
  EXPECT_EQ(plat_surface_at(r, 50, 50), high);
  EXPECT_EQ(plat_surface_at(r, 10, 10), low);
  EXPECT_EQ(plat_surface_at(r, 95, 5), nullptr);

  plat_surface_place(high, 40, 40, 40, 40, false);  // hidden: neither drawn nor hit
  EXPECT_EQ(plat_surface_at(r, 50, 50), low);
  EXPECT_FALSE(plat_surface_begin(high));

  plat_surface_focus(r, low);
  EXPECT_EQ(plat_surface_focused(r), low);
  plat_surface_destroy(low);
  EXPECT_EQ(plat_surface_focused(r), nullptr);
  plat_surface_destroy(high);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(canvas);
}
