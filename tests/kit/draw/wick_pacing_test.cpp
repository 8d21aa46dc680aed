// Pacing of kit windows on a fake clock (offscreen driver), occlusion classes through a test
// desktop, the cover test, and the live-resize redraw watch.
#include "kit/draw/wick_pacing.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit/draw/wick_window.h"
#include "platform/plat_desktop.h"

namespace {

struct fake_clock {
  double t = 100;
  int hz = 60;
  std::vector<double> waits;
};

double fake_now(void *u) { return ((fake_clock *)u)->t; }
void fake_wait(void *u, double s) {
  fake_clock *f = (fake_clock *)u;
  f->waits.push_back(s);
  f->t += s;
}
int fake_hz(void *u, SDL_Window *) { return ((fake_clock *)u)->hz; }

// A desktop a test arranges: our window's bounds, what lies above it, who is in front.
struct fake_desk {
  plat_rect_i mine = {100, 100, 400, 300};
  std::vector<plat_stacked_window> above;
  plat_native_window foreground = 0;  // 0 none, 1 ours, 7 another process's
  plat_native_window under_pointer = 1;
  bool locked = false, cloaked = false, modal = false;
  plat_desktop d;
};

plat_native_window fd_native(void *, SDL_Window *w) { return w ? 1000 + SDL_GetWindowID(w) : 0; }
plat_native_window fd_foreground(void *u) { return ((fake_desk *)u)->foreground; }
bool fd_owned(void *, plat_native_window w) { return w != 7; }
bool fd_window_at(void *u, int, int, plat_native_window *out) {
  *out = ((fake_desk *)u)->under_pointer;
  return true;
}
bool fd_cloaked(void *u, plat_native_window) { return ((fake_desk *)u)->cloaked; }
bool fd_locked(void *u) { return ((fake_desk *)u)->locked; }
bool fd_bounds(void *u, plat_native_window, plat_rect_i *out) {
  *out = ((fake_desk *)u)->mine;
  return true;
}
int fd_above(void *u, plat_native_window, plat_stacked_window *out, int max) {
  fake_desk *f = (fake_desk *)u;
  int n = 0;
  for (const plat_stacked_window &s : f->above) {
    if (n < max) out[n++] = s;
  }
  return n;
}
bool fd_modal(void *u, SDL_Window *) { return ((fake_desk *)u)->modal; }

void install(fake_desk *f) {
  f->d = {"fake", f, fd_native, fd_foreground, fd_owned, fd_window_at, fd_cloaked,
          fd_locked, fd_bounds, fd_above, fd_modal};
  plat_desktop_set(&f->d);
}

plat_stacked_window normal_window(int x, int y, int w, int h) {
  plat_stacked_window s;
  std::memset(&s, 0, sizeof s);
  s.bounds = {x, y, w, h};
  s.bounds_ok = true;
  s.visible = true;
  return s;
}

class WickPacing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The GL driver stays loaded (no SDL_Quit, one extra load): once unloaded, its leaks would
    // show under unknown modules instead of the libraries the leak check suppresses.
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_LoadLibrary(nullptr);
    wick_clock c = {fake_now, fake_wait, fake_hz, &clock};
    wick_clock_set(&c);
  }
  void TearDown() override {
    wick_clock_set(nullptr);
    plat_desktop_set(nullptr);
  }
  // A shown window whose renderer counts as created with vsync (the offscreen GL driver may not
  // grant it); the first present then starts the schedule.
  void make(wick_window *w, bool vsync) {
    ASSERT_TRUE(wick_win_create(w, "pace", nullptr, 100, 100, vsync));
    wick_win_show_first(w);
    w->pace_ready = true;
    w->vsync_granted = vsync;
    w->pace_interval = 1.0 / 60;
    SDL_RenderSetVSync(w->renderer, 0);
    wick_win_present(w);  // the schedule starts from now: no wait
    clock.waits.clear();
  }
  fake_clock clock;
};

}  // namespace

