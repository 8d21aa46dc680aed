// The activity log: off until started, names that cannot move the file, lines that are valid JSON
// (checked with jq), coalescing of number rows, the commands left out, failed writes kept and bounded.
#include "kit/services/wick_flow.h"
#include "kit/services/wick_state.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The time the log sees. Tests move it by hand, so the coalescing interval does not depend on how
// fast the machine is.
double g_fake_now = 1000;
double fake_clock(void) { return g_fake_now; }

// The log is one per process, with no handle in its calls, so each test must stop it and give the
// real clock back before the next one starts. The log folder lies inside the test's temporary
// folder, next to the file that remembers whether logging is on.
struct FlowTest : ::testing::Test {
  test_temp_dir dir;
  std::string root() const { return dir.path + "/flow"; }
  void SetUp() override {
    g_fake_now = 1000;
    wick_flow_set_clock(fake_clock);
  }
  void TearDown() override {
    wick_flow_stop();
    wick_flow_set_clock(nullptr);
  }
  // A failed assertion here only leaves this helper; the test that called it goes on, and its own
  // checks then fail too.
  void start(const char *device = "desk") {
    ASSERT_TRUE(wick_flow_start(root().c_str(), dir.path.c_str(), "wickpane", device, "run7"));
    wick_flow_set_on(true);
  }
  // Every line of every day file of the application, in file order.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code given, a folder that does not exist yields an empty list instead of an
    // exception. The tests that expect nothing to be written depend on this. Directory order is
    // unspecified, but lines within one file keep the order they were written in.
    for (auto &e : std::filesystem::recursive_directory_iterator(root(), ec)) {
      if (!e.is_regular_file()) continue;
      std::ifstream f(e.path());
      for (std::string l; std::getline(f, l);) out.push_back(l);
    }
    return out;
  }
  // The line goes through a file, so its quotes and backslashes never meet the shell. The filter
  // does stand between single quotes and must not contain one. Error output is merged into the
  // result, so a line that is not valid JSON shows up in the comparison, and each expected text
  // ends with the newline that jq prints.
  std::string jq(const std::string &filter, const std::string &line) {
    std::string file = dir.file("line.json");
    test_write_file(file, line);
    return test_run_command("jq -c '" + filter + "' '" + file + "' 2>&1");
  }
};

// Before a start, neither switching the log on nor sending it records may leave anything on disk,
// not even the on/off file. The device and the application become parts of a path, so names with
// separators, dots alone or line breaks must refuse the start.
TEST_F(FlowTest, OffUntilStartedAndNamesStayInTheirFolder) {
  EXPECT_FALSE(wick_flow_is_on());
  wick_flow_set_on(true);
  EXPECT_FALSE(wick_flow_is_on()) << "not started: nothing turns it on";
  wick_flow_do("/quillmar/x/fn/y", "{}", false, -1, "agent");
  wick_flow_mark("here", "agent");
  wick_flow_flush();
  EXPECT_TRUE(lines().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file(".on-wickpane")));
  for (const char *bad : {"", ".", "..", "a/b", "../up", "back\\slash", "line\nbreak"})
    EXPECT_FALSE(wick_flow_start(root().c_str(), dir.path.c_str(), "wickpane", bad, "run")) << bad;
  EXPECT_FALSE(wick_flow_start(root().c_str(), dir.path.c_str(), "../wickpane", "desk", "run"));
  EXPECT_FALSE(wick_flow_started());
}

TEST_F(FlowTest, LinesAreValidJsonWithEveryFieldEscaped) {
  if (test_run_command("command -v jq").empty()) GTEST_SKIP() << "jq is not installed";
  start("Ann's \"desk\"");
  // Switching the log on writes the choice to a file, and switching it off at the end of this test
  // changes it to 0.
  EXPECT_EQ(test_read_file(dir.file(".on-wickpane")), "1");
  wick_flow_do("/quillmar/wickpane/fn/say \"hi\"\\", "{\"url\":\"http://a/\\\"b\"}", false, 12.5, "agent");
  wick_flow_mark("two\nlines and a \" quote", "controller");
  wick_flow_do("/quillmar/wickpane/fn/odd", "not json", false, -1, "user");
  wick_flow_flush();
  std::vector<std::string> l = lines();
  // The checks below index three lines, so a wrong count has to end the test here.
  ASSERT_EQ(l.size(), 3u);
  for (const std::string &line : l) EXPECT_EQ(jq("type", line), "\"object\"\n") << line;
  // The unsorted form lists keys as they stand in the line, so this fixes the order in the file as
  // well as the set. A mark, checked further down, has x in place of a and p.
  EXPECT_EQ(jq("keys_unsorted", l[0]), "[\"a\",\"app\",\"by\",\"dev\",\"h\",\"k\",\"p\",\"run\",\"seq\",\"t\",\"v\"]\n");
  EXPECT_EQ(jq("[.dev,.run,.p,.a.url,.h,.by,.seq]", l[0]),
            "[\"Ann's \\\"desk\\\"\",\"run7\",\"/quillmar/wickpane/fn/say \\\"hi\\\"\\\\\",\"http://a/\\\"b\",12.5,\"agent\",1]\n");
  EXPECT_EQ(jq("keys_unsorted", l[1]), "[\"app\",\"by\",\"dev\",\"h\",\"k\",\"run\",\"seq\",\"t\",\"v\",\"x\"]\n");
  EXPECT_EQ(jq(".x.text", l[1]), "\"two\\nlines and a \\\" quote\"\n");
  EXPECT_EQ(jq("[.a,has(\"by\")]", l[2]), "[{},false]\n") << "arguments that are no object, and the user, are left out";
  EXPECT_NE(jq(".t", l[0]).find("Z\""), std::string::npos);
  // The file is named by the device, inside the day folder.
  bool found = false;
  // Going up two folders from the file skips the day folder and must arrive at the application's
  // folder, which pins the layout without knowing today's date.
  for (auto &e : std::filesystem::recursive_directory_iterator(root()))
    if (e.is_regular_file()) found = e.path().filename() == "Ann's \"desk\".jsonl" && e.path().parent_path().parent_path() == root() + "/wickpane";
  EXPECT_TRUE(found);
  wick_flow_set_on(false);
  EXPECT_EQ(test_read_file(dir.file(".on-wickpane")), "0");
}

