// The updater against a local HTTPS feed signed by a test CA, file feeds for the staging logic, and
// real packages made with zip.
#include "kit/services/wick_update.h"
#include "kit/services/wick_update_internal.h"
#include "platform/plat_file.h"
#include "platform/plat_process.h"
#include "platform/plat_sha256.h"
#include "test_https_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs a shell line in folder; true when it printed "ok".
bool sh(const std::string &folder, const std::string &line) {
  // The commands run in a subshell with their output thrown away, so ok can only come from the
  // final echo, which runs only if both the cd and the line succeed. The folder stands between
  // single quotes and must not contain one.
  return test_run_command("cd '" + folder + "' && (" + line + ") >/dev/null 2>&1 && echo ok").find("ok") !=
         std::string::npos;
}

// Each test gets an installed copy, a stage folder and a place to build packages, all inside one
// temporary folder. The updater is steered through environment variables, so a test must set the
// feed before it creates the updater. The temporary folder is declared first because the other
// paths are made from it.
struct updater_env : ::testing::Test {
  test_temp_dir tmp;
  std::string install = tmp.file("install"), stage = tmp.file("stage"), build = tmp.file("build");

  void SetUp() override {
    // This file marks the copy as one that updates. Without it the updater stays off, as a test
    // below shows.
    test_write_file(install + "/release.json", "{}");
    test_write_file(install + "/wickpane", "old program");
    test_write_file(install + "/res/words.txt", "old words");
    setenv("QUILLMAR_UPDATE_DIR", install.c_str(), 1);
    setenv("QUILLMAR_UPDATE_STAGE", stage.c_str(), 1);
    setenv("QUILLMAR_UPDATE_EXE", "wickpane", 1);
    // A setting from the shell that runs the tests must not change what they see.
    unsetenv("QUILLMAR_UPDATE");
  }
  void TearDown() override {
    // The environment belongs to the whole process, so anything left here, including the feed,
    // origin and certificate that single tests set, would steer the next test.
    for (const char *v : {"QUILLMAR_UPDATE_DIR", "QUILLMAR_UPDATE_STAGE", "QUILLMAR_UPDATE_EXE", "QUILLMAR_UPDATE_FEED",
                          "QUILLMAR_UPDATE_ORIGIN", "QUILLMAR_UPDATE_CA", "QUILLMAR_UPDATE"})
      unsetenv(v);
  }

  // A zip of the files under build/<name>, written to dest; returns its SHA-256.
  std::string make_zip(const std::string &name, const std::string &dest) {
    // The old archive is removed first because zip would otherwise add to it. Running inside the
    // folder keeps the stored paths relative, and -y stores a symbolic link as a link, which the
    // test for refused links needs.
    EXPECT_TRUE(sh(build + "/" + name, "rm -f '" + dest + "' && zip -q -r -y '" + dest + "' ."));
    std::string hex;
    plat_sha256_file(dest, &hex);
    return hex;
  }

  // The list starts with a bare number, so every test that uses this feed also checks that entries
  // which are not objects are passed over.
  static std::string feed(const std::string &version, const std::string &sha, const std::string &url,
                          const std::string &extra = "") {
    return "{\"releases\":[7,{\"product\":\"wickpane\",\"channel\":\"linux\",\"version\":\"" + version +
           "\",\"revision\":\"" + sha + "\",\"url\":\"" + url + "\"" + extra + "}]}";
  }

  // Polls until a piece of news arrives (or the worker has clearly given up).
  static wick_update_status wait_news(wick_update *u) {
    // Waits at most 600 * 50 ms = 30 s. If no news comes, the last status polled is returned, and
    // the caller's check of the state then fails with something to show.
    wick_update_status s{};
    for (int i = 0; i < 600 && !wick_update_poll(u, &s); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return s;
  }
};

std::string text(const wick_update_status &s) {
  char buf[96];
  return wick_update_status_text(&s, buf, sizeof buf);
}

}  // namespace

