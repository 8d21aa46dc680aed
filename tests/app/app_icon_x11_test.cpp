// The window icon drawn from code, and set on a real X window where desktops read it.
#include "app/app_icon.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// SDL's pitch counts bytes, and a row may be padded, so the row step is taken on a byte pointer
// before the 32-bit index picks x. It holds only for surfaces with four bytes a pixel.
uint32_t pixel(SDL_Surface *s, int x, int y) { return ((uint32_t *)((uint8_t *)s->pixels + y * s->pitch))[x]; }

TEST(app_icon, tile_bar_and_page_at_each_size) {
  for (int size : {16, 32, 64}) {
    SCOPED_TRACE(size);
    SDL_Surface *s = app_icon_picture(size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, size);
    EXPECT_EQ(s->h, size);
    // Points are given on a 64-unit grid and scaled down to the picture, rounding toward zero: at
    // size 16, (5, 32) reads pixel (1, 8) and (63, 63) reads the last one, (15, 15).
    auto at = [&](float ux, float uy) { return pixel(s, (int)(ux * size / 64), (int)(uy * size / 64)); };
    EXPECT_EQ(at(0, 0) >> 24, 0u);  // outside the rounded tile
    EXPECT_EQ(at(63, 63) >> 24, 0u);
    EXPECT_EQ(at(5, 32), 0xFF1B2330u);  // the tile's rim
    EXPECT_EQ(at(32, 14), 0xFF3D8BFDu);  // the bar
    EXPECT_EQ(at(32, 50), 0xFFE9EEF4u);  // the page
    SDL_FreeSurface(s);
  }
  EXPECT_EQ(app_icon_picture(0), nullptr);
}

TEST(app_icon, the_window_carries_it) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) GTEST_SKIP() << "needs the x11 video driver";
  if (test_run_command("command -v xprop").empty()) GTEST_SKIP() << "needs xprop";
  SDL_Window *w = SDL_CreateWindow("wickpane-icon-check", 10, 10, 120, 80, 0);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  app_icon_apply(w);
  SDL_PumpEvents();
  std::string prop = test_run_command("xprop -name wickpane-icon-check _NET_WM_ICON | head -1");
  // Only the first line of the property's printout is kept, so the 64 by 64 picture has to be the
  // one listed first.
  EXPECT_NE(prop.find("Icon (64 x 64)"), std::string::npos) << prop;
  SDL_DestroyWindow(w);
  SDL_Quit();
}

}  // namespace
