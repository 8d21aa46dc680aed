/*
 * Checks how a starting window decides which saved windows to bring back, without starting a
 * process. Each test begins with three saved window files in a temporary profile and cleared
 * globals. The decision gets a recording function in place of the real process starter, so a test
 * can compare the returned count, the recorded command lines, the address this process took and
 * the files left on disk.
 */
#include "app/app_start.h"
#include "app/app_state.h"
#include "app/session.h"
#include "platform/plat_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
std::vector<std::vector<std::string>> g_started;
int record(const std::vector<std::string> &argv) {
  g_started.push_back(argv);
  return 1000 + (int)g_started.size();
}

struct StartTest : ::testing::Test {
  test_temp_dir home;
  std::string folder;
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.path.c_str(), 1);
    g_session = session_state{};
    g_started.clear();
    app_set_url("");
    folder = home.path + "/Quillmar/wickpane-windows";
    for (int pid : {900001, 900002, 900003})
      test_write_file(folder + "/" + std::to_string(pid) + ".win", "url=http://w" + std::to_string(pid) + "/\r\n");
  }
  int decide(const app_args &a, int on_start = 0) {
    app_start_inputs in{&a, on_start, "https://home/", "/bin/wickpane", record};
    return app_session_decide(&in);
  }
  int files_left() {
    std::string list[16];
    int live;
    return session_scan_windows(list, 16, &live);
  }
};
}  // namespace

TEST_F(StartTest, PlainStartRestoresOneAndStartsTheOthers) {
  app_args a{};
  EXPECT_EQ(decide(a), 2);
  // Only the shared prefix is checked, because any of the three windows may be the one taken here.
  EXPECT_EQ(std::string(app_url).rfind("http://w9", 0), 0u);  // this process took one window
  ASSERT_EQ(g_started.size(), 2u);
  EXPECT_EQ(g_started[0][1], "--restore");
  EXPECT_EQ(files_left(), 2);  // the restored one is deleted, the handed ones stay for their processes
}

TEST_F(StartTest, AddressKeepsItsOwnAndHandsEveryWindow) {
  app_args a{};
  a.url = "http://mine/";
  app_set_url("http://mine/");
  // With an address of its own this process takes no saved window, so the count is 3, not 2.
  EXPECT_EQ(decide(a), 3);
  EXPECT_STREQ(app_url, "http://mine/");
}

TEST_F(StartTest, HomePageSettingDeletesOrphans) {
  app_args a{};
  EXPECT_EQ(decide(a, 1), 0);
  EXPECT_STREQ(app_url, "https://home/");
  EXPECT_EQ(files_left(), 0);
}

TEST_F(StartTest, FreshOrInstanceStartRestoresNothing) {
  app_args a{};
  a.fresh = true;
  EXPECT_EQ(decide(a), 0);
  a = app_args{};
  a.has_instance = true;
  EXPECT_EQ(decide(a), 0);
  // Neither start above may touch the files: the second one runs on what the first left.
  EXPECT_EQ(files_left(), 3);
}

TEST_F(StartTest, RestoreFileWinsAlsoWithNew) {
  app_args a{};
  a.fresh = true;
  a.restore = folder + "/900002.win";
  EXPECT_EQ(decide(a), 0);
  EXPECT_STREQ(app_url, "http://w900002/");
  EXPECT_FALSE(plat_file_exists(a.restore));
}