// The hash comes from revision or, when that is missing or empty, from zipSha256. It must be 64
// hex digits and is kept in lower case. Without a url the address is built from the origin,
// product, channel and version, and a url starting with a slash gets the origin in front. The
// version ends up in names and paths, so spaces, quotes, backslashes and slashes are refused.
TEST(wick_update_feed, entry_rules) {
  const std::string sha(64, 'a'), upper(64, 'A');
  struct row {
    std::string member;  // inserted into the one release
    bool found;
    const char *url;     // expected address when found
  } rows[] = {
      {"\"version\":\"1.0.7\",\"revision\":\"" + upper + "\"", true, "https://site/downloads/wickpane-linux-1.0.7.zip"},
      {"\"version\":\"1.0.7\",\"zipSha256\":\"" + sha + "\",\"url\":\"/p.zip\"", true, "https://site/p.zip"},
      {"\"version\":\"1.0.7\",\"revision\":\"\",\"zipSha256\":\"" + sha + "\",\"url\":\"https://x/p.zip\"", true,
       "https://x/p.zip"},
      {"\"version\":\"1.0.7\",\"revision\":\"" + sha.substr(1) + "\"", false, ""},
      {"\"version\":\"1.0.7\",\"revision\":\"" + std::string(63, 'a') + "g\"", false, ""},
      {"\"version\":\"1.0 7\",\"revision\":\"" + sha + "\"", false, ""},
      {"\"version\":\"1.0\\\"7\",\"revision\":\"" + sha + "\"", false, ""},
      {"\"version\":\"1.0\\\\7\",\"revision\":\"" + sha + "\"", false, ""},
      {"\"version\":\"../7\",\"revision\":\"" + sha + "\"", false, ""},
      {"\"version\":\"\",\"revision\":\"" + sha + "\"", false, ""},
  };
  for (const row &r : rows) {
    // A null and a string stand before the real release, and neither may stop the search.
    std::string f = "{\"releases\":[null,\"x\",{\"product\":\"wickpane\",\"channel\":\"linux\"," + r.member + "}]}";
    wick_update_entry e;
    EXPECT_EQ(wick_update_parse_feed(f.data(), f.size(), "wickpane", "https://site", &e), r.found) << r.member;
    if (r.found) {
      EXPECT_STREQ(e.url, r.url);
      EXPECT_EQ(std::string(e.sha256), sha);
    }
  }
  wick_update_entry e;
  // Product and channel have to match in full: the first entry is for another platform, and the
  // second name is merely longer by a letter.
  std::string other = "{\"releases\":[{\"product\":\"wickpane\",\"channel\":\"windows\",\"version\":\"2\",\"revision\":\"" +
                      sha + "\"},{\"product\":\"wickpanes\",\"channel\":\"linux\",\"version\":\"2\",\"revision\":\"" +
                      sha + "\"}]}";
  EXPECT_FALSE(wick_update_parse_feed(other.data(), other.size(), "wickpane", "https://site", &e));
}

// Runs are compared as numbers, so 10 is more than 9 although it sorts before it as text. A
// missing run counts as 0, and a leading v is ignored.
TEST(wick_update_feed, versions_compare_by_runs_of_digits) {
  EXPECT_GT(wick_update_compare_versions("1.0.10", "1.0.9"), 0);
  EXPECT_EQ(wick_update_compare_versions("1.0", "1.0.0"), 0);
  EXPECT_EQ(wick_update_compare_versions("v1.0.6", "1.0.6"), 0);
  EXPECT_LT(wick_update_compare_versions("1.0.6", "1.0.7-beta"), 0);
}

