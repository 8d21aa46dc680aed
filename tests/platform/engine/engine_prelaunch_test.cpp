// The broker spawned early at start-up and taken over by the engine start, against the real
// browser executable in its broker role and real headless Chromium.
#include "platform/engine/engine_prelaunch.h"
#include "platform/plat_engine.h"
#include "test_engine.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct prelaunch_fixture : ::testing::Test {
  test_temp_dir dir;
  plat_engine *e = nullptr;
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0); }
  void TearDown() override {
    plat_engine_stop(e);
    SDL_Quit();
  }
  // A stand-in broker executable that notes each spawn, then runs body.
  plat_engine_config config(const std::string &body) {
    std::string script = dir.file("broker.sh");
    test_write_file(script, "#!/bin/sh\necho spawned >> '" + dir.file("spawns") + "'\n" + body + "\n");
    chmod(script.c_str(), 0700);
    plat_engine_config cfg;
    cfg.user_data_dir = dir.file("profile");
    cfg.broker_exe = script;
    cfg.extra_args = {"--mute-audio"};
    return cfg;
  }
  int spawns() {
    std::string log = test_read_file(dir.file("spawns"));
    int n = 0;
    for (char c : log) n += c == '\n';
    return n;
  }
};

TEST_F(prelaunch_fixture, the_start_joins_the_broker_spawned_early_and_the_page_works) {
  plat_engine_config cfg = config("exec '" WICK_BIN_DIR "/wickpane' \"$@\"");
  plat_engine_prelaunch(&cfg);
  plat_engine_prelaunch(&cfg);  // a second call while one is pending spawns nothing
  struct seen {
    bool env = false, env_ok = false, view = false;
  } got;
  plat_engine_events ev{};
  ev.user = &got;
  ev.environment = [](void *u, bool ok, unsigned long) { ((seen *)u)->env = true, ((seen *)u)->env_ok = ok; };
  ev.view = [](void *u, bool ok, unsigned long) { ((seen *)u)->view = ok; };
  unsigned long code = 0;
  e = plat_engine_start(&cfg, &ev, &code);
  ASSERT_NE(e, nullptr) << std::hex << code;
  ASSERT_TRUE(test_engine_pump_until(e, [&] { return got.env; }));
  ASSERT_TRUE(got.env_ok);
  ASSERT_TRUE(plat_engine_create_view(e, false));
  ASSERT_TRUE(test_engine_pump_until(e, [&] { return got.view; }));
  EXPECT_EQ(spawns(), 1);
}

TEST_F(prelaunch_fixture, a_broker_spawned_early_that_ends_without_listening_fails_the_start_at_once) {
  plat_engine_config cfg = config("exit 4");
  plat_engine_prelaunch(&cfg);
  unsigned long code = 0;
  e = plat_engine_start(&cfg, nullptr, &code);
  EXPECT_EQ(e, nullptr);
  EXPECT_NE(code, 0ul);
  EXPECT_EQ(spawns(), 1);  // the start did not spawn another
}

TEST_F(prelaunch_fixture, a_broker_spawned_for_another_profile_is_not_taken) {
  plat_engine_config other = config("sleep 3");
  other.user_data_dir = dir.file("other");
  plat_engine_prelaunch(&other);
  plat_engine_config cfg = config("exit 4");
  unsigned long code = 0;
  e = plat_engine_start(&cfg, nullptr, &code);
  EXPECT_EQ(e, nullptr);
  // Its own broker was spawned. The other profile's, spawned first, may note itself last.
  for (int i = 0; i < 500 && spawns() < 2; ++i) SDL_Delay(10);
  EXPECT_EQ(spawns(), 2);
}

}  // namespace
