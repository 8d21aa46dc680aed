/*
 * Runs the details runner against a small Python script and checks queueing, batching, progress,
 * exit status, timeout and the list of recent files. A test picks the script's behaviour through a
 * mode file, queues paths and then ticks; ticks start the waiting batch and notice its progress
 * and its end. Times are passed in as plain numbers, so a 30 s timeout needs no waiting, while the
 * child runs in real time. The runner's state is global, so the fixture resets it around a test.
 */
#include "media/details_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/plat_paths.h"
#include "test_procs.h"
#include "test_support.h"

namespace {

// Fake analysis scripts: each records its arguments, then behaves as its name says.
const char kScript[] = R"(import json, os, sys, time, subprocess
out = os.environ["FAKE_OUT"]
mode = open(out + "/mode").read().strip()
with open(out + "/args.json", "w") as f:
    json.dump({"argv": sys.argv[1:], "enc": os.environ.get("PYTHONIOENCODING", "")}, f)
reading = os.path.join(os.environ["XDG_CONFIG_HOME"], "Quillmar", "details", "reading.txt")
if mode == "ok":
    sys.exit(0)
if mode == "fail":
    sys.exit(3)
if mode == "slow":
    open(reading, "w").write("READING 1 / 2\n")
    time.sleep(0.5)
    sys.exit(0)
if mode == "hung":
    worker = subprocess.Popen(["sleep", "1000"])
    open(out + "/worker", "w").write(str(worker.pid))
    time.sleep(1000)
)";

