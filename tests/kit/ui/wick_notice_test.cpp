/*
 * Moves a notice banner through simulated time and checks its text, spring motion, click handling,
 * hit rectangle and figure callback. The fixture owns the clock: show stamps the notice with it,
 * and run advances it ahead of each step, so tests read the notice's fields between runs. A draw
 * changes state too: the text width measured there reaches the click rectangle at the next step.
 */
#include "kit/ui/wick_notice.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/draw/wick_hit.h"
#include "tests/kit/draw/soft_canvas.h"
#include "tests/kit/draw/text_test_env.h"

namespace {

const wick_color FILL = {1, 0.5f, 0, 0.3f}, INK = {0, 0, 0, 0.2f};

struct banner {
  wick_notice n;
  // The figure test depends on this start: its draw at 101.6 has to come 1.6 s after show.
  double now = 100.0;
  banner() { wick_notice_init(&n); }
  void show(const char *title = "download", const char *sub = "file.zip") {
    wick_notice_show(&n, title, sub, &FILL, &INK, now);
  }
  // The clock moves before the step, so a step sees the time at its own end. run(1.0 / 60) makes
  // exactly one step, which the single-frame checks rely on.
  void run(double seconds, bool instant = false) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      now += 1.0 / 60;
      wick_notice_step(&n, 1.0f / 60, now, 800, 100, instant);
    }
  }
};

SDL_Event mouse(Uint32 type, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  return e;
}

}  // namespace

TEST(WickNotice, TextsAreUpperCasedAndCut) {
  banner b;
  const std::string title(80, 'q');
  b.show(title.c_str(), "ok: 5 files");
  EXPECT_EQ(std::string(b.n.title), std::string(63, 'Q'));
  EXPECT_STREQ(b.n.subtitle, "OK: 5 FILES");
  EXPECT_EQ(b.n.fill.a, 1.0f);
  EXPECT_EQ(b.n.ink.a, 1.0f);
}

TEST(WickNotice, SlidesInStaysAndSettlesAtZero) {
  banner b;
  b.show();
  b.run(1.0);
  EXPECT_NEAR(b.n.vis, 1.0f, 0.02f);
  EXPECT_GT(b.n.rect.w, 0);
  EXPECT_NEAR(b.n.rect.x + b.n.rect.w, 800, 2);  // its right end at the edge
  // That makes 4.4 s since show, still short of the hold time.
  b.run(3.4);
  EXPECT_EQ(b.n.vis_target, 1.0f);
  b.run(0.2);  // past 4.5 s
  EXPECT_EQ(b.n.vis_target, 0.0f);
  b.run(3.0);
  // Exact zeros: the spring has to snap to rest, as a remainder that only shrinks would fail here.
  EXPECT_EQ(b.n.vis, 0.0f);
  EXPECT_EQ(b.n.vis_vel, 0.0f);
  EXPECT_EQ(b.n.rect.w, 0.0f);
}

TEST(WickNotice, ASecondNoticeWobblesUnlessMotionIsReduced) {
  banner b;
  b.show();
  b.run(1.0);
  b.show("second", "thing");
  // No step lies between show and this check, so this is the full kick before any damping.
  EXPECT_EQ(b.n.wobble_vel, -9.0f);
  EXPECT_EQ(b.n.vis_target, 1.0f);
  EXPECT_GT(b.n.vis, 0.9f);  // stays in place

  banner c;
  c.show();
  c.run(1.0 / 60, true);
  EXPECT_EQ(c.n.vis, 1.0f);  // jumps in
  c.show("second", "thing");
  c.run(1.0 / 60, true);
  EXPECT_EQ(c.n.wobble, 0.0f);
  // Time jumps past the hold without steps; the one step that follows must both expire the notice
  // and hide it.
  c.now += 5;
  c.run(1.0 / 60, true);
  EXPECT_EQ(c.n.vis, 0.0f);  // and out
}

