// The bar as a title bar and an address field, used with the real pointer (xdotool) under a window
// manager (openbox) on the X display, with the real engine: a click never leaves the window on the
// pointer, a drag moves it, a double click maximises and restores it, the hover follows the pointer
// after that, and the address shows its host and is all selected by the first press.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_state.h"
#include "app/bar.h"
#include "app/host/webview.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_clock.h"
#include "platform/plat_engine.h"
#include "test_app.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

bool turn_until(const std::function<bool()> &done, double seconds) { return test_app_turn_until(done, seconds); }

void turn_for(double seconds) { turn_until([] { return false; }, seconds); }

bool wm_running() { return test_run_command("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos; }

void xdo(const std::string &args) { test_run_command("xdotool " + args); }

struct window_point {
  int x, y;
};

struct bar_window_x11 : ::testing::Test {
  test_temp_dir dir;
  test_http_server server;
  std::string openbox_pid;  // the window manager this test started, if any

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    if (test_run_command("command -v xdotool").empty()) GTEST_SKIP() << "needs xdotool";
    if (!wm_running()) {
      if (test_run_command("command -v openbox").empty()) GTEST_SKIP() << "needs openbox (no window manager runs)";
      openbox_pid = test_run_command("openbox --sm-disable >/dev/null 2>&1 & echo $!");
      for (int i = 0; i < 200 && !wm_running(); ++i) SDL_Delay(25);
      ASSERT_TRUE(wm_running()) << "openbox did not start";
    }
    setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    unsetenv("WICK_DPI");
  }
  void TearDown() override {
    if (!openbox_pid.empty()) kill(std::atoi(openbox_pid.c_str()), SIGTERM);
  }

  static window_point origin() {
    window_point p{};
    SDL_GetWindowPosition(g_app.window->sdl_window, &p.x, &p.y);
    return p;
  }

  // A point of the bar (logical units relative to it) on the screen.
  static window_point on_bar(float bx, float by) {
    window_point o = origin();
    float s = g_app.window->dpi_scale;
    return {o.x + g_bar.window_rect[0] + (int)(bx * s), o.y + g_bar.window_rect[1] + (int)(by * s)};
  }

  // Brings the bar down with the pointer at the window's top edge, then puts the pointer on it.
  static void point_at_bar(float bx, float by) {
    window_point o = origin();
    xdo("mousemove " + std::to_string(o.x + 300) + " " + std::to_string(o.y + 1));
    ASSERT_TRUE(turn_until([] { return g_bar.shown && g_bar.slide >= 1; }, 5));
    window_point p = on_bar(bx, by);
    xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
    ASSERT_TRUE(turn_until([] { return g_bar.pointer_in_bar; }, 5));
  }

  // The bar's empty stretch: the strip above the address field.
  static window_point empty_stretch() { return {(int)(g_bar.rect_address.x + 40), (int)(g_bar.rect_address.y / 2)}; }
};

TEST_F(bar_window_x11, bar_moves_maximises_and_edits_like_a_title_bar) {
  std::string long_path = "/start?" + std::string(300, 'q');
  server.route_html("/start", "<title>Start</title><p>start</p>");
  plat_engine_config cfg;
  cfg.broker_exe = std::string(WICK_BIN_DIR) + "/wickpane";
  webview_set_engine_config(&cfg);
  std::string start = server.url(long_path);
  char *argv[] = {const_cast<char *>("wickpane"), start.data()};
  ASSERT_EQ(app_start(2, argv), -1);
  ASSERT_TRUE(turn_until([] { return std::string(webview_get_state()->title) == "Start"; }, 30))
      << webview_get_state()->message;
  turn_for(0.5);
  ASSERT_GT(g_bar.rect_address.y, 2) << "no strip above the address field";

  // Not editing: the long address shows its host, not its tail.
  point_at_bar(empty_stretch().x, empty_stretch().y);
  EXPECT_FALSE(g_bar.field.focused);
  EXPECT_EQ(g_bar.field.caret, 0);
  EXPECT_FLOAT_EQ(g_bar.field.scroll_x, 0);

  // A click on the empty stretch, then the pointer goes elsewhere: the window stays.
  window_point before = origin();
  xdo("click 1");
  turn_for(0.3);
  xdo("mousemove_relative 300 200");
  turn_for(0.6);
  EXPECT_EQ(origin().x, before.x);
  EXPECT_EQ(origin().y, before.y);

  // A drag with the button held moves it, and it stays where it was left.
  point_at_bar(empty_stretch().x, empty_stretch().y);
  xdo("mousedown 1");
  turn_for(0.2);
  for (int i = 0; i < 10; ++i) {
    xdo("mousemove_relative 10 8");
    turn_for(0.05);
  }
  xdo("mouseup 1");
  EXPECT_TRUE(turn_until([&] { return origin().x > before.x + 50 && origin().y > before.y + 40; }, 5))
      << origin().x << "," << origin().y << " from " << before.x << "," << before.y;
  turn_for(0.3);
  window_point moved = origin();
  xdo("mousemove_relative 200 150");
  turn_for(0.6);
  EXPECT_EQ(origin().x, moved.x);
  EXPECT_EQ(origin().y, moved.y);

  // A double click right after the move maximises (the move left no button held).
  point_at_bar(empty_stretch().x, empty_stretch().y);
  xdo("click --repeat 2 --delay 80 1");
  // Maximised: the state, then the window over the whole usable area.
  SDL_Rect usable{};
  SDL_GetDisplayUsableBounds(0, &usable);
  EXPECT_TRUE(turn_until([&] {
    return g_app.window->maximized && origin().x == usable.x && origin().y == usable.y && g_app.window->pixel_w == usable.w;
  }, 5)) << origin().x << "," << origin().y << " " << g_app.window->pixel_w;
  turn_for(0.3);
  point_at_bar(empty_stretch().x, empty_stretch().y);
  xdo("click --repeat 2 --delay 80 1");
  // Restored to where it was before (the window manager may place it a moment after the state).
  EXPECT_TRUE(turn_until([&] { return !g_app.window->maximized && origin().x == moved.x && origin().y == moved.y; }, 5))
      << origin().x << "," << origin().y;
  turn_for(0.3);

  // The window moves under a still pointer (as a keyboard move or tiling does): the hover follows
  // the pointer's real position, not the last motion. The pointer ends right of the bar, inside
  // the window.
  point_at_bar(g_bar.width - 60, 20);
  turn_for(0.3);
  window_point o = origin();
  int shift = (int)(160 * g_app.window->dpi_scale);
  ASSERT_LT(g_bar.window_rect[0] + g_bar.window_rect[2] + shift - (int)(60 * g_app.window->dpi_scale),
            g_app.window->pixel_w) << "the window is too narrow for this check";
  SDL_SetWindowPosition(g_app.window->sdl_window, o.x - shift, o.y);
  EXPECT_TRUE(turn_until([&] { return origin().x == o.x - shift; }, 5)) << origin().x;
  EXPECT_TRUE(turn_until([] { return !g_bar.pointer_in_bar; }, 3));
  EXPECT_TRUE(g_loop.pointer_in_window);

  // The first press into the address selects all of it, the host in view; the next places the caret.
  point_at_bar(g_bar.rect_address.x + g_bar.rect_address.w / 2, g_bar.rect_address.y + g_bar.rect_address.h / 2);
  xdo("click 1");
  ASSERT_TRUE(turn_until([] { return g_bar.field.focused; }, 5));
  int32_t lo = 0, hi = 0;
  EXPECT_TRUE(wick_field_selection(&g_bar.field, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, (int32_t)start.size());
  turn_for(0.2);
  EXPECT_FLOAT_EQ(g_bar.field.scroll_x, 0);
  turn_for(0.7);  // past the double-click time
  xdo("click 1");
  EXPECT_TRUE(turn_until([&] { return !wick_field_selection(&g_bar.field, &lo, &hi); }, 3)) << lo << ".." << hi;
  EXPECT_TRUE(g_bar.field.focused);

  app_running = false;
  EXPECT_EQ(app_shutdown(), 0);
}

}  // namespace
