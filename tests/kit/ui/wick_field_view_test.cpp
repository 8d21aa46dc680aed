// Text field, drawing, caret and focus: the focus stack over the key capture, presses and clicks,
// scrolling, the drawn caret and border, and the input-method caret.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_key.h"
#include "kit/ui/wick_field.h"
#include "kit/ui/wick_field_internal.h"
#include "../draw/text_test_env.h"

namespace {

SDL_Event press(float x, float y, int clicks = 1, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = button;
  e.button.clicks = (Uint8)clicks;
  e.button.x = (int)x;
  e.button.y = (int)y;
  return e;
}

SDL_Event typed(const char *s) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, s, sizeof e.text.text - 1);
  return e;
}

struct WickFieldView : testing::Test {
  std::unique_ptr<text_canvas> c;
  wick_rect rect{20, 20, 300, 28};
  static void SetUpTestSuite() { SDL_InitSubSystem(SDL_INIT_VIDEO); }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  void SetUp() override { c = std::make_unique<text_canvas>(400, 120); }
  void TearDown() override {
    while (void *owner = wick_key_owner()) wick_key_release(owner);
  }
  void draw(wick_field *f, double now, bool instant = false, bool hovered = false, wick_text *t = (wick_text *)1) {
    if (t == (wick_text *)1) t = c->text;
    c->clear();
    wick_draw_begin(c->painter, 0, 0, 1);
    wick_hit_begin(400, 120, 0, true);
    wick_field_draw(c->painter, t, f, &rect, nullptr, hovered, now, instant);
    wick_hit_end();
    wick_draw_end(c->painter);
  }
  wick_field make(const char *text = "") {
    wick_field f;
    wick_field_init(&f, 0);
    wick_field_set_text(&f, text);
    return f;
  }
};

}  // namespace

TEST_F(WickFieldView, FocusingAnotherSilencesTheFirstAndBlurGivesItBack) {
  wick_field a = make(), b = make();
  wick_field_focus(&a, false, 1.0);
  EXPECT_EQ(wick_key_owner(), &a);
  wick_field_focus(&b, false, 2.0);
  EXPECT_TRUE(a.focused);
  EXPECT_EQ(wick_key_owner(), &b);
  SDL_Event e = typed("x");
  EXPECT_TRUE(wick_key_dispatch(&e));
  EXPECT_STREQ(wick_field_text(&b), "x");
  EXPECT_STREQ(wick_field_text(&a), "");
  a.last_time = 5.0;
  wick_field_blur(&b);
  EXPECT_FALSE(b.focused);
  EXPECT_EQ(wick_key_owner(), &a);
  EXPECT_EQ(a.blink_start, 5.0);
  wick_field_blur(&a);
  EXPECT_EQ(wick_key_owner(), nullptr);
}

TEST_F(WickFieldView, TheStackRemembersOnlyTheFourMostRecentFields) {
  wick_field f[6];
  for (int i = 0; i < 6; i++) {
    f[i] = make();
    wick_field_focus(&f[i], false, 1.0 + i);
  }
  EXPECT_EQ(wick_field_focus_depth(), 4);
  for (int i = 5; i >= 2; i--) {
    wick_field_blur(&f[i]);
    EXPECT_EQ(wick_key_owner(), &f[i - 1]) << i;
  }
  wick_field_blur(&f[1]);
  EXPECT_EQ(wick_key_owner(), nullptr);  // f[0] fell off the stack
  EXPECT_TRUE(f[0].focused);
  wick_field_forget(&f[0]);
  EXPECT_EQ(wick_field_focus_depth(), 0);
}

TEST_F(WickFieldView, PressesInsideAndOutside) {
  wick_field f = make("hello world");
  draw(&f, 1.0);
  // Outside an unfocused field: nothing.
  SDL_Event out = press(5, 5);
  EXPECT_FALSE(wick_field_handle_event(&f, &out, 5, 5, 1.1));
  EXPECT_EQ(wick_field_pop_event(&f), 0);
  // A right press inside is consumed but neither focuses nor moves the caret.
  SDL_Event right = press(30, 30, 1, SDL_BUTTON_RIGHT);
  EXPECT_TRUE(wick_field_handle_event(&f, &right, 30, 30, 1.2));
  EXPECT_FALSE(f.focused);
  EXPECT_EQ(f.caret, 11);
  // A left press focuses and places the caret at the nearest boundary.
  SDL_Event left = press(27, 30);
  EXPECT_TRUE(wick_field_handle_event(&f, &left, 27, 30, 1.3));
  EXPECT_TRUE(f.focused);
  EXPECT_EQ(wick_key_owner(), &f);
  EXPECT_EQ(f.caret, 0);
  EXPECT_TRUE(f.mouse_selecting);
  SDL_Event up{};
  up.type = SDL_MOUSEBUTTONUP;
  EXPECT_TRUE(wick_field_handle_event(&f, &up, 27, 30, 1.4));
  // Outside a focused field: blurred, event 6 queued, the press goes on to what lies under it.
  EXPECT_FALSE(wick_field_handle_event(&f, &out, 5, 5, 1.5));
  EXPECT_FALSE(f.focused);
  EXPECT_EQ(wick_field_pop_event(&f), WICK_FIELD_EV_BLURRED);
}

