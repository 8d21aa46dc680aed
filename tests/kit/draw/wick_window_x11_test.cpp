// The kit window on a real X display: the hit-test callback is installed, and the placement
// saved while maximised is the last normal rectangle.
#include "kit/draw/wick_renderer.h"
#include "kit/draw/wick_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

class WickWindowX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The GL driver stays loaded (no SDL_Quit, one extra load): once unloaded, its leaks would
    // show under unknown modules instead of the libraries the leak check suppresses.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_LoadLibrary(nullptr);
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) GTEST_SKIP() << "needs the x11 video driver";
  }
};

void drain(wick_window *w) {
  SDL_Delay(30);
  SDL_Event e;
  while (SDL_PollEvent(&e)) wick_win_handle_event(w, &e);
}

}  // namespace

TEST_F(WickWindowX11, HitTestIsAcceptedByTheDriver) {
  wick_window w;
  wick_placement p = {200, 200, 400, 300, false, true};
  ASSERT_TRUE(wick_win_create(&w, "hit", &p, 50, 50, false));
  // The offscreen driver refuses this (-1); X11 takes it, so the resize zones and the title strip work.
  EXPECT_EQ(SDL_SetWindowHitTest(w.sdl_window, wick_win_hit_test, &w), 0);
  SDL_Point corner = {1, 1};
  EXPECT_EQ(wick_win_hit_test(w.sdl_window, &corner, &w), SDL_HITTEST_RESIZE_TOPLEFT);
  wick_win_destroy(&w);
}

TEST_F(WickWindowX11, MaximisedPlacementKeepsTheLastNormalRect) {
  wick_window w;
  wick_placement p = {300, 250, 500, 400, false, true};
  ASSERT_TRUE(wick_win_create(&w, "place", &p, 50, 50, false));
  wick_win_show_first(&w);
  drain(&w);
  SDL_SetWindowSize(w.sdl_window, 640, 480);  // the user resizes ...
  drain(&w);
  SDL_MaximizeWindow(w.sdl_window);  // ... then the window manager maximises it
  drain(&w);
  if (!(SDL_GetWindowFlags(w.sdl_window) & SDL_WINDOW_MAXIMIZED)) GTEST_SKIP() << "maximise not honoured here";
  wick_placement saved = wick_win_get_placement(&w);
  EXPECT_TRUE(saved.valid);
  EXPECT_TRUE(saved.maximized);
  EXPECT_EQ(saved.x, 300);
  EXPECT_EQ(saved.y, 250);
  EXPECT_EQ(saved.w, 640);  // not the 500 x 400 it was created with
  EXPECT_EQ(saved.h, 480);
  wick_win_destroy(&w);
}

// Where OpenGL would run on a software rasteriser (as on this virtual display), the window draws with
// SDL's software renderer and presents without OpenGL; on a GPU it keeps OpenGL.
TEST_F(WickWindowX11, NoOpenGlOnASoftwareRasteriser) {
  wick_window w;
  wick_placement p = {100, 100, 120, 80, false, true};
  ASSERT_TRUE(wick_win_create(&w, "renderer", &p, 50, 50, false));
  SDL_RendererInfo info{};
  ASSERT_EQ(SDL_GetRendererInfo(w.renderer, &info), 0);
  if (std::strcmp(info.name, "software") != 0) {
    using get_string_fn = const unsigned char *(*)(unsigned);
    auto get_string = (get_string_fn)SDL_GL_GetProcAddress("glGetString");
    ASSERT_NE(get_string, nullptr);
    EXPECT_FALSE(wick_renderer_gl_is_software((const char *)get_string(0x1F01))) << info.name;
  } else {
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION), "0") << "the frame would go through OpenGL again";
    wick_win_show_first(&w);
    drain(&w);
    SDL_SetRenderDrawColor(w.renderer, 200, 20, 40, 255);
    SDL_RenderClear(w.renderer);
    Uint32 px = 0;
    SDL_Rect one = {5, 5, 1, 1};
    ASSERT_EQ(SDL_RenderReadPixels(w.renderer, &one, SDL_PIXELFORMAT_ARGB8888, &px, 4), 0);
    EXPECT_EQ(px & 0xffffff, 0xc81428u);
    wick_win_present(&w);
  }
  wick_win_destroy(&w);
  wick_renderer_prefer_software(false);
}

TEST(WickRenderer, TellsSoftwareRasterisersFromGpus) {
  struct {
    const char *name;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa X11 Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},  // LLVM, yet a GPU
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto &c : cases) EXPECT_EQ(wick_renderer_gl_is_software(c.name), c.software) << (c.name ? c.name : "null");
}
