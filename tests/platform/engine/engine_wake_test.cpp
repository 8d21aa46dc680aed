// The engine's wake descriptor: readable once a reply arrives, quiet again after a drain.
#include "platform/engine/engine_wake.h"
#include "platform/plat_engine.h"
#include "test_engine.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <poll.h>

namespace {

// True only when poll reports the descriptor: a timeout gives 0 and an error -1, and both count as
// not readable. A timeout of 0 looks without waiting.
bool readable(int timeout_ms) {
  pollfd p{plat_engine_wake_fd(), POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}

TEST(engine_wake, a_signal_wakes_the_descriptor_until_drained) {
  ASSERT_GE(plat_engine_wake_fd(), 0);
  // Start from a quiet descriptor, since a signal left from earlier in the process would fail the
  // next check.
  plat_engine_wake_drain();
  EXPECT_FALSE(readable(0));
  engine_wake_signal();
  engine_wake_signal();
  EXPECT_TRUE(readable(0));
  plat_engine_wake_drain();
  EXPECT_FALSE(readable(0)) << "one drain takes every signal";
}

TEST(engine_wake, an_engine_reply_wakes_a_wait_on_the_descriptor) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
  test_temp_dir dir;
  plat_engine_config cfg;
  cfg.user_data_dir = dir.file("profile");
  cfg.use_broker = false;
  cfg.extra_args = {"--mute-audio"};
  struct seen {
    bool env = false, view = false;
    int replies = 0;
  } got;
  // The callbacks are plain function pointers and can capture nothing, so they reach the results
  // through user.
  plat_engine_events ev{};
  ev.user = &got;
  ev.environment = [](void *u, bool, unsigned long) { ((seen *)u)->env = true; };
  ev.view = [](void *u, bool ok, unsigned long) { ((seen *)u)->view = ok; };
  ev.reply = [](void *u, int, int64_t, bool, const char *, size_t) { ((seen *)u)->replies++; };
  unsigned long code = 0;
  plat_engine *e = plat_engine_start(&cfg, &ev, &code);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(test_engine_pump_until(e, [&] { return got.env; }));
  ASSERT_TRUE(plat_engine_create_view(e, false));
  ASSERT_TRUE(test_engine_pump_until(e, [&] { return got.view; }));
  // Nothing but the descriptor is waited on: the reply must end the wait.
  plat_engine_pump(e);
  // Drained after the pump and before the question is sent: an older wake would end the wait too
  // early, and a drain after the eval could swallow the reply's own signal.
  plat_engine_wake_drain();
  ASSERT_TRUE(plat_engine_eval(e, 7, "1+1", true));
  EXPECT_TRUE(readable(60000));
  // The wake only says that something arrived; pumping runs the callback that counts the reply.
  ASSERT_TRUE(test_engine_pump_until(e, [&] { return got.replies > 0; }));
  EXPECT_EQ(got.replies, 1);
  plat_engine_stop(e);
  SDL_Quit();
}

}  // namespace