struct runner : ::testing::Test {
  test_temp_dir dir;
  void SetUp() override {
    test_use_profile(dir);
    details_runner_reset();
    ASSERT_TRUE(test_write_file(dir.file("analyze.py"), kScript));
    // The script writes reading.txt without creating its folder, so the folder has to exist by
    // then.
    ASSERT_TRUE(test_write_file(details_folder() + "/.keep", ""));
    setenv("SERELUNE_ANALYZE", dir.file("analyze.py").c_str(), 1);
    setenv("FAKE_OUT", dir.path.c_str(), 1);
  }
  void TearDown() override {
    details_runner_reset();
    unsetenv("SERELUNE_ANALYZE");
  }
  void mode(const char *m) { ASSERT_TRUE(test_write_file(dir.file("mode"), m)); }
  std::string audio(const std::string &name) {
    std::string p = dir.file(name);
    test_write_file(p, "RIFF");
    return p;
  }
  // Ticks as the frame does until the run has ended.
  void finish(double now = 1) {
    // Needs a run in progress or files waiting; otherwise the count never changes and this loops
    // for ever. The clock stands still meanwhile, so time spent here does not count towards the
    // timeout.
    int before = details_runner_finished();
    while (details_runner_finished() == before) {
      details_runner_tick(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

TEST_F(runner, hands_names_over_as_they_are_and_reads_the_exit_status) {
  mode("ok");
  // A shell would expand or split on these characters, so the name arrives intact only if the
  // runner starts the child without one, or quotes it fully.
  std::string odd = audio("a \"quoted\" $HOME 'x' `id` ;|&.wav");
  std::string plain = audio("b.mp3");
  ASSERT_TRUE(details_runner_queue(odd.c_str()));
  ASSERT_TRUE(details_runner_queue(plain.c_str()));
  EXPECT_FALSE(details_runner_queue(plain.c_str()));  // already waiting
  // 1 is waiting, 2 is in the running batch, 0 is neither.
  EXPECT_EQ(details_queue_state(odd.c_str()), 1);
  details_runner_tick(1);
  EXPECT_TRUE(details_runner_running());
  EXPECT_STREQ(details_runner_progress(), "STARTING");
  EXPECT_EQ(details_queue_state(odd.c_str()), 2);
  finish();
  EXPECT_EQ(details_runner_last_exit(), 0);
  EXPECT_EQ(details_queue_state(odd.c_str()), 0);
  std::string args = test_read_file(dir.file("args.json"));
  // Both files went out in one batch. The backslashes come from json.dump escaping the quotes, not
  // from the runner.
  std::string want = R"({"argv": [")" + dir.path + R"(/a \"quoted\" $HOME 'x' `id` ;|&.wav", ")" + plain +
                     R"(", "--workers", "4"], "enc": "utf-8"})";
  EXPECT_EQ(args, want);
  // The environment setting went to the child only.
  EXPECT_EQ(getenv("PYTHONIOENCODING"), nullptr);

  mode("fail");
  ASSERT_TRUE(details_runner_queue(audio("c.wav").c_str()));
  details_runner_tick(2);
  finish(2);
  EXPECT_EQ(details_runner_last_exit(), 3);
  EXPECT_GE(details_recent_index(dir.file("c.wav").c_str()), 0);
}

TEST_F(runner, progress_is_read_at_most_every_four_tenths) {
  mode("slow");
  ASSERT_TRUE(details_runner_queue(audio("s.wav").c_str()));
  details_runner_tick(10.0);
  std::string reading = details_folder() + "/reading.txt";
  while (test_read_file(reading).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The script stays alive for 0.5 s of real time after writing the file, and the checks up to
  // finish rely on that.
  details_runner_tick(10.5);
  EXPECT_STREQ(details_runner_progress(), "READING 1 / 2");
  test_write_file(reading, "READING 2 / 2\n");
  details_runner_tick(10.8);  // 0.3 s later: not read again
  EXPECT_STREQ(details_runner_progress(), "READING 1 / 2");
  details_runner_tick(11.0);
  EXPECT_STREQ(details_runner_progress(), "READING 2 / 2");
  finish(11.0);
  EXPECT_STREQ(details_runner_progress(), "");
}

TEST_F(runner, a_hung_script_times_out_or_is_cancelled_with_its_workers) {
  mode("hung");
  details_runner_set_timeout(30);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    // Without this the second round would pick up the worker number of the first.
    unlink(dir.file("worker").c_str());
    ASSERT_TRUE(details_runner_queue(audio("h.wav").c_str()));
    details_runner_tick(100);
    while (test_read_file(dir.file("worker")).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int worker = std::atoi(test_read_file(dir.file("worker")).c_str());
    int before = details_runner_finished();
    details_runner_tick(110);
    EXPECT_TRUE(details_runner_running());
    if (round == 0)
      details_runner_tick(131);  // no progress for more than 30 s
    else
      details_runner_cancel();
    EXPECT_FALSE(details_runner_running());
    EXPECT_EQ(details_runner_finished(), before + 1);
    // 137, the shell's way of reporting an end by signal 9, SIGKILL.
    EXPECT_EQ(details_runner_last_exit(), 128 + 9);
    // Killing only the script would leave its sleep running. The worker may take a moment to
    // disappear, so this allows about 2 s.
    for (int i = 0; i < 200 && !test_cmdline(worker).empty(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test_cmdline(worker), "");
  }
}

TEST_F(runner, batches_are_as_large_as_the_argument_budget_allows) {
  mode("ok");
  // Paths come to more than 300 characters, so a full queue exceeds one batch. The files do not
  // exist: queueing does not check.
  std::string folder = dir.file(std::string(200, 'd'));
  std::vector<std::string> paths;
  for (int i = 0; i < DETAILS_QUEUE_MAX; i++) {
    paths.push_back(folder + "/" + std::string(100, 'f') + std::to_string(i) + ".wav");
    ASSERT_TRUE(details_runner_queue(paths.back().c_str()));
  }
  EXPECT_FALSE(details_runner_queue((folder + "/one-more.wav").c_str()));  // the queue is full
  details_runner_tick(1);
  // Batches are taken from the front of the queue, so counting the leading paths in state 2 gives
  // the batch size.
  int first = 0;
  while (first < DETAILS_QUEUE_MAX && details_queue_state(paths[first].c_str()) == 2) first++;
  EXPECT_GT(first, 50);
  EXPECT_LT(first, DETAILS_QUEUE_MAX);
  EXPECT_EQ(details_queue_state(paths[first].c_str()), 1);
  finish();
  details_runner_tick(2);  // the rest start with the next batch
  EXPECT_EQ(details_queue_state(paths.back().c_str()), 2);
  finish(2);
}

TEST_F(runner, the_ring_keeps_the_latest_512_submissions) {
  mode("ok");
  auto submit = [&](const std::string &p) {
    ASSERT_TRUE(details_runner_queue(p.c_str()));
    details_runner_tick(1);
    finish();
  };
  for (int i = 0; i < DETAILS_RECENT_MAX; i += DETAILS_QUEUE_MAX) {
    // finish waits for one run, so a whole queue of these short names has to fit one batch.
    for (int k = i; k < i + DETAILS_QUEUE_MAX; k++) details_runner_queue(dir.file("r" + std::to_string(k) + ".wav").c_str());
    details_runner_tick(1);
    finish();
  }
  EXPECT_EQ(details_recent_index(dir.file("r0.wav").c_str()), 0);
  submit(dir.file("r0.wav"));  // a resubmission refreshes its slot only
  EXPECT_EQ(details_recent_index(dir.file("r0.wav").c_str()), 0);
  submit(dir.file("r512.wav"));  // the 513th file takes the oldest slot
  EXPECT_EQ(details_recent_index(dir.file("r512.wav").c_str()), 0);
  // r0 goes although it was submitted again just before: slots are reused in order of first entry,
  // not of latest submission.
  EXPECT_EQ(details_recent_index(dir.file("r0.wav").c_str()), -1);
  EXPECT_EQ(details_recent_index(dir.file("r1.wav").c_str()), 1);
}

TEST_F(runner, no_script_or_no_interpreter_means_no_reader) {
  // A named script that is missing falls back to the folder of the program, where there is none.
  setenv("SERELUNE_ANALYZE", dir.file("missing.py").c_str(), 1);
  // Queueing succeeds because the missing script is noticed only at the tick, which drops the
  // file; later ones are refused.
  ASSERT_TRUE(details_runner_queue(audio("n.wav").c_str()));
  details_runner_tick(1);
  EXPECT_TRUE(details_runner_no_reader());
  EXPECT_EQ(details_queue_state(dir.file("n.wav").c_str()), 0);
  EXPECT_FALSE(details_runner_queue(audio("m.wav").c_str()));
}

TEST_F(runner, the_interpreter_is_never_taken_from_the_current_folder) {
  mode("ok");
  std::string bin = dir.file("bin");
  std::string fake = bin + "/python3";
  ASSERT_TRUE(test_write_file(fake, "#!/bin/sh\ntouch \"$FAKE_OUT/planted\"\n"));
  chmod(fake.c_str(), 0755);
  std::string old_path = getenv("PATH");
  char old_cwd[4096];
  ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
  ASSERT_EQ(chdir(bin.c_str()), 0);
  // The dot and the empty entry both mean the current folder, where the fake python3 lies; the old
  // path still leads to the real one.
  setenv("PATH", (".::bin:" + old_path).c_str(), 1);
  ASSERT_TRUE(details_runner_queue(audio("p.wav").c_str()));
  details_runner_tick(1);
  // The tick may leave nothing running, and finish would then never return.
  if (details_runner_running()) finish();
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_EQ(chdir(old_cwd), 0);
  EXPECT_EQ(test_run_command("ls " + dir.path + " | grep -c planted"), "0\n");
  EXPECT_EQ(details_runner_last_exit(), 0);
}

}  // namespace
