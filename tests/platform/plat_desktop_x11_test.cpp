// The X11 desktop backend against real windows on the test display, and the occlusion classes
// of kit windows that it feeds.
#include "platform/plat_desktop.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "kit/draw/wick_window.h"

namespace {

class PlatDesktopX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The GL driver stays loaded (no SDL_Quit, one extra load): once unloaded, its leaks would
    // show under unknown modules instead of the libraries the leak check suppresses.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_LoadLibrary(nullptr);
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) GTEST_SKIP() << "needs the x11 video driver";
    d = plat_desktop_get();
    plat_rect_i b;
    ASSERT_TRUE(plat_display_usable(0, &b));
    // Screen corners, away from the centred windows of other tests on the same display: the
    // top-right one for the stacking test, the bottom-right one for the cover test.
    ox = b.x + b.w - 230;
    top_y = b.y + 30;
    bottom_y = b.y + b.h - 170;
  }

  // Windows well away from the centre, where other tests on the same display put theirs.
  void open(wick_window *w, int x, int y, int ww, int hh) {
    wick_placement p = {x, y, ww, hh, false, true};
    ASSERT_TRUE(wick_win_create(w, "desk", &p, 50, 50, false));
    wick_win_show_first(w);
    settle();
  }
  void settle() {
    SDL_PumpEvents();
    SDL_Delay(30);
    SDL_PumpEvents();
  }
  const plat_desktop *d = nullptr;
  int ox = 0, top_y = 0, bottom_y = 0;
};

}  // namespace

TEST_F(PlatDesktopX11, StackingBoundsOwnershipAndPointer) {
  ASSERT_STREQ(d->name, "x11");
  wick_window a, b;
  open(&a, ox, top_y, 200, 150);
  open(&b, ox + 60, top_y + 40, 50, 40);
  plat_native_window na = d->native(d->user, a.sdl_window), nb = d->native(d->user, b.sdl_window);
  ASSERT_NE(na, 0u);
  ASSERT_NE(nb, 0u);
  EXPECT_NE(na, nb);
  EXPECT_EQ(wick_win_hwnd(a.sdl_window), na);

  plat_rect_i r;
  ASSERT_TRUE(d->bounds(d->user, na, &r));
  EXPECT_EQ(r.x, ox);
  EXPECT_EQ(r.y, top_y);
  EXPECT_EQ(r.w, 200);
  EXPECT_EQ(r.h, 150);
  EXPECT_TRUE(d->owned(d->user, na)) << "SDL sets _NET_WM_PID on its windows";
  EXPECT_FALSE(d->cloaked(d->user, na));

  plat_stacked_window above[64];
  int n = d->above(d->user, na, above, 64);
  ASSERT_GE(n, 1);
  bool found = false;
  for (int i = 0; i < n; ++i) {
    if (above[i].bounds_ok && above[i].bounds.x == ox + 60 && above[i].bounds.y == top_y + 40) {
      found = true;
      EXPECT_TRUE(above[i].visible);
      EXPECT_FALSE(above[i].maximized);
    }
  }
  EXPECT_TRUE(found) << "the window opened later lies above";
  EXPECT_EQ(d->above(d->user, nb, above, 64) >= 0, true);

  plat_native_window under = 0;
  ASSERT_TRUE(d->window_at(d->user, ox + 80, top_y + 50, &under));
  EXPECT_EQ(under, nb);
  ASSERT_TRUE(d->window_at(d->user, ox + 10, top_y + 10, &under));
  EXPECT_EQ(under, na);
  wick_win_destroy(&b);
  wick_win_destroy(&a);
}

TEST_F(PlatDesktopX11, CoveredExactlyByAWindowAboveAndVisibleWithOnePixelOpen) {
  wick_window a, b;
  open(&a, ox, bottom_y, 200, 150);
  // Not maximised: it covers only inside its 8 px inset, which here is exactly a's rect.
  open(&b, ox - 8, bottom_y - 8, 216, 166);
  // Uncovered it is visible, or background when another test's window has the input focus.
  auto uncovered = [](int occ) { return occ == WICK_OCC_VISIBLE || occ == WICK_OCC_BACKGROUND; };
  wick_win_occlusion(&a);
  EXPECT_EQ(a.occlusion, WICK_OCC_COVERED);
  EXPECT_FALSE(a.sole_window);

  SDL_SetWindowPosition(b.sdl_window, ox - 7, bottom_y - 8);  // a's left pixel column comes free
  settle();
  wick_win_occlusion(&a);
  EXPECT_TRUE(uncovered(a.occlusion)) << a.occlusion;

  SDL_SetWindowPosition(b.sdl_window, ox - 8, bottom_y - 8);
  settle();
  wick_win_occlusion(&a);
  EXPECT_EQ(a.occlusion, WICK_OCC_COVERED);
  wick_win_hide(&b);
  settle();
  wick_win_occlusion(&a);
  EXPECT_TRUE(uncovered(a.occlusion)) << a.occlusion;
  EXPECT_TRUE(a.sole_window);
  wick_win_destroy(&b);
  wick_win_destroy(&a);
}
