/*
 * Drives the yes/no popover through its whole life: opened with a question, tag and callback, laid
 * out by drawing, then answered by a key or a mouse press. The answer is seen through a counter
 * that only the yes callback raises, so a no shows as a closed popover with the counter still at
 * 0. The button and box rects are read back after a draw, so tests that aim at them must draw
 * first. While open, the popover consumes the events tried here except mouse motion.
 */
#include "kit/ui/wick_ask.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/ui/wick_anim.h"
#include "tests/kit/draw/soft_canvas.h"

namespace {

// Records the callback's work. The count, rather than a flag, would show a yes that was delivered
// twice, and tag starts at 0 so that the 77 sent by the popover can be told from no call.
struct answers {
  int yes = 0;
  int32_t tag = 0;
};

void on_yes(int32_t tag, void *user) {
  answers *a = static_cast<answers *>(user);
  a->yes++;
  a->tag = tag;
}

SDL_Event key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

// SDL_Event is a union, so the button byte has its meaning only for mouse button types; in the
// others it overlaps a field of that type.
SDL_Event event(Uint32 type, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  return e;
}

// One question with its own canvas, animation table and answer record. The address of got goes to
// the callback as user data, so the popover must stay in place while its question is open.
struct popover {
  soft_canvas c{400, 300};
  wick_anim_table table{};
  wick_ask ask{};
  answers got;
  const wick_rect bounds = {0, 0, 400, 300};
  void open(float x = 50, float y = 50, const char *text = "DELETE IT?") {
    wick_ask_open(&ask, x, y, text, 77, on_yes, &got);
  }
  void draw() {
    wick_draw_begin(c.painter, 0, 0, 1);
    wick_ask_draw(&ask, c.painter, &table, &bounds, 0, 0, false, false, 0.016f, true);
    wick_draw_end(c.painter);
  }
};

}  // namespace

// The box starts 12 right of and below the pointer, hence 50 + 12 = 62. The ten characters take 6
// each less the last gap, 59, and with 16 + 52 + 12 the width is 139, which puts yes at x 141 and
// no at x 171.
TEST(WickAsk, PlacedBesideThePointerInsideTheBounds) {
  popover p;
  p.open(50, 50);
  p.draw();
  const float w = 6 * 10 - 1 + 16 + 52 + 12;
  EXPECT_FLOAT_EQ(p.ask.box.x, 62);
  EXPECT_FLOAT_EQ(p.ask.box.y, 62);
  EXPECT_FLOAT_EQ(p.ask.box.w, w);
  EXPECT_FLOAT_EQ(p.ask.yes_rect.x, 62 + w - 60);
  EXPECT_FLOAT_EQ(p.ask.no_rect.x, 62 + w - 30);
  // Opening again replaces the question still showing. Here x is held to 400 - 4 - 139 = 257,
  // while y flips above the pointer to 290 - 12 - 28 = 250.
  p.open(390, 290);  // bottom-right corner: above and to the left, 4 inside
  p.draw();
  EXPECT_FLOAT_EQ(p.ask.box.x, 400 - 4 - w);
  EXPECT_FLOAT_EQ(p.ask.box.y, 290 - 12 - 28);
  EXPECT_EQ(p.c.red(static_cast<int>(p.ask.box.x), 260), 0xeb);  // the outline, palette 9

  // An overlong question is cut, not refused: 95 of the 120 characters remain.
  const std::string long_text(120, 'Q');
  p.open(10, 10, long_text.c_str());
  EXPECT_EQ(std::strlen(p.ask.text), 95u);
}

// Each row gets a fresh popover, so no answer carries over. The event must be consumed even when
// it leaves the question open, or a stray key would reach the controls behind it.
TEST(WickAsk, KeysAnswer) {
  struct row {
    SDL_Event e;
    bool open_after;
    int yes;
  } rows[] = {
      {key(SDLK_RETURN), false, 1},
      {key(SDLK_KP_ENTER), false, 1},
      {key(SDLK_y), false, 1},
      {key(SDLK_ESCAPE), false, 0},
      {key(SDLK_n), false, 0},
      {key(SDLK_a), true, 0},
      {key(SDLK_RETURN, KMOD_NONE, 1), true, 0},  // a held Return only repeats
      {key(SDLK_y, KMOD_LCTRL), true, 0},         // a shortcut chord is no answer
      {key(SDLK_RETURN, KMOD_NUM), false, 1},     // lock keys do not count
      {event(SDL_KEYUP), true, 0},
      {event(SDL_TEXTINPUT), true, 0},
  };
  for (const row &r : rows) {
    popover p;
    p.open();
    EXPECT_TRUE(wick_ask_handle_event(&p.ask, &r.e, 0, 0));
    EXPECT_EQ(wick_ask_is_open(&p.ask), r.open_after) << r.e.key.keysym.sym;
    EXPECT_EQ(p.got.yes, r.yes) << r.e.key.keysym.sym;
    if (r.yes) {
      EXPECT_EQ(p.got.tag, 77);
    }
  }
  // A question may have neither text nor callback and still opens and closes normally.
  wick_ask bare{};
  wick_ask_open(&bare, 0, 0, nullptr, 1, nullptr, nullptr);
  SDL_Event ret = key(SDLK_RETURN);
  EXPECT_TRUE(wick_ask_handle_event(&bare, &ret, 0, 0));  // no callback: closes all the same
  EXPECT_FALSE(wick_ask_is_open(&bare));
  EXPECT_FALSE(wick_ask_handle_event(&bare, &ret, 0, 0));  // closed: nothing consumed
}