TEST_F(WickPacing, RefreshRateIsClampedAndReadOncePerSecond) {
  struct row {
    int hz;
    double interval;
  } rows[] = {{144, 1.0 / 144}, {20, 1.0 / 60}, {0, 1.0 / 60}, {24, 1.0 / 24}, {600, 1.0 / 500}};
  for (const row &r : rows) {
    clock.hz = r.hz;
    wick_window w;
    make(&w, true);
    for (int i = 0; i < 5; ++i) wick_win_present(&w);
    ASSERT_EQ(clock.waits.size(), 5u) << r.hz;
    for (double s : clock.waits) EXPECT_NEAR(s, r.interval, 1e-9) << r.hz << " Hz";
    wick_win_destroy(&w);
    clock.t += 10;
  }

  // A rate change is seen at the next one-second check, not before.
  clock.hz = 60;
  wick_window w;
  make(&w, true);
  clock.hz = 144;
  wick_win_present(&w);
  EXPECT_NEAR(clock.waits.back(), 1.0 / 60, 1e-9);
  clock.t += 1.0;
  wick_win_present(&w);  // late after the jump: restarts from now
  wick_win_present(&w);
  EXPECT_NEAR(clock.waits.back(), 1.0 / 144, 1e-9);
  wick_win_destroy(&w);
}

TEST_F(WickPacing, WaitAimsAtTheNextFrameAndALateFrameDoesNotBurst) {
  clock.hz = 100;
  wick_window w;
  make(&w, true);
  clock.t += 0.003;  // drawing took 3 ms of the 10
  wick_win_present(&w);
  ASSERT_EQ(clock.waits.size(), 1u);
  EXPECT_NEAR(clock.waits[0], 0.007, 1e-9);

  clock.waits.clear();
  clock.t += 0.035;  // a frame that took three and a half intervals
  double before = clock.t;
  wick_win_present(&w);
  EXPECT_TRUE(clock.waits.empty()) << "late: no wait";
  EXPECT_DOUBLE_EQ(w.pace_target, before) << "the schedule restarts from the frame's end";
  wick_win_present(&w);
  wick_win_present(&w);
  ASSERT_EQ(clock.waits.size(), 2u);
  for (double s : clock.waits) EXPECT_NEAR(s, 0.010, 1e-9) << "full intervals, no catching up";

  // A target far ahead (the clock went backwards) restarts too.
  clock.waits.clear();
  w.pace_target = clock.t + 1;
  wick_win_present(&w);
  EXPECT_TRUE(clock.waits.empty());
  wick_win_destroy(&w);
}

