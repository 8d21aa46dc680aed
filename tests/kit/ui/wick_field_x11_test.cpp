// The text field in a real X window (Xvfb): the input-method caret follows the drawn caret, and copy
// and paste go through the system clipboard to and from another program (xclip).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_key.h"
#include "kit/ui/wick_clipboard.h"
#include "x_clipboard_lock.h"
#include "kit/ui/wick_field.h"
#include "kit/ui/wick_field_internal.h"
#include "../draw/text_test_env.h"

#include "test_support.h"

namespace {

std::string run(const std::string &cmd) { return test_run_command(cmd); }

SDL_Event key(SDL_Keycode sym, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

struct WickFieldX11 : testing::Test {
  x_clipboard_lock lock;  // first member: held until the fixture is gone
  SDL_Window *win = nullptr;
  SDL_Renderer *renderer = nullptr;
  wick_painter *painter = nullptr;
  wick_text *text = nullptr;
  wick_rect rect{20, 20, 300, 28};

  void SetUp() override {
    // A skip here leaves win null, which TearDown checks before it releases anything.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    text_test_fixed_fonts();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // The software renderer's window surface, without a GL context behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    win = SDL_CreateWindow("field", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 400, 120, SDL_WINDOW_SHOWN);
    ASSERT_NE(win, nullptr);
    renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr);
    painter = wick_draw_create(renderer);
    text = wick_text_create(renderer);
    SDL_RaiseWindow(win);
    // Focus arrives asynchronously, so it is requested again and events are pumped for up to 200
    // rounds of 5 ms, about a second. Running out is not an error here; a test that needs the
    // focus checks for it.
    for (int i = 0; i < 200 && SDL_GetKeyboardFocus() != win; i++) {
      SDL_SetWindowInputFocus(win);
      SDL_PumpEvents();
      SDL_Delay(5);
    }
  }
  void TearDown() override {
    while (void *owner = wick_key_owner()) wick_key_release(owner);
    if (!win) return;
    wick_clipboard_set("");  // takes the selection back so a serving xclip ends
    wick_text_destroy(text);
    wick_draw_destroy(painter);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void draw(wick_field *f, double now) {
    wick_draw_begin(painter, 0, 0, 1);
    wick_hit_begin(400, 120, 0, true);
    wick_field_draw(painter, text, f, &rect, nullptr, false, now, false);
    wick_hit_end();
    wick_draw_end(painter);
    SDL_RenderPresent(renderer);
  }
};

}  // namespace

TEST_F(WickFieldX11, InputMethodCaretFollowsTheDrawnCaret) {
  if (SDL_GetKeyboardFocus() != win) GTEST_SKIP() << "the window got no keyboard focus";
  wick_field f;
  wick_field_init(&f, 0);
  wick_field_set_text(&f, "abc");
  wick_field_focus(&f, false, 1.0);
  draw(&f, 1.0);
  const wick_field_ime *ime = wick_field_ime_state();
  EXPECT_EQ(ime->window, win);
  float w, h;
  wick_text_measure(text, painter, WICK_TEXT_MONO, "abc", 13, 400, &w, &h);
  // The text starts 6 units inside the field, and adding 0.5 before the cast rounds to the nearest
  // pixel. With the caret at the start this gives (int)(20 + 6 + 0.5) = 26.
  EXPECT_EQ(ime->x, (int)(rect.x + 6 + w + 0.5f));
  // The state is read through a pointer that later draws update, so the count has to be copied
  // before comparing.
  const int moves = ime->moves;
  draw(&f, 1.1);
  EXPECT_EQ(ime->moves, moves);  // unchanged: not moved again
  SDL_Event home = key(SDLK_HOME);
  EXPECT_TRUE(wick_key_dispatch(&home));
  draw(&f, 1.2);
  EXPECT_EQ(ime->moves, moves + 1);
  EXPECT_EQ(ime->x, (int)(rect.x + 6 + 0.5f));
  wick_field_blur(&f);
  EXPECT_EQ(ime->window, nullptr);
}

TEST_F(WickFieldX11, CopyAndPasteWithAnotherProgram) {
  if (run("command -v xclip").empty()) GTEST_SKIP() << "xclip is not installed";
  wick_field f;
  wick_field_init(&f, 0);
  wick_field_focus(&f, false, 1.0);
  FILE *in = popen("xclip -selection clipboard", "w");
  ASSERT_NE(in, nullptr);
  fputs("https://example.org/\xE6\xBC\xA2", in);
  pclose(in);
  // The other program takes the selection on its own schedule, so the paste must wait until its
  // text can be read.
  ASSERT_TRUE(x_clipboard_wait_for("https://example.org/"));
  SDL_Event paste = key(SDLK_v, KMOD_LCTRL);
  EXPECT_TRUE(wick_key_dispatch(&paste));
  EXPECT_STREQ(wick_field_text(&f), "https://example.org/\xE6\xBC\xA2");
  draw(&f, 1.1);

  wick_field_set_selection(&f, 8, 15);  // "example"
  SDL_Event cut = key(SDLK_x, KMOD_LCTRL);
  EXPECT_TRUE(wick_key_dispatch(&cut));
  EXPECT_STREQ(wick_field_text(&f), "https://.org/\xE6\xBC\xA2");
  std::string got;
  // A try that reads nothing is repeated, up to 20 times; the two-second timeout keeps a stuck
  // xclip from blocking the read for good.
  for (int i = 0; i < 20 && got.empty(); i++) {
    FILE *p = popen("timeout 2 xclip -selection clipboard -o", "r");
    ASSERT_NE(p, nullptr);
    // This process owns the selection after the cut and must handle events to answer xclip's
    // request. It pumps for about 200 ms before fread, because no events are handled while that
    // call blocks.
    for (int k = 0; k < 100; k++) SDL_PumpEvents(), SDL_Delay(2);
    char buf[256] = {0};
    got.assign(buf, fread(buf, 1, sizeof buf - 1, p));
    pclose(p);
  }
  EXPECT_EQ(got, "example");
  // The field is a local variable whose address the key capture holds while it is focused, so it
  // must be blurred before it goes out of scope.
  wick_field_blur(&f);
}
