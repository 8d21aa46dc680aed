// The card list in a window of its own on the X display, driven by xdotool as a person would:
// typing into the FILTER box, the card menu, and dragging a card out of the window onto another
// program (a GTK drop target) that receives the file's text/uri-list. WICK_CARDS_HOLD=seconds
// keeps the window up that long afterwards for a look.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_key.h"
#include "kit/draw/wick_text.h"
#include "kit/draw/wick_window.h"
#include "kit/files/wick_takes_internal.h"
#include "test_audio.h"
#include "test_drop_target.h"
#include "test_support.h"

namespace {

std::string xdo(const std::string &args) { return test_run_command("xdotool " + args + " 2>&1"); }


struct cards_window {
  test_temp_dir dir;
  wick_window w{};
  wick_painter *painter = nullptr;
  wick_text *text = nullptr;
  wick_takes *t = nullptr;

  cards_window() {
    test_use_profile(dir);
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");  // xdotool's clicks may land as the focus moves
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) return;
    wick_placement place = {60, 60, 640, 480, false, true};
    if (!wick_win_create(&w, "cards", &place, 200, 150, false)) return;
    wick_win_set_title_height(&w, 0);  // the panel's header is not a title strip here
    wick_text_set_base_dir(WICK_SOURCE_DIR "/resources");
    painter = wick_draw_create(w.renderer);
    text = wick_text_create(w.renderer);
    t = wick_takes_create();
    wick_win_show_first(&w);
  }
  ~cards_window() {
    wick_takes_destroy(t);
    wick_text_destroy(text);
    wick_draw_destroy(painter);
    if (w.sdl_window) wick_win_destroy(&w);
  }
  void frame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      wick_win_handle_event(&w, &e);
      if (wick_key_dispatch(&e)) continue;
      float x = t->mouse_x, y = t->mouse_y;
      wick_event_point(&e, 1, &x, &y);
      wick_takes_handle_event(t, &e, x, y, nullptr, wick_seconds());
    }
    const double now = wick_seconds();
    wick_takes_tick(t, now, 1 / 60.0f);
    wick_win_refresh(&w);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    wick_hit_begin(w.width, w.height, 0, true);
    wick_draw_begin(painter, 0, 0, w.dpi_scale);
    const wick_rect r{0, 0, w.width, w.height};
    wick_takes_draw(painter, text, t, &r, nullptr, nullptr, now);
    wick_draw_end(painter);
    wick_hit_end();
    wick_text_tick(text);
    SDL_RenderPresent(w.renderer);
    SDL_Delay(8);
  }
  bool until(const std::function<bool()> &cond, double seconds = 10) {
    const double end = wick_seconds() + seconds;
    while (wick_seconds() < end) {
      frame();
      if (cond()) return true;
    }
    return false;
  }
  void run(double seconds) { until([] { return false; }, seconds); }
  void screen_point(float x, float y, int *sx, int *sy) {
    int wx, wy;
    SDL_GetWindowPosition(w.sdl_window, &wx, &wy);
    *sx = wx + (int)x;
    *sy = wy + (int)y;
  }
  void point(float x, float y) {
    int sx, sy;
    screen_point(x, y, &sx, &sy);
    xdo("mousemove " + std::to_string(sx) + " " + std::to_string(sy));
    run(0.12);
    until([&] { return SDL_GetMouseFocus() == w.sdl_window; }, 2);
  }
  // SDL drops a click that lands right after the window gains the focus, so a click into a window
  // that is not yet focused does nothing: give it the focus first.
  bool focus() {
    SDL_RaiseWindow(w.sdl_window);
    bool ok = until([&] { return SDL_GetKeyboardFocus() == w.sdl_window; }, 3);
    run(0.05);
    return ok;
  }
};

}  // namespace