TEST(wick_update_feed, status_lines) {
  wick_update_status s{};
  std::snprintf(s.latest, sizeof s.latest, "1.0.7");
  std::snprintf(s.current, sizeof s.current, "1.0.6");
  s.state = WICK_UPDATE_DOWNLOADING;
  // 512 of 1024 bytes is 50 percent. A count above the total is held at 100, and with no total
  // known the line gives the size instead: 4096 / 1024 = 4 KB.
  s.downloaded = 512, s.total = 1024;
  EXPECT_EQ(text(s), "DOWNLOADING 1.0.7  50%");
  s.downloaded = 4096;  // more than the feed announced
  EXPECT_EQ(text(s), "DOWNLOADING 1.0.7  100%");
  s.total = 0;
  EXPECT_EQ(text(s), "DOWNLOADING 1.0.7  4 KB");
  s.state = WICK_UPDATE_READY;
  EXPECT_EQ(text(s), "1.0.7 READY  RESTART");
  s.state = WICK_UPDATE_UP_TO_DATE;
  EXPECT_EQ(text(s), "UP TO DATE  1.0.6");
  s.state = WICK_UPDATE_FAILED;
  EXPECT_EQ(text(s), "FAILED");
}

TEST_F(updater_env, without_release_json_this_copy_does_not_update) {
  // The file has to go before the updater is created, since that is when it decides whether to
  // start a worker.
  unlink((install + "/release.json").c_str());
  wick_update *u = wick_update_create("wickpane", "1.0.6");
  EXPECT_FALSE(u->worker.joinable());
  wick_update_check_now(u);
  wick_update_status s;
  // There is no worker to wait for, so the answer to the user's check must be there at the first
  // poll.
  ASSERT_TRUE(wick_update_poll(u, &s));
  EXPECT_EQ(s.state, WICK_UPDATE_OFF);
  EXPECT_STREQ(s.news_title, "UPDATES");
  EXPECT_STREQ(s.news_line, "THIS COPY DOES NOT UPDATE");
  wick_update_destroy(u);
}

// The whole road over HTTPS: found, downloaded with progress, verified, staged; the same version is
// not fetched again; installed with the old files set aside, which the next start removes.
TEST_F(updater_env, https_feed_stages_then_installs) {
  test_https_server srv;
  if (!srv.port) GTEST_SKIP() << "openssl or python3 missing";
  // The files sit in a folder named after the version. The stage keeps that folder, but the
  // installation has to leave it out, so that the program replaces the old one directly.
  test_write_file(build + "/v7/wickpane-1.0.7/wickpane", "new program");
  test_write_file(build + "/v7/wickpane-1.0.7/res/words.txt", "new words");
  std::string sha = make_zip("v7", srv.folder() + "/p7.zip");
  // The feed announces 1 byte, far less than the package. The announced size only serves the
  // progress display, and the hash decides whether the download is right.
  test_write_file(srv.folder() + "/feed.json", feed("1.0.7", sha, "/p7.zip", ",\"bytes\":1"));
  setenv("QUILLMAR_UPDATE_FEED", (srv.origin() + "/feed.json").c_str(), 1);
  setenv("QUILLMAR_UPDATE_ORIGIN", srv.origin().c_str(), 1);
  // The server's certificate is signed by a test authority, which the updater accepts only through
  // this variable.
  setenv("QUILLMAR_UPDATE_CA", srv.ca_file().c_str(), 1);

  wick_update *u = wick_update_create("wickpane", "1.0.6");
  wick_update_check_now(u);
  wick_update_status s = wait_news(u);
  ASSERT_EQ(s.state, WICK_UPDATE_READY) << s.message;
  EXPECT_STREQ(s.news_line, "1.0.7 READY  RESTART");
  EXPECT_GT(s.downloaded, 0);
  EXPECT_EQ(test_read_file(stage + "/stage-1.0.7/wickpane-1.0.7/wickpane"), "new program");
  EXPECT_FALSE(plat_file_exists(stage + "/wickpane-linux-1.0.7.zip"));  // unpacked, then deleted

  wick_update_check_now(u);
  s = wait_news(u);
  EXPECT_EQ(s.state, WICK_UPDATE_READY);
  std::string asked = srv.requests();
  // The first and the last place where the package is named in the request list are the same, so
  // the second check used what was already staged.
  EXPECT_EQ(asked.find("/p7.zip"), asked.rfind("/p7.zip")) << asked;  // fetched once

  // False means no relaunch: the files are swapped and this process goes on, now reporting the new
  // version as its own.
  ASSERT_TRUE(wick_update_apply(u, false));
  wick_update_poll(u, &s);
  EXPECT_EQ(s.state, WICK_UPDATE_UP_TO_DATE);
  EXPECT_STREQ(s.current, "1.0.7");
  EXPECT_EQ(test_read_file(install + "/wickpane"), "new program");
  EXPECT_EQ(test_read_file(install + "/res/words.txt"), "new words");
  struct stat st;
  ASSERT_EQ(stat((install + "/wickpane").c_str(), &st), 0);
  // Without the execute bit the installed program could not be started again.
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_FALSE(plat_dir_exists(stage + "/stage-1.0.7"));
  std::string old = test_run_command("cd '" + install + "' && find . -name '*.wickold' | sort");
  EXPECT_NE(old.find("./res/words.txt."), std::string::npos) << old;
  EXPECT_NE(old.find("./wickpane."), std::string::npos) << old;
  wick_update_destroy(u);

  u = wick_update_create("wickpane", "1.0.7");  // the next start of an updating copy
  // The files set aside must be gone as soon as the updater has been created, with no check asked
  // for.
  EXPECT_EQ(test_run_command("cd '" + install + "' && find . -name '*.wickold'"), "");
  wick_update_destroy(u);
}

