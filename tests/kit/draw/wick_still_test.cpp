// Still frames on the offscreen driver with a fake clock: going still, waking, the read-back
// schedule and the blind warning.
#include "kit/draw/wick_still.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_fingerprint.h"
#include "kit/draw/wick_key.h"
#include "kit/draw/wick_pacing.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_debug.h"

namespace {

// Time stands still unless fake_wait or the fixture's frame() moves it, so seconds of waiting cost
// no real time and the timings can be checked to 1e-9.
struct fake_clock {
  double t = 100;
};
double fake_now(void *u) { return ((fake_clock *)u)->t; }
void fake_wait(void *u, double s) { ((fake_clock *)u)->t += s; }
int fake_hz(void *, SDL_Window *) { return 60; }

bool key_cb(const SDL_Event *, void *) { return false; }

// The members are public because the callbacks passed to stays_awake reach w through a plain
// WickStill pointer.
class WickStill : public ::testing::Test {
 public:
  void SetUp() override {
    // The GL driver stays loaded (no SDL_Quit, one extra load): once unloaded, its leaks would
    // show under unknown modules instead of the libraries the leak check suppresses.
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_LoadLibrary(nullptr);
    // The clock is installed before the window exists, so no time in the window's state comes from
    // the real clock.
    wick_clock c = {fake_now, fake_wait, fake_hz, &clock};
    wick_clock_set(&c);
    ASSERT_TRUE(wick_win_create(&w, "still", nullptr, 100, 100, false));
    SDL_SetWindowSize(w.sdl_window, 320, 200);
    wick_win_show_first(&w);
    p = wick_draw_create(w.renderer);
    ASSERT_NE(p, nullptr);
    w.still_enabled = true;
  }
  void TearDown() override {
    // The painter was made from the window's renderer, so it goes first.
    // TurningItOffUnregistersTheRenderer arrives here with p null and w already destroyed, so both
    // calls have to accept that.
    wick_draw_destroy(p);
    wick_win_destroy(&w);
    wick_clock_set(nullptr);
    // The seed override belongs to no window and would otherwise carry over into later tests.
    wick_still_seed_override(false, 0);
  }

  // One loop turn of an application with still frames: ask, draw when due, present; 1/60 s.
  // Returns whether it drew.
  bool frame(bool draw = true, void (*extra)(SDL_Renderer *) = nullptr) {
    wick_win_refresh(&w);
    bool due = wick_win_frame_due(&w);
    if (due && draw) {
      wick_draw_begin(p, 0, 0, w.dpi_scale);
      wick_color bg = {0.1f, 0.2f, 0.3f, 1}, fg = {0.9f, 0.5f, 0.1f, 1};
      wick_draw_rect(p, 0, 0, w.width, w.height, &bg);
      wick_draw_rect(p, 20, 20, 60, 30, &fg);
      wick_draw_end(p);
      if (extra) extra(w.renderer);
    }
    // The window has no vsync, so a present may return without waiting. The turn is topped up to
    // 1/60 s, while a longer wait is kept as it is. Without this the clock could stop and the
    // loops that run until a given time would never end.
    double before = clock.t;
    wick_win_present(&w);
    if (clock.t < before + 1.0 / 60) clock.t = before + 1.0 / 60;
    return due;
  }
  // Runs frames until still (true) or until the time passes (false).
  bool run_until_still(double seconds) {
    // At least one frame runs even if the window is already still, so calling this on a still
    // window confirms that it stays so for another turn.
    double end = clock.t + seconds;
    while (clock.t < end) {
      frame();
      if (w.still_active) return true;
    }
    return false;
  }
  // The optional callback runs before each frame, so whatever it marks counts for the frame that
  // follows. Going still even once fails the check at once.
  bool stays_awake(double seconds, void (*each)(WickStill *) = nullptr) {
    double end = clock.t + seconds;
    while (clock.t < end) {
      if (each) each(this);
      frame();
      if (w.still_active) return false;
    }
    return true;
  }

  fake_clock clock;
  wick_window w;
  wick_painter *p = nullptr;
};

SDL_Event key_event(Uint32 window_id) {
  SDL_Event e;
  // SDL_Event is a union; clearing all of it keeps stack garbage out of the fields a test does not
  // set.
  std::memset(&e, 0, sizeof e);
  e.type = SDL_KEYDOWN;
  e.key.windowID = window_id;
  e.key.keysym.sym = SDLK_a;
  return e;
}

}  // namespace