TEST_F(WickPacing, RatesWhenCoveredHiddenOrInTheBackground) {
  fake_desk desk;
  install(&desk);
  clock.hz = 144;

  // Without vsync: unpaced while seen and presenting.
  wick_window w;
  make(&w, false);
  for (int i = 0; i < 3; ++i) wick_win_present(&w);
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_EQ(w.occlusion, WICK_OCC_VISIBLE);

  // In the background (another process in front, the pointer over it): at most 60. Losing the
  // focus makes the next present look at once.
  desk.foreground = 7;
  desk.under_pointer = 7;
  w.focused = !w.focused;
  wick_win_present(&w);
  EXPECT_EQ(w.occlusion, WICK_OCC_BACKGROUND);
  clock.waits.clear();
  for (int i = 0; i < 3; ++i) wick_win_present(&w);
  ASSERT_EQ(clock.waits.size(), 3u);
  for (double s : clock.waits) EXPECT_NEAR(s, 1.0 / 60, 1e-9);

  // Another process in front but the pointer over our window: not background.
  desk.under_pointer = 1;
  clock.t += 0.3;
  wick_win_present(&w);
  EXPECT_FALSE(w.background);

  // Covered completely and alone on the thread: 30.
  desk.foreground = 0;
  desk.above = {normal_window(90, 90, 420, 320)};
  clock.t += 0.3;
  wick_win_present(&w);
  EXPECT_EQ(w.occlusion, WICK_OCC_COVERED);
  EXPECT_TRUE(w.sole_window);
  clock.waits.clear();
  for (int i = 0; i < 3; ++i) wick_win_present(&w);
  ASSERT_EQ(clock.waits.size(), 3u);
  for (double s : clock.waits) EXPECT_NEAR(s, 1.0 / 30, 1e-9);

  // Covered but another kit window of the thread is on screen: not slowed (and, without vsync, unpaced).
  wick_window other;
  ASSERT_TRUE(wick_win_create(&other, "other", nullptr, 100, 100, false));
  wick_win_show_first(&other);
  clock.t += 0.3;
  clock.waits.clear();
  wick_win_present(&w);
  wick_win_present(&w);
  EXPECT_FALSE(w.sole_window);
  EXPECT_TRUE(clock.waits.empty());
  wick_win_destroy(&other);

  // Hidden (classified at once, not at the next 0.25 s) and alone: flushed and held to 30.
  desk.above.clear();
  wick_win_hide(&w);
  clock.waits.clear();
  wick_win_present(&w);
  EXPECT_EQ(w.occlusion, WICK_OCC_HIDDEN);
  wick_win_present(&w);
  ASSERT_FALSE(clock.waits.empty());
  EXPECT_NEAR(clock.waits.back(), 1.0 / 30, 1e-9);
  wick_win_destroy(&w);
}

TEST_F(WickPacing, OcclusionClassesFromTheStackingOrder) {
  fake_desk desk;
  install(&desk);
  wick_window w;
  make(&w, true);
  plat_stacked_window maxed = normal_window(100, 100, 400, 300);
  maxed.maximized = true;
  plat_stacked_window hidden = normal_window(0, 0, 1000, 1000), iconic = hidden, clear = hidden, cloaked = hidden,
                      unreadable = hidden;
  hidden.visible = false;
  iconic.iconic = true;
  clear.see_through = true;
  cloaked.cloaked = true;
  unreadable.bounds_ok = false;
  struct row {
    std::vector<plat_stacked_window> above;
    int want;
    const char *why;
  } rows[] = {
      {{normal_window(92, 92, 416, 158), normal_window(92, 234, 416, 174)}, WICK_OCC_COVERED,
       "two windows whose inset bounds meet edge to edge"},
      {{normal_window(92, 92, 416, 158), normal_window(92, 234, 416, 173)}, WICK_OCC_VISIBLE,
       "one pixel row left uncovered"},
      {{maxed}, WICK_OCC_COVERED, "a maximised window counts with its full bounds"},
      {{normal_window(100, 100, 400, 300)}, WICK_OCC_VISIBLE, "a normal one loses 8 px on each side"},
      {{hidden, iconic, clear, cloaked, unreadable}, WICK_OCC_VISIBLE, "skipped windows"},
      {{}, WICK_OCC_VISIBLE, "nothing above"},
  };
  for (const row &r : rows) {
    desk.above = r.above;
    wick_win_occlusion(&w);
    EXPECT_EQ(w.occlusion, r.want) << r.why;
  }
  desk.above.clear();
  desk.locked = true;
  wick_win_occlusion(&w);
  EXPECT_EQ(w.occlusion, WICK_OCC_COVERED) << "locked desktop";
  desk.locked = false;
  desk.cloaked = true;
  wick_win_occlusion(&w);
  EXPECT_EQ(w.occlusion, WICK_OCC_COVERED) << "our window cloaked";
  desk.cloaked = false;
  w.minimized = true;
  wick_win_occlusion(&w);
  EXPECT_EQ(w.occlusion, WICK_OCC_HIDDEN);
  wick_win_destroy(&w);
}