// Every way a check fails, each ending in FAILED with its message and no stage folder.
TEST_F(updater_env, https_failures) {
  // The packages built first are each wrong in one way: no program inside, a symbolic link, or a
  // path leading out of the folder. Their hashes are correct, so they pass the download check and
  // have to be caught while unpacking or after it.
  test_https_server srv;
  if (!srv.port) GTEST_SKIP() << "openssl or python3 missing";
  test_write_file(build + "/ok/wickpane", "new program");
  std::string sha = make_zip("ok", srv.folder() + "/p.zip");
  test_write_file(build + "/noexe/other", "x");
  std::string sha_noexe = make_zip("noexe", srv.folder() + "/noexe.zip");
  test_write_file(build + "/link/wickpane", "new program");
  ASSERT_TRUE(sh(build + "/link", "ln -s /etc/passwd passwd"));
  std::string sha_link = make_zip("link", srv.folder() + "/link.zip");
  std::string slip = srv.folder() + "/slip.zip";
  // Written with Python, because this entry name has to go into the archive exactly as given, with
  // the step to the parent folder in it.
  ASSERT_TRUE(sh(tmp.path, "python3 -c \"import zipfile; z=zipfile.ZipFile('" + slip +
                               "','w'); z.writestr('wickpane','p'); z.writestr('../escaped','x'); z.close()\""));
  std::string sha_slip;
  plat_sha256_file(slip, &sha_slip);
  std::string bad(64, '0');
  // The message is only the expected beginning, and an empty one stands for a check that ends up
  // to date. Trust is on unless a row turns it off.
  struct row {
    std::string feed;
    const char *message;
    bool trust = true;
  } rows[] = {
      {feed("1.0.6", sha, "/p.zip"), "", true},  // same version: UP TO DATE, nothing fetched
      {feed("1.0.7", bad, "/p.zip"), "THE DOWNLOAD DID NOT MATCH"},
      {feed("1.0.7", sha, "/truncate/p.zip"), "THE DOWNLOAD BROKE OFF"},
      {feed("1.0.7", sha, "/status/500"), "THE SITE SAID 500"},
      {feed("1.0.7", sha, "/missing.zip"), "NOT ON THE SITE"},
      {feed("1.0.7", sha, "https://dl.quillmar.com.evil.example/p.zip"), "NOT FROM 127.0.0.1:"},
      {feed("1.0.7", sha_noexe, "/noexe.zip"), "THE PACKAGE IS WRONG"},
      {feed("1.0.7", sha_link, "/link.zip"), "COULD NOT UNPACK"},
      {feed("1.0.7", sha_slip, "/slip.zip"), "COULD NOT UNPACK"},
      {"{\"releases\":[]}", "NOT ON THE SITE"},
      {feed("1.0.7", sha, "/p.zip"), "THE SITE DID NOT ANSWER", false},  // a certificate nobody vouches for
  };
  setenv("QUILLMAR_UPDATE_FEED", (srv.origin() + "/feed.json").c_str(), 1);
  setenv("QUILLMAR_UPDATE_ORIGIN", srv.origin().c_str(), 1);
  for (const row &r : rows) {
    test_write_file(srv.folder() + "/feed.json", r.feed);
    if (r.trust) setenv("QUILLMAR_UPDATE_CA", srv.ca_file().c_str(), 1);
    else unsetenv("QUILLMAR_UPDATE_CA");
    // A new updater for every row, created after the feed and the certificate are set, so no
    // result carries over.
    wick_update *u = wick_update_create("wickpane", "1.0.6");
    wick_update_check_now(u);
    wick_update_status s = wait_news(u);
    if (!r.message[0]) {
      EXPECT_EQ(s.state, WICK_UPDATE_UP_TO_DATE);
    } else {
      EXPECT_EQ(s.state, WICK_UPDATE_FAILED) << r.feed;
      // Looking for the text at position 0 only is a test for a prefix. It is needed because some
      // messages go on with details that change, such as the port of the test server.
      EXPECT_EQ(std::string(s.message).rfind(r.message, 0), 0u) << s.message << " for " << r.feed;
    }
    // A missing stage folder and an empty one both count, as the error output of ls is thrown
    // away. Leftovers here could be taken for a finished stage later.
    EXPECT_EQ(test_run_command("ls -A '" + stage + "' 2>/dev/null"), "") << r.feed;
    wick_update_destroy(u);
  }
  EXPECT_FALSE(plat_file_exists(srv.folder() + "/../escaped"));
  EXPECT_FALSE(plat_file_exists(tmp.file("escaped")));
  EXPECT_EQ(test_read_file(install + "/wickpane"), "old program");
}