TEST_F(WickStill, GoesStillAfterQuietAndDrawsFourTimesASecond) {
  double start = clock.t;
  ASSERT_TRUE(run_until_still(3));
  double entered = clock.t - start;
  // The quiet period is 1.25 s; the extra 0.1 s leaves room for about six turns of 1/60 s.
  EXPECT_GE(entered, 1.25);
  EXPECT_LT(entered, 1.25 + 0.1);
  EXPECT_TRUE(wick_fingerprint_tracked(w.renderer));

  // Four draws a second over 2 s is 8, give or take one for where the window starts. The loop
  // itself still turns about 120 times, so only the drawing is skipped, not the pacing.
  int draws = 0, turns = 0;
  double end = clock.t + 2;
  while (clock.t < end) {
    draws += frame() ? 1 : 0;
    ++turns;
  }
  EXPECT_TRUE(w.still_active);
  EXPECT_GE(draws, 7);
  EXPECT_LE(draws, 9);
  EXPECT_GE(turns, 100) << "still paced at 60 frames a second";
}

TEST_F(WickStill, InputOfThisWindowOrNoWindowWakesItOthersDoNot) {
  ASSERT_TRUE(run_until_still(3));
  Uint32 id = SDL_GetWindowID(w.sdl_window);

  // An id that is not this window's own: the event is handed to the window all the same, and must
  // be ignored because of its id.
  SDL_Event other = key_event(id + 50);
  wick_win_handle_event(&w, &other);
  frame();
  EXPECT_TRUE(w.still_active) << "another window's key";

  struct row {
    Uint32 id;
    const char *why;
  } rows[] = {{id, "this window's key"}, {0, "a key of no window"}};
  // Each row wakes the window, so it has to be brought back to still before the next one;
  // otherwise the second row would pass without testing anything.
  for (const row &r : rows) {
    ASSERT_TRUE(run_until_still(3)) << r.why;
    SDL_Event e = key_event(r.id);
    wick_win_handle_event(&w, &e);
    EXPECT_TRUE(frame()) << r.why;
    EXPECT_FALSE(w.still_active) << r.why;
  }

  // A user event (the page engine's wake-up) counts as input too.
  ASSERT_TRUE(run_until_still(3));
  SDL_Event user;
  std::memset(&user, 0, sizeof user);
  user.type = SDL_USEREVENT;
  wick_win_handle_event(&w, &user);
  frame();
  EXPECT_FALSE(w.still_active);
}

TEST_F(WickStill, InvalidateFromAnotherThreadWakesIt) {
  for (bool global : {false, true}) {
    ASSERT_TRUE(run_until_still(3));
    // The thread is joined before the next frame, so the request is certain to be in place when
    // that frame asks whether it is due. A null window addresses all windows of the process.
    std::thread t([&] { wick_win_invalidate(global ? nullptr : &w); });
    t.join();
    EXPECT_TRUE(frame());
    EXPECT_FALSE(w.still_active) << (global ? "process-wide" : "this window");
  }
}

TEST_F(WickStill, NeverStillWhileBusyUnhashableOrNotDrawing) {
  static int owner;
  // The three seconds are more than twice the 1.25 s quiet period, so without the capture the
  // window would have gone still.
  wick_key_grab(&owner, key_cb, nullptr);
  EXPECT_TRUE(stays_awake(3)) << "a key capture is held";
  wick_key_release(&owner);

  wick_window other;
  ASSERT_TRUE(wick_win_create(&other, "other", nullptr, 100, 100, false));
  wick_win_show_first(&other);
  EXPECT_TRUE(stays_awake(3)) << "another visible window on the thread";
  // Must go before the next check, since a second visible window alone would keep this one awake
  // and hide the result.
  wick_win_destroy(&other);

  EXPECT_TRUE(stays_awake(3, [](WickStill *t) { wick_draw_mark_unhashable(t->w.renderer); }))
      << "a texture made every frame";

  double end = clock.t + 3;
  while (clock.t < end) frame(false);
  EXPECT_FALSE(w.still_active) << "nothing folded: never unchanged";

  // Shows that none of the reasons above sticks once it has ended, unlike the blind state.
  EXPECT_TRUE(run_until_still(3)) << "and it still can once quiet";
}