TEST(WickNotice, AClickCountsOnlyWhenItEndsOnTheBanner) {
  banner b;
  b.show();
  b.run(1.0);
  const float x = b.n.rect.x + 20, y = b.n.rect.y + 10;
  SDL_Event down = mouse(SDL_MOUSEBUTTONDOWN), up = mouse(SDL_MOUSEBUTTONUP);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  EXPECT_FALSE(wick_notice_handle_event(&b.n, &down, 10, 10));  // elsewhere: not ours
  EXPECT_TRUE(wick_notice_handle_event(&b.n, &down, x, y));
  EXPECT_TRUE(wick_notice_handle_event(&b.n, &motion, 10, 10));  // held: consumed
  EXPECT_TRUE(wick_notice_handle_event(&b.n, &up, 10, 10));
  EXPECT_EQ(wick_notice_take_click(&b.n), 0);
  EXPECT_EQ(b.n.vis_target, 1.0f);

  EXPECT_TRUE(wick_notice_handle_event(&b.n, &down, x, y));
  EXPECT_TRUE(wick_notice_handle_event(&b.n, &up, x, y));
  // Taking a click clears it, so the second call gets 0. The click has also sent the banner out.
  EXPECT_EQ(wick_notice_take_click(&b.n), 1);
  EXPECT_EQ(wick_notice_take_click(&b.n), 0);
  EXPECT_EQ(b.n.vis_target, 0.0f);
  EXPECT_EQ(wick_notice_take_click(nullptr), 0);
  b.run(3.0);
  EXPECT_FALSE(wick_notice_handle_event(&b.n, &down, x, y));  // hidden: ignored
}

TEST(WickNotice, EmptySubtitleIsNeverDrawn) {
  banner b;
  b.show("title only", nullptr);
  b.run(1.0);
  EXPECT_GT(b.n.rect.w, 0);  // it still steps and takes hits
  soft_canvas c(800, 200);
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_notice_draw(c.painter, nullptr, &b.n, b.now, false);
  wick_draw_end(c.painter);
  // FILL has full red, so even a bare banner would show up in this sum.
  EXPECT_EQ(c.total_red(), 0);
}

// The click rect follows the banner as drawn (measured text), not the per-character estimate.
TEST(WickNotice, ClickRectIsTheDrawnBanner) {
  text_canvas tc(800, 200);
  ASSERT_NE(tc.text, nullptr);
  banner b;
  b.show("a very long download title here", "x.zip");
  b.run(1.0);
  const wick_rect estimated = b.n.rect;
  wick_hit_select_window(nullptr);
  wick_hit_begin(800, 200, 0, true);
  wick_draw_begin(tc.painter, 0, 0, 1);
  wick_notice_draw(tc.painter, tc.text, &b.n, b.now, true);
  wick_draw_end(tc.painter);
  wick_hit_end();
  b.run(1.0 / 60);
  const wick_hit_entry *e = wick_hit_top_at(b.n.rect.x + 1, b.n.rect.y + 1);
  ASSERT_NE(e, nullptr);
  EXPECT_NEAR(b.n.rect.x, e->drawn.x, 0.01);  // the spring has moved a hair since
  EXPECT_FLOAT_EQ(b.n.rect.w, e->drawn.w);
  EXPECT_NE(estimated.w, b.n.rect.w);  // the measured text is not 7 units a character
}

TEST(WickNotice, FigureStandsStillWithReducedMotion) {
  // The lambda captures nothing, so it reaches only static storage; calls is set to 0 by hand
  // since a static keeps its value when the test is repeated.
  static wick_notice_figure seen[2];
  static int calls;
  calls = 0;
  wick_notice_set_figure([](wick_painter *, const wick_notice_figure *f, void *) {
    if (calls < 2) seen[calls] = *f;
    calls++;
  }, nullptr);
  banner b;
  b.show();
  b.run(1.0, true);
  soft_canvas c(800, 200);
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_notice_draw(c.painter, nullptr, &b.n, b.now, true);
  wick_notice_draw(c.painter, nullptr, &b.n, 101.6, false);
  wick_draw_end(c.painter);
  // The callback is not tied to one notice, so it is removed before an assertion can leave the
  // test.
  wick_notice_set_figure(nullptr, nullptr);
  ASSERT_EQ(calls, 2);
  EXPECT_NEAR(seen[0].angle, 0.55, 1e-9);
  EXPECT_EQ(seen[0].bob, 0.0f);
  EXPECT_EQ(seen[0].elapsed, 1e9);
  EXPECT_NEAR(seen[1].angle, 6.2831853 * 0.75, 1e-4);  // 101.6 / 3.2 = 31.75 turns
  EXPECT_NEAR(seen[1].elapsed, 1.6, 1e-9);
  EXPECT_FLOAT_EQ(seen[1].x, b.n.rect.x + 17);
  EXPECT_FLOAT_EQ(seen[1].color.a, 1.0f);
}