// A check that finds the stage lock taken (an installation running) still ends with a state and
// answers the user's check.
TEST_F(updater_env, busy_stage_lock_ends_the_check) {
  test_write_file(build + "/ok/wickpane", "new");
  std::string sha = make_zip("ok", tmp.file("p.zip"));
  test_write_file(tmp.file("feed.json"), feed("1.0.7", sha, tmp.file("p.zip")));
  setenv("QUILLMAR_UPDATE_FEED", tmp.file("feed.json").c_str(), 1);
  wick_update *u = wick_update_create("wickpane", "1.0.6");
  // The test holds the lock itself, in the place of a running installation. While it is held, the
  // updater reports that it is staging.
  u->stage_lock.lock();
  EXPECT_TRUE(wick_update_staging(u));
  wick_update_check_now(u);
  wick_update_status s = wait_news(u);
  // The check must not wait for the lock, or no news would come. It ends in the plain ON state and
  // leaves the update for a later check.
  EXPECT_EQ(s.state, WICK_UPDATE_ON);
  u->stage_lock.unlock();
  wick_update_check_now(u);
  s = wait_news(u);
  EXPECT_EQ(s.state, WICK_UPDATE_READY) << s.message;  // a file feed stages from a file path
  // No call to apply comes before this, so the new program found below was put in place by the
  // destroy.
  wick_update_destroy(u);  // automatic updating is on: installed at the end
  EXPECT_EQ(test_read_file(install + "/wickpane"), "new");
}