TEST(wick_takes_cards_x11, a_person_filters_opens_the_menu_and_drags_a_card_out) {
  if (!test_drop_target_available()) GTEST_SKIP() << "needs an X display, xdotool and python3-gi with GTK 3";
  cards_window cw;
  if (!cw.w.sdl_window) GTEST_SKIP() << "needs the x11 video driver";
  ASSERT_TRUE(cw.t);
  wick_takes *t = cw.t;
  std::vector<int> wave;
  for (int i = 0; i < 4800; i++) wave.push_back((int)(12000 * ((i / 40) % 2 ? 1 : -1) * (i % 1200) / 1200.0));
  for (const char *name : {"kick loop.wav", "snare.wav", "vocal take.wav"})
    ASSERT_TRUE(test_write_file(cw.dir.file(std::string("takes/") + name), test_wav_build({}, test_pcm16(wave))));
  for (const char *name : {"kick loop.wav", "snare.wav", "vocal take.wav"})
    ASSERT_TRUE(wick_takes_add_file(t, cw.dir.file(std::string("takes/") + name).c_str(), false));
  ASSERT_TRUE(cw.until([&] {
    for (int i = 0; i < t->take_count; i++)
      if (!t->takes[i].overview_ready) return false;
    return true;
  }));
  cw.run(0.2);
  ASSERT_EQ(t->order_count, 3);
  ASSERT_TRUE(cw.focus());

  // Typing into the FILTER box narrows the cards; Escape gives the keys back.
  const wick_rect box = t->cards.filter_rect;
  cw.point(box.x + 20, box.y + 10);
  xdo("click 1");
  ASSERT_TRUE(cw.until([&] { return t->cards.filter_focus; }));
  xdo("type --delay 30 snare");
  ASSERT_TRUE(cw.until([&] { return std::string(t->view.filter) == "snare" && t->order_count == 1; }));
  xdo("key Escape");
  ASSERT_TRUE(cw.until([&] { return !t->cards.filter_focus; }));
  cw.point(box.x + 20, box.y + 10);
  xdo("click 1");
  ASSERT_TRUE(cw.until([&] { return t->cards.filter_focus; }));
  for (int i = 0; i < 5; i++) xdo("key BackSpace");
  xdo("key Return");
  ASSERT_TRUE(cw.until([&] { return !t->cards.filter_focus && t->order_count == 3; }));

  // The card menu at a right click, dismissed with Escape.
  wick_takes_card_layout K;
  wick_takes_card_layout_at(t, 1, &K);
  cw.point(K.wave.x + 60, K.base.y + 76);
  xdo("click 3");
  ASSERT_TRUE(cw.until([&] { return wick_menu_is_open(&t->menu); }));
  EXPECT_STREQ(t->menu.items[0].label, "OPEN");
  cw.run(0.3);
  xdo("key Escape");
  ASSERT_TRUE(cw.until([&] { return !wick_menu_is_open(&t->menu); }));

  // A card dragged out of the window onto another program: it gets the file as a uri-list.
  std::string got = cw.dir.file("got.txt");
  int wx, wy;
  SDL_GetWindowPosition(cw.w.sdl_window, &wx, &wy);
  test_drop_target target(got, wx + 700, wy + 100);
  ASSERT_TRUE(target.ready());
  ASSERT_TRUE(cw.focus());
  cw.run(0.3);
  wick_takes_card_layout_at(t, 0, &K);
  const std::string dragged = t->takes[t->order[0]].path;
  cw.point(K.wave.x + 60, K.base.y + 76);
  xdo("mousedown 1");
  cw.run(0.1);
  cw.point(K.wave.x + 90, K.base.y + 90);
  ASSERT_TRUE(cw.until([&] { return t->drag.state == WICK_TAKES_DRAG_MOVING; }));
  cw.run(0.2);
  for (int i = 1; i <= 12; i++) {
    int sx, sy;
    cw.screen_point(K.wave.x + 90 + (700 + 150 - K.wave.x - 90) * i / 12.0f, K.base.y + 90 + (250 - K.base.y - 90) * i / 12.0f,
                    &sx, &sy);
    xdo("mousemove " + std::to_string(sx) + " " + std::to_string(sy));
    cw.run(0.04);
  }
  ASSERT_TRUE(cw.until([&] { return t->drag.state == WICK_TAKES_DRAG_SYSTEM; }));
  cw.run(0.4);
  xdo("mouseup 1");
  ASSERT_TRUE(cw.until([&] { return t->drag.state == WICK_TAKES_DRAG_NONE; }));
  EXPECT_FALSE(t->cards.card_press);
  ASSERT_TRUE(cw.until([&] { return !test_read_file(got).empty(); }, 5));
  std::string uri = dragged;
  for (size_t at = uri.find(' '); at != std::string::npos; at = uri.find(' ', at)) uri.replace(at, 1, "%20");
  EXPECT_EQ(test_read_file(got), "file://" + uri + "\r\n");
  EXPECT_EQ(t->panel.toast[0], 0);
  if (const char *hold = getenv("WICK_CARDS_HOLD")) cw.run(atof(hold));
}