// With no layout yet, a press cannot hit the yes button, so it dismisses the question. After a
// draw, a press on the box itself keeps it open, and one outside or with the right button closes
// it without a yes.
TEST(WickAsk, PointerAnswers) {
  popover p;
  p.open();
  SDL_Event down = event(SDL_MOUSEBUTTONDOWN);
  EXPECT_TRUE(wick_ask_handle_event(&p.ask, &down, 300, 300));  // before the first draw: no
  EXPECT_FALSE(wick_ask_is_open(&p.ask));

  auto at = [](const wick_rect &r) { return std::pair<float, float>{r.x + 1, r.y + 1}; };
  struct row {
    const char *where;
    Uint8 button;
    bool open_after;
    int yes;
  } rows[] = {{"yes", SDL_BUTTON_LEFT, false, 1}, {"no", SDL_BUTTON_LEFT, false, 0},
              {"box", SDL_BUTTON_LEFT, true, 0},  {"out", SDL_BUTTON_LEFT, false, 0},
              {"yes", SDL_BUTTON_RIGHT, false, 0}};
  for (const row &r : rows) {
    popover q;
    q.open();
    q.draw();
    // The default point (5, 5) lies outside the box, which starts at (62, 62); the named targets
    // are hit one pixel in from their corner.
    std::pair<float, float> pt = {5, 5};
    if (!std::strcmp(r.where, "yes")) pt = at(q.ask.yes_rect);
    if (!std::strcmp(r.where, "no")) pt = at(q.ask.no_rect);
    if (!std::strcmp(r.where, "box")) pt = at(q.ask.box);
    SDL_Event e = event(SDL_MOUSEBUTTONDOWN, r.button);
    EXPECT_TRUE(wick_ask_handle_event(&q.ask, &e, pt.first, pt.second));
    EXPECT_EQ(wick_ask_is_open(&q.ask), r.open_after) << r.where;
    EXPECT_EQ(q.got.yes, r.yes) << r.where;
  }
  popover m;
  m.open();
  m.draw();
  SDL_Event motion = event(SDL_MOUSEMOTION), up = event(SDL_MOUSEBUTTONUP), wheel = event(SDL_MOUSEWHEEL);
  EXPECT_FALSE(wick_ask_handle_event(&m.ask, &motion, 1, 1));  // reaches the owner's controls
  EXPECT_TRUE(wick_ask_handle_event(&m.ask, &up, 1, 1));
  EXPECT_TRUE(wick_ask_handle_event(&m.ask, &wheel, 1, 1));
  EXPECT_TRUE(wick_ask_is_open(&m.ask));
}

// The answer comes after closing, so the callback may ask the next question.
TEST(WickAsk, CallbackMayOpenAnother) {
  struct chain {
    wick_ask ask{};
    int asked = 0;
  } c;
  // If the popover closed after the call instead, it would wipe out the second question. That one
  // has no callback, so asked stays at 1, and the single key press must not answer it too.
  wick_ask_open(&c.ask, 0, 0, "FIRST?", 1, [](int32_t tag, void *user) {
    chain *ch = static_cast<chain *>(user);
    ch->asked++;
    if (tag == 1) wick_ask_open(&ch->ask, 0, 0, "SURE?", 2, nullptr, nullptr);
  }, &c);
  SDL_Event y = key(SDLK_y);
  wick_ask_handle_event(&c.ask, &y, 0, 0);
  EXPECT_EQ(c.asked, 1);
  EXPECT_TRUE(wick_ask_is_open(&c.ask));
  EXPECT_STREQ(c.ask.text, "SURE?");
}