TEST_F(FlowTest, NumberBurstsCoalesceToTheLastValue) {
  start();
  wick_state t;
  float reveal = 5;
  // No callback is given, so the records checked below come from the state table itself.
  wick_state_init(&t, nullptr, nullptr);
  int row = wick_state_add_number(&t, "BAR", "bar.reveal", "TOP EDGE", &reveal, 1, 40, 1, "px");
  // The clock stands still during all 40 changes. The first is written at once; 2 to 40 fall
  // within the interval and each replaces the one held before it, so only 1 and 40 reach the file.
  for (int v = 1; v <= 40; v++) wick_state_set_text(&t, row, std::to_string(v).c_str(), WICK_STATE_SERVICE, 1);
  // A hundredth of a second is less than the 1/30 s interval, so it is the flush and not the
  // passing of time that lets the held record out.
  g_fake_now += 0.01;
  wick_flow_flush();  // the held record goes out
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NE(l[0].find("\"a\":{\"value\":1}"), std::string::npos) << l[0];
  EXPECT_NE(l[1].find("\"a\":{\"value\":40}"), std::string::npos) << l[1];
  EXPECT_NE(l[1].find("\"by\":\"agent\""), std::string::npos);
  EXPECT_NE(l[1].find("\"p\":\"/quillmar/wickpane/s/bar.reveal\""), std::string::npos);
  // After 1/30 s the next change is written at once.
  g_fake_now += 1;
  wick_state_set_text(&t, row, "7", WICK_STATE_PANEL, 2);
  wick_flow_flush();
  l = lines();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_NE(l[2].find("\"value\":7"), std::string::npos);
  EXPECT_EQ(l[2].find("\"by\""), std::string::npos) << "a change in the panel is the user's";
}

// Reads and the log's own commands would only fill the file with noise. state.set is left out too,
// because the changed row writes its own record, as the coalescing test shows.
TEST_F(FlowTest, StateReadsAndFlowCommandsAreNotLogged) {
  start();
  for (const char *name : {"", "describe", "state", "state.get", "state.list", "state.set", "flow.on", "flow.mark"})
    wick_flow_log_call(name, "{}", "agent");
  wick_flow_log_call("navigate", "{\"url\":\"http://127.0.0.1/\"}", "controller");
  wick_flow_flush();
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(l[0].find("\"p\":\"/quillmar/wickpane/fn/navigate\""), std::string::npos);
  EXPECT_NE(l[0].find("\"by\":\"controller\""), std::string::npos);
}

TEST_F(FlowTest, FailedWritesWaitInABoundedQueue) {
  // A plain file in the folder's place makes every write fail until the test removes it.
  test_write_file(root(), "a file where the folder should be");
  start();
  // Sends 500 records more than the queue holds. The oldest are the ones given up, so after the
  // repair the file starts with record 500 and ends with total - 1.
  const int total = WICK_FLOW_QUEUE_MAX + 500;
  for (int i = 0; i < total; i++) wick_flow_mark(std::to_string(i).c_str(), "agent");
  wick_flow_flush();
  wick_flow_counts c = wick_flow_get_counts();
  EXPECT_EQ(c.written, 0u);
  EXPECT_EQ(c.queued, (uint64_t)WICK_FLOW_QUEUE_MAX) << "a disk that refuses writes cannot grow memory";
  EXPECT_EQ(c.dropped_full, 500u);
  // With the obstacle gone, one more flush creates the folder and writes everything that was still
  // waiting.
  std::filesystem::remove(root());
  wick_flow_flush();
  c = wick_flow_get_counts();
  EXPECT_EQ(c.queued, 0u);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), (size_t)WICK_FLOW_QUEUE_MAX);
  EXPECT_NE(l.front().find("\"text\":\"500\""), std::string::npos) << "the oldest went first";
  EXPECT_NE(l.back().find("\"text\":\"" + std::to_string(total - 1) + "\""), std::string::npos);
  // A record past the line limit is dropped and counted.
  wick_flow_do("/p", ("{\"big\":\"" + std::string(9000, 'x') + "\"}").c_str(), false, -1, "agent");
  // The overlong record is refused when it is handed in, so its counter is right without a flush.
  EXPECT_EQ(wick_flow_get_counts().dropped_long, 1u);
}

}  // namespace