// A file that cannot be put in place undoes every file moved before it.
TEST_F(updater_env, failed_swap_rolls_back) {
  // The leading 0 makes this file sort before the res folder, so that it is meant to be moved
  // already when the failure comes.
  test_write_file(build + "/pkg/0first.txt", "new first");
  // The package has a folder where the installed copy has a plain file, so the inner file cannot
  // be put in place.
  test_write_file(build + "/pkg/res/words.txt/inner", "cannot go under a file");
  test_write_file(install + "/0first.txt", "old first");
  std::string msg;
  EXPECT_EQ(wick_update_install_files(build + "/pkg", install, "wickpane", &msg), -1);
  EXPECT_EQ(msg.rfind("COULD NOT PUT A FILE IN PLACE (", 0), 0u) << msg;
  EXPECT_EQ(test_read_file(install + "/0first.txt"), "old first");
  EXPECT_EQ(test_read_file(install + "/res/words.txt"), "old words");
  // The rollback also returns the new file to the package, so both sides look as they did before
  // the attempt.
  EXPECT_EQ(test_read_file(build + "/pkg/0first.txt"), "new first");
  EXPECT_EQ(test_run_command("cd '" + install + "' && find . -name '*.wickold'"), "");
}

// The relaunch starts the installed program with the hand-over variables; this process drops them.
TEST_F(updater_env, relaunch_hands_over) {
  std::string out = tmp.file("child.txt");
  // The new program is a small script that writes the two variables it was given to a file, where
  // this process can read them.
  test_write_file(build + "/pkg/wickpane", "#!/bin/sh\necho \"$QUILLMAR_UPDATED_FROM $QUILLMAR_UPDATED_FROM_START\" > '" +
                                               out + "'\n");
  std::string sha = make_zip("pkg", tmp.file("p.zip"));
  test_write_file(tmp.file("feed.json"), feed("1.0.7", sha, tmp.file("p.zip")));
  setenv("QUILLMAR_UPDATE_FEED", tmp.file("feed.json").c_str(), 1);
  wick_update *u = wick_update_create("wickpane", "1.0.6");
  wick_update_check_now(u);
  ASSERT_EQ(wait_news(u).state, WICK_UPDATE_READY);
  ASSERT_TRUE(wick_update_apply(u, true));
  // Had they stayed, any other program started from here would take itself for the one to wait for
  // this process.
  EXPECT_EQ(std::getenv("QUILLMAR_UPDATED_FROM"), nullptr);
  // The child runs by itself, so its file may come late. The wait is at most 200 * 25 ms = 5 s.
  for (int i = 0; i < 200 && test_read_file(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // The start time goes along with the process number because a number can be used again by a
  // later process.
  EXPECT_EQ(test_read_file(out), std::to_string(getpid()) + " " + std::to_string(plat_process_start_time(getpid())) + "\n");
  wick_update_destroy(u);
}

// The hand-over wait is for that one process: a pid with another start time is a stranger.
TEST(wick_update_handover, waits_for_the_right_process) {
  // The sleep only has to outlast the checks below; it is ended by the signal and not by its time
  // running out.
  int pid = plat_spawn({"sleep", "30"});
  ASSERT_GT(pid, 0);
  unsigned long long start = plat_process_start_time(pid);
  ASSERT_NE(start, 0u);
  // A start time that does not match means that the process waited for has already gone, so the
  // answer is 1, the same as after an exit.
  EXPECT_EQ(plat_process_wait_exit(pid, start + 1, 5), 1);  // reused pid: not waited for
  // 0 means that the time ran out with the process still there. The short limit keeps the test
  // quick.
  EXPECT_EQ(plat_process_wait_exit(pid, start, 0.05), 0);   // still running
  kill(pid, SIGTERM);
  EXPECT_EQ(plat_process_wait_exit(pid, start, 30), 1);
}
