// Zelk's lookup and state machine with a fake Zelk: a script that does or does not take its lock.
#include "app/zelk.h"
#include "platform/plat_lock.h"
#include "platform/plat_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

struct zelk_env : ::testing::Test {
  test_temp_dir tmp;
  std::string exe_dir = tmp.file("bin"), ini = tmp.file("cfg/Quillmar/apps.ini");
  std::string log = tmp.file("zelk.log");

  void SetUp() override {
    setenv("XDG_CONFIG_HOME", tmp.file("cfg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    test_run_command("mkdir -p '" + tmp.file("run") + "' '" + exe_dir + "' && chmod 700 '" + tmp.file("run") + "'");
    zelk_reset();
  }
  void TearDown() override { stop_fake(); }

  // Ends the fake this test started, by its pid.
  void stop_fake() {
    std::string pid = test_read_file(tmp.file("zelk.pid"));
    if (!pid.empty()) kill(std::atoi(pid.c_str()), SIGTERM);
    std::remove(tmp.file("zelk.pid").c_str());
  }

  // A fake Zelk: logs its arguments and, when it holds its lock, keeps it while it runs.
  std::string fake(const std::string &path, bool takes_lock) {
    std::string lock = plat_join(plat_join(plat_runtime_dir(), "wickpane-locks"), "QuillmarZelk.One.lock");
    std::string body = "#!/bin/sh\necho \"run $*\" >> '" + log + "'\n";
    if (takes_lock) body += "mkdir -p \"$(dirname '" + lock + "')\"\nexec 9>'" + lock + "'\nflock -n 9 || { echo busy >> '" + log + "'; exit 1; }\necho $$ > '" +
                          tmp.file("zelk.pid") + "'\nexec sleep 30\n";
    test_write_file(path, body);
    chmod(path.c_str(), 0755);
    return path;
  }
  bool wait_running(bool want) {
    for (int i = 0; i < 400; ++i) {
      if (zelk_is_running() == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
};

}  // namespace

TEST_F(zelk_env, lookup_prefers_beside_and_runs_only_absolute_executables) {
  std::string other = fake(tmp.file("opt/quillmar-zelk"), false);
  test_write_file(tmp.file("opt/plain"), "data");
  chmod(tmp.file("opt/plain").c_str(), 0644);
  std::string path;
  struct row {
    std::string line;
    bool found;
  } rows[] = {
      {"zelk=" + other + "\r\n", true},
      {"zelk=opt/quillmar-zelk\n", false},  // relative: would depend on the current folder
      {"zelk=" + tmp.file("opt") + "\n", false},  // a folder
      {"zelk=" + tmp.file("opt/plain") + "\n", false},  // not executable
  };
  for (const row &r : rows) {
    test_write_file(ini, r.line);
    EXPECT_EQ(zelk_find_exe_in(exe_dir, ini, &path), r.found) << r.line;
    EXPECT_EQ(path, r.found ? other : "") << r.line;
  }
  std::string beside = fake(exe_dir + "/quillmar-zelk", false);
  test_write_file(ini, "zelk=" + other + "\n");
  ASSERT_TRUE(zelk_find_exe_in(exe_dir, ini, &path));
  EXPECT_EQ(path, beside);
}

TEST_F(zelk_env, missing_then_the_page) {
  test_write_file(ini, "");
  EXPECT_FALSE(zelk_press(100));
  EXPECT_STREQ(zelk_state_name(zelk_state()), "missing");
  EXPECT_TRUE(zelk_press(101));  // the second press opens the page about Zelk
}

TEST_F(zelk_env, a_zelk_that_takes_its_lock_goes_live) {
  test_write_file(ini, "zelk=" + fake(tmp.file("opt/quillmar-zelk"), true) + "\n");
  zelk_start(100);
  EXPECT_EQ(zelk_state(), ZELK_STARTING);
  ASSERT_TRUE(wait_running(true));
  // Probing many times never takes the lock from under the running Zelk, nor stops another taker.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(zelk_is_running());
  zelk_tick(100.5);
  EXPECT_EQ(zelk_state(), ZELK_LIVE);
  EXPECT_FALSE(zelk_press(101));  // again, without --tray: brings its window up
  // The second copy finds the first one's lock and ends: that is what brings the window up.
  for (int i = 0; i < 200 && test_read_file(log).find("busy") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(test_read_file(log), "run --tray\nrun \nbusy\n");
  stop_fake();
  ASSERT_TRUE(wait_running(false));
  zelk_tick(102);
  EXPECT_EQ(zelk_state(), ZELK_OFF);
}

TEST_F(zelk_env, a_zelk_that_never_takes_its_lock_falls_off_after_15_s) {
  test_write_file(ini, "zelk=" + fake(tmp.file("opt/quillmar-zelk"), false) + "\n");
  zelk_start(100);
  EXPECT_EQ(zelk_state(), ZELK_STARTING);
  zelk_tick(114.5);
  EXPECT_STREQ(zelk_state_name(zelk_state()), "starting");
  zelk_tick(115.1);
  EXPECT_STREQ(zelk_state_name(zelk_state()), "off");
}

TEST(plat_lock_probe, probing_never_blocks_a_taker) {
  test_temp_dir tmp;
  setenv("XDG_RUNTIME_DIR", tmp.path.c_str(), 1);
  plat_lock_release(plat_lock_take("Probe.One"));  // the file exists
  std::atomic<bool> done{false};
  std::thread prober([&] {
    while (!done) plat_lock_held("Probe.One");
  });
  int taken = 0;
  for (int i = 0; i < 300; ++i) {
    plat_lock *l = plat_lock_take("Probe.One");
    taken += l != nullptr;
    EXPECT_TRUE(l && plat_lock_held("Probe.One"));
    plat_lock_release(l);
  }
  done = true;
  prober.join();
  EXPECT_EQ(taken, 300);
  EXPECT_FALSE(plat_lock_held("Probe.One"));
}

// The kernel walks its lock table afresh, by position, at every read: with many locks listed and
// others coming and going between the reads, a line read once can be skipped (a single pass missed
// a held lock in 5-13 % of probes here). No read of the table is whole, so the probe's looking
// again makes a miss rare, not impossible: a few in 2,000 are let pass.
TEST(plat_lock_probe, a_held_lock_is_seen_while_a_long_table_changes) {
  constexpr int kListed = 1500, kChurners = 8, kChurnFiles = 50;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  rlim_t need = kListed + 200;
  if (files.rlim_cur < need) {
    files.rlim_cur = files.rlim_max < need ? files.rlim_max : need;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < need) GTEST_SKIP() << "too few descriptors allowed for a long lock table";
  test_temp_dir tmp;
  setenv("XDG_RUNTIME_DIR", tmp.path.c_str(), 1);
  auto churn_name = [](int t, int i) { return "Probe.Churn." + std::to_string(t) + "." + std::to_string(i % kChurnFiles); };
  for (int t = 0; t < kChurners; ++t)
    for (int i = 0; i < kChurnFiles; ++i) plat_lock_release(plat_lock_take(churn_name(t, i).c_str()));  // the files exist
  plat_lock *mine = plat_lock_take("Probe.Mine");
  ASSERT_NE(mine, nullptr);
  std::vector<plat_lock *> listed;
  for (int i = 0; i < kListed; ++i) listed.push_back(plat_lock_take(("Probe.Listed." + std::to_string(i)).c_str()));
  std::atomic<bool> done{false};
  std::vector<std::thread> churn;
  for (int t = 0; t < kChurners; ++t)
    churn.emplace_back([&, t] {
      for (int i = 0; !done; ++i) plat_lock_release(plat_lock_take(churn_name(t, i).c_str()));
    });
  int missed = 0;
  for (int i = 0; i < 2000; ++i) missed += !plat_lock_held("Probe.Mine");
  done = true;
  for (std::thread &c : churn) c.join();
  EXPECT_LE(missed, 4);
  for (plat_lock *l : listed) plat_lock_release(l);
  plat_lock_release(mine);
}