TEST_F(WickFieldView, DoubleAndTripleClicks) {
  wick_field f = make("alpha, beta gamma");
  draw(&f, 1.0);
  float x_of_space;  // the position right after "beta"
  {
    float w, h;
    wick_text_measure(c->text, c->painter, WICK_TEXT_MONO, "alpha, beta", 13, 400, &w, &h);
    x_of_space = rect.x + 6 + w + 1;
  }
  SDL_Event dbl = press(x_of_space, 30, 2);
  wick_field_handle_event(&f, &dbl, x_of_space, 30, 1.1);
  EXPECT_EQ(f.anchor, 7);  // the word that ends at the position
  EXPECT_EQ(f.caret, 11);
  EXPECT_FALSE(f.mouse_selecting);
  // Before ", " after "alpha" lies a word end; between ',' and ' ' nothing is a word.
  float w_comma, h;
  wick_text_measure(c->text, c->painter, WICK_TEXT_MONO, "alpha,", 13, 400, &w_comma, &h);
  SDL_Event dbl2 = press(rect.x + 6 + w_comma + 1, 30, 2);
  wick_field_handle_event(&f, &dbl2, rect.x + 6 + w_comma + 1, 30, 1.2);
  EXPECT_EQ(f.anchor, 6);
  EXPECT_EQ(f.caret, 6);
  SDL_Event tri = press(40, 30, 3);
  wick_field_handle_event(&f, &tri, 40, 30, 1.3);
  EXPECT_EQ(f.anchor, 0);
  EXPECT_EQ(f.caret, f.len);
}

TEST_F(WickFieldView, ShortTextNeverScrollsLongTextKeepsTheCaretInView) {
  wick_field f = make("short");
  wick_field_focus(&f, false, 1.0);
  draw(&f, 1.0);
  EXPECT_EQ(f.scroll_x, 0);
  wick_field_set_text(&f, "a rather long address that is much wider than the field it is typed into");
  draw(&f, 1.0);
  float full = wick_field_width(&f, 0, f.len);
  EXPECT_NEAR(f.scroll_x, full - (rect.w - 12) + 2, 0.01);
  wick_field_set_selection(&f, 0, 0);
  draw(&f, 1.0);
  EXPECT_EQ(f.scroll_x, 0);
}

TEST_F(WickFieldView, CaretBlinksUnlessInstantAndBorderHoverEases) {
  wick_field f = make("");
  wick_field_focus(&f, false, 1.0);
  auto caret_lit = [&] { return c->lit((int)rect.x + 4, (int)rect.y + 4, (int)rect.x + 9, (int)(rect.y + rect.h) - 4, 128); };
  draw(&f, 1.2);
  EXPECT_GT(caret_lit(), 0);
  draw(&f, 1.7);
  EXPECT_EQ(caret_lit(), 0);
  draw(&f, 1.7, true);
  EXPECT_GT(caret_lit(), 0);
  // A key press restarts the blink.
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_RIGHT;
  wick_field_handle_event(&f, &k, 0, 0, 1.7);
  draw(&f, 1.8);
  EXPECT_GT(caret_lit(), 0);
  wick_field_blur(&f);
  draw(&f, 2.0, false, true);
  EXPECT_NEAR(f.hover, 0.25f, 1e-6);
  draw(&f, 2.0, true, true);
  EXPECT_EQ(f.hover, 1.0f);
}

TEST_F(WickFieldView, PlaceholderShowsOnlyWhileEmptyAndRegistersATextRegion) {
  wick_field f = make("");
  f.placeholder = "SEARCH OR ADDRESS";
  draw(&f, 1.0);
  EXPECT_GT(c->lit((int)rect.x + 6, (int)rect.y + 4, (int)(rect.x + rect.w) - 4, (int)(rect.y + rect.h) - 4, 40), 30);
  draw(&f, 1.1);  // publishes the first frame's regions, then registers again
  EXPECT_EQ(wick_hit_kind_at(rect.x + 10, rect.y + 10, nullptr), WICK_HIT_TEXT);
  // Without a text system the field measures and draws with the pixel font.
  wick_field_set_text(&f, "abc");
  draw(&f, 1.2, false, false, nullptr);
  EXPECT_EQ(f.line_height, 9.0f);
  EXPECT_FLOAT_EQ(wick_field_width(&f, 0, 3), 17.0f);
}