TEST(WickCover, PiecesAgainstCovers) {
  wick_irect r = {0, 0, 100, 100};
  struct row {
    std::vector<wick_irect> covers;
    bool covered;
    const char *why;
  } rows[] = {
      {{{0, 0, 50, 100}, {50, 0, 50, 100}}, true, "two halves edge to edge"},
      {{{0, 0, 50, 100}, {51, 0, 49, 100}}, false, "one pixel column between them"},
      {{{0, 0, 100, 99}}, false, "last row open"},
      {{{-10, -10, 200, 200}}, true, "one larger cover"},
      {{{0, 0, 40, 40}, {40, 0, 60, 40}, {0, 40, 100, 60}}, true, "three pieces"},
      {{{200, 200, 10, 10}}, false, "a cover that misses"},
      {{}, false, "no covers"},
  };
  for (const row &c : rows) {
    EXPECT_EQ(wick_cover_test(&r, c.covers.data(), (int)c.covers.size()), c.covered) << c.why;
  }
  wick_irect empty = {0, 0, 0, 10}, full = {0, 0, 10, 10};
  EXPECT_FALSE(wick_cover_test(&empty, &full, 1));

  // Holes punched inside split the rect into many pieces: past 60 it gives up, even though the
  // last cover would hide everything.
  std::vector<wick_irect> holes;
  for (int i = 0; i < 30; ++i) holes.push_back({3 + 3 * i, 3 + 3 * i, 1, 1});
  holes.push_back({0, 0, 100, 100});
  EXPECT_FALSE(wick_cover_test(&r, holes.data(), (int)holes.size()));
  holes.erase(holes.begin() + 3, holes.end() - 1);  // three holes stay well under the limit
  EXPECT_TRUE(wick_cover_test(&r, holes.data(), (int)holes.size()));
}

namespace {

struct redraw_probe {
  wick_window *w;
  wick_window *other;  // a second window whose resize is pushed from inside the callback
  int calls;
  bool saw_in_redraw;
};

SDL_Event resize_of(wick_window *w, Uint8 kind = SDL_WINDOWEVENT_RESIZED) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(w->sdl_window);
  e.window.event = kind;
  return e;
}

void on_redraw(void *user) {
  redraw_probe *p = (redraw_probe *)user;
  ++p->calls;
  p->saw_in_redraw = p->w->in_redraw;
  wick_win_present(p->w);
  SDL_Event again = resize_of(p->w);  // would re-enter this callback
  SDL_PushEvent(&again);
  if (p->other) {
    SDL_Event theirs = resize_of(p->other);  // would start another window's callback inside this one
    SDL_PushEvent(&theirs);
  }
}

}  // namespace

TEST_F(WickPacing, RedrawWatchRunsOncePerResizeNeverNestedAndUnpaced) {
  fake_desk desk;
  install(&desk);
  wick_window a, b;
  make(&a, true);
  make(&b, true);
  redraw_probe pa = {&a, &b, 0, false}, pb = {&b, nullptr, 0, false};
  wick_win_set_redraw(&a, on_redraw, &pa);
  wick_win_set_redraw(&b, on_redraw, &pb);

  SDL_Event e = resize_of(&a);
  SDL_PushEvent(&e);
  EXPECT_EQ(pa.calls, 0) << "outside a modal move/size loop the main loop draws";

  desk.modal = true;
  for (int i = 0; i < 3; ++i) SDL_PushEvent(&e);
  EXPECT_EQ(pa.calls, 3);
  EXPECT_EQ(pb.calls, 0) << "no callback starts inside another";
  EXPECT_TRUE(pa.saw_in_redraw);
  EXPECT_FALSE(a.in_redraw);
  EXPECT_TRUE(clock.waits.empty()) << "presents inside the callback are not paced";

  SDL_Event focus = resize_of(&a, SDL_WINDOWEVENT_FOCUS_GAINED);
  SDL_PushEvent(&focus);
  EXPECT_EQ(pa.calls, 3);

  wick_win_set_redraw(&a, nullptr, nullptr);
  SDL_PushEvent(&e);
  EXPECT_EQ(pa.calls, 3);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  wick_win_destroy(&a);
  wick_win_destroy(&b);
}