TEST_F(WickStill, ReadBackChecksComeOnTheirSchedule) {
  const uint32_t seed = 12345;
  // The override has to be set before the window is created again, because the state made in SetUp
  // did not have this seed.
  wick_still_seed_override(true, seed);
  wick_draw_destroy(p);
  wick_win_destroy(&w);  // a fresh state takes the seed
  ASSERT_TRUE(wick_win_create(&w, "still", nullptr, 100, 100, false));
  wick_win_show_first(&w);
  p = wick_draw_create(w.renderer);
  w.still_enabled = true;

  ASSERT_TRUE(run_until_still(3));
  // Repeats the generator step in wrapping 32-bit arithmetic. Two bits of the result pick one of
  // four delays from 0.125 to 0.1875 s. Seed 12345 gives j = 87628868, whose two bits are 1, so
  // the first check comes (0.5 + 0.25 / 3) * 0.25 = 0.1458 s after entry.
  uint32_t j = seed * 1664525u + 1013904223u;
  double first = (0.5 + ((j >> 16) & 3) * 0.25 / 3) * 0.25;
  ASSERT_NE(w.still, nullptr);
  EXPECT_NEAR(w.still->verify_at - clock.t + 1.0 / 60, first, 1e-9);  // entry was the frame just run
  EXPECT_GE(first, 0.125);
  EXPECT_LE(first, 0.1875);

  std::vector<double> gaps;
  double at = w.still->verify_at;
  double end = clock.t + 20;
  while (clock.t < end) {
    double now = clock.t;
    frame();
    ASSERT_TRUE(w.still_active);
    // A changed verify_at means a check ran in this turn. The new gap is counted from the time
    // before frame(), because frame() has moved the clock on since the check was scheduled.
    if (w.still->verify_at != at) {
      gaps.push_back(w.still->verify_at - now);
      at = w.still->verify_at;
    }
  }
  ASSERT_GE(gaps.size(), 5u);
  // The gap doubles after each check that finds nothing wrong and stops growing at 4 s. The fifth
  // check comes about 11.15 s in, well inside the 20 s loop.
  double want[] = {1, 2, 4, 4, 4};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(gaps[i], want[i], 1e-9) << "check " << i;
}

TEST_F(WickStill, DrawingPastTheKitIsReportedBlindOnce) {
  ASSERT_TRUE(run_until_still(3));
  int warnings = wick_debug_warn_count();
  // Static so that the lambda needs no capture and still converts to the plain function pointer
  // frame() takes. It is reset because a repeated run in the same process would keep the old
  // value.
  static int shade;
  shade = 0;
  auto overlay = [](SDL_Renderer *r) {
    // Straight on SDL, never folded, and changing.
    SDL_SetRenderDrawColor(r, (Uint8)(shade++ * 40), 255, 0, 255);
    SDL_Rect box = {100, 100, 10, 10};
    SDL_RenderFillRect(r, &box);
  };
  double end = clock.t + 2;
  while (clock.t < end && !w.still->blind) frame(true, overlay);
  EXPECT_TRUE(w.still->blind);
  EXPECT_FALSE(w.still_active);
  EXPECT_EQ(wick_debug_warn_count(), warnings + 1);
  // These frames no longer draw the overlay, so they would be quiet enough to go still if the
  // blind state did not last.
  EXPECT_TRUE(stays_awake(5)) << "blind is for good";
  EXPECT_EQ(wick_debug_warn_count(), warnings + 1);
}

TEST_F(WickStill, TurningItOffUnregistersTheRenderer) {
  ASSERT_TRUE(run_until_still(3));
  w.still_enabled = false;
  frame();
  EXPECT_FALSE(w.still_active);
  EXPECT_FALSE(wick_fingerprint_tracked(w.renderer));
  // With still frames off, a turn is due again even though nothing changed.
  EXPECT_TRUE(wick_win_frame_due(&w));
  w.still_enabled = true;
  frame();
  EXPECT_TRUE(wick_fingerprint_tracked(w.renderer));
  // Saved because the window is about to be destroyed; afterwards it only serves to ask whether
  // the renderer is still registered.
  SDL_Renderer *r = w.renderer;
  wick_draw_destroy(p);
  // Keeps TearDown from destroying the same painter twice.
  p = nullptr;
  wick_win_destroy(&w);
  EXPECT_FALSE(wick_fingerprint_tracked(r));
  EXPECT_EQ(w.still, nullptr);
}
