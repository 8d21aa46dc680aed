/*
 * Checks the two folder walkers on real files: the census, which counts to a limited depth and
 * entry number, and the scan, which lists files from a worker thread. scan_tree lays out one dated
 * tree with hidden entries and links, and the expected counts come from it. A scan is requested,
 * then collected either inside the request, when the wait budget allows, or by polling; the
 * results can be read after that. The census also runs through a queue with its own take loop.
 */
#include "kit/files/wick_scan.h"

#include "kit/files/wick_places.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The content is one byte, which the scan test relies on when it expects size 1 for each item.
void touch(const std::string &path, long seconds) {
  test_write_file(path, "x");
  struct timeval t[2] = {{seconds, 0}, {seconds, 0}};
  utimes(path.c_str(), t);
}

// Adding an entry renews a folder's modification time, so this must run after everything inside
// the folder has been made.
void date_folder(const std::string &path, long seconds) {
  struct timeval t[2] = {{seconds, 0}, {seconds, 0}};
  utimes(path.c_str(), t);
}

// F: files, a hidden file, a .cache folder, a three-level chain, a link loop and a link to a file.
struct scan_tree {
  test_temp_dir dir;
  std::string root;
  scan_tree() {
    root = dir.file("F");
    touch(root + "/x.wav", 1000);
    touch(root + "/pic.PNG", 1000);
    touch(root + "/clip.mkv", 1000);
    // The 9000 s entries are decoys: if the census counted one of them, its newest time would be
    // 9000e3 instead of 3000e3.
    touch(root + "/.hidden.wav", 9000);
    touch(root + "/.cache/y.wav", 9000);
    touch(root + "/a/b/x.wav", 2000);
    touch(root + "/a/b/c/deep.wav", 9000);
    // Points back at the root, so a walk that followed it would go round again and list the same
    // files under longer paths.
    symlink(root.c_str(), (root + "/a/loop").c_str());
    symlink((root + "/x.wav").c_str(), (root + "/x-link.wav").c_str());
    date_folder(root + "/a/b/c", 3000);
    date_folder(root + "/a/b", 1000);
    date_folder(root + "/a", 1000);
    date_folder(root + "/.cache", 9000);
    date_folder(root, 1000);
  }
};

// Cuts the root off each path and sorts by means of the set, so the order in which the walk met
// the files does not matter. Each path must begin with root.
std::set<std::string> scanned(wick_scan *s, const std::string &root) {
  std::set<std::string> out;
  for (int i = 0; i < wick_scan_count(s); ++i) out.insert(wick_scan_item_at(s, i)->path.substr(root.size()));
  return out;
}

// The large wait budget makes the request itself wait for the walk, so results can be read without
// polling. The caller destroys the scan.
wick_scan *scan_now(const std::string &root, bool hidden) {
  wick_scan *s = wick_scan_create();
  wick_scan_set_wait_budget(s, 60000);
  wick_scan_request(s, root.c_str(), hidden);
  return s;
}

}  // namespace

TEST(wick_census, counts_three_levels_skips_dot_entries_and_never_enters_links) {
  scan_tree t;
  wick_census c;
  wick_folder_census(t.root.c_str(), 3, 1500, &c);
  EXPECT_TRUE(c.complete);
  // x.wav pic.PNG clip.mkv x-link.wav a/b/x.wav; folders a, a/b, a/b/c and the link a/loop.
  EXPECT_EQ(c.files, 5);
  EXPECT_EQ(c.folders, 4);
  EXPECT_EQ(c.images, 1);
  EXPECT_EQ(c.videos, 1);
  EXPECT_DOUBLE_EQ(c.newest_ms, 3000e3);  // c's own time; deep.wav and the dot entries are not seen
  // A limit of two entries stops the walk early; what was counted so far stays, and complete turns
  // false.
  wick_folder_census(t.root.c_str(), 3, 2, &c);
  EXPECT_FALSE(c.complete);
  EXPECT_EQ(c.files + c.folders, 2);
  // An empty path still resets the result, clearing the counts of the call before.
  wick_folder_census("", 3, 0, &c);
  EXPECT_TRUE(c.complete);
  EXPECT_EQ(c.files, 0);
  // A null path and a null result must both be accepted; returning at all is the check.
  wick_folder_census(nullptr, 3, 0, nullptr);
}

TEST(wick_census, the_queue_counts_off_the_calling_thread) {
  scan_tree t;
  wick_census_queue *q = wick_census_queue_create();
  ASSERT_NE(q, nullptr);
  wick_census_queue_set(q, {t.root, t.root + "/a", t.dir.file("missing")});
  std::vector<std::pair<std::string, double>> got;
  // Take does not block: it returns false until the next result is ready. Results come in the
  // order the folders were set.
  while (got.size() < 3) {
    std::string f;
    double newest;
    if (wick_census_queue_take(q, &f, &newest)) got.emplace_back(f, newest);
    else usleep(1000);
  }
  EXPECT_EQ(got[0], std::make_pair(t.root, 3000e3));
  EXPECT_EQ(got[1].first, t.root + "/a");
  // A folder that does not exist still yields a result, with time 0; otherwise the loop above
  // would never reach three.
  EXPECT_EQ(got[2], std::make_pair(t.dir.file("missing"), 0.0));
  EXPECT_TRUE(wick_census_queue_idle(q));
  wick_census_queue_set(q, std::vector<std::string>(500, t.root));  // destroy does not wait for all of these
  wick_census_queue_destroy(q);
}

TEST(wick_scan, lists_every_file_once_with_hidden_ones_on_request_and_no_link_loops) {
  scan_tree t;
  wick_scan *s = scan_now(t.root, false);
  EXPECT_EQ(scanned(s, t.root),
            (std::set<std::string>{"/x.wav", "/pic.PNG", "/clip.mkv", "/x-link.wav", "/a/b/x.wav", "/a/b/c/deep.wav"}));
  EXPECT_STREQ(wick_scan_root(s), t.root.c_str());
  EXPECT_FALSE(wick_scan_hidden(s));
  const wick_scan_item *it = wick_scan_item_at(s, 0);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(wick_scan_item_at(s, wick_scan_count(s)), nullptr);
  for (int i = 0; i < wick_scan_count(s); ++i) {
    const wick_scan_item *item = wick_scan_item_at(s, i);
    // This holds for x-link.wav too, so the size is that of the link's target; the link itself
    // would be as long as the path it stores.
    EXPECT_EQ(item->size, 1u);
    EXPECT_EQ(item->kind, wick_file_kind(item->path.c_str()));
  }
  wick_scan_request(s, t.root.c_str(), true);
  // The six from before plus /.hidden.wav and /.cache/y.wav.
  EXPECT_EQ(scanned(s, t.root).size(), 8u);
  EXPECT_TRUE(wick_scan_hidden(s));
  wick_scan_destroy(s);
}

TEST(wick_scan, an_unreadable_folder_gives_nothing_and_the_walk_goes_on) {
  scan_tree t;
  touch(t.root + "/locked/secret.wav", 1000);
  // The child runs as another user and has to get through the temporary folder; only /locked may
  // stop it.
  chmod(t.dir.path.c_str(), 0755);
  chmod((t.root + "/locked").c_str(), 0700);
  int pid = test_fork_as_nobody();
  if (pid == 0) {
    wick_scan *s = scan_now(t.root, false);
    std::set<std::string> got = scanned(s, t.root);
    wick_census c;
    wick_folder_census(t.root.c_str(), 3, 1500, &c);
    // Five folders are the usual four plus /locked, which is counted though it cannot be opened.
    // The child reports by exit status because a failed expectation there would not reach the
    // parent.
    _exit(got.size() == 6 && !got.count("/locked/secret.wav") && c.folders == 5 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 2 means the change of user failed, so it has to be sorted out before the result is
  // judged.
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot run a child as nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(wick_scan, a_second_request_while_running_starts_no_thread_and_rescans_once) {
  scan_tree t;
  wick_scan *s = wick_scan_create();
  // With no budget the request returns at once and the job stays open until a poll collects it.
  wick_scan_set_wait_budget(s, 0);
  EXPECT_TRUE(wick_scan_request(s, t.root.c_str(), false));
  // Not collected yet, so it is still the running job, however quickly it walked.
  EXPECT_FALSE(wick_scan_request(s, t.root.c_str(), false));
  // Two repeats while the job is open ask for the same thing, so they merge into a single rescan.
  EXPECT_FALSE(wick_scan_request(s, t.root.c_str(), false));
  EXPECT_EQ(wick_scan_threads_started(s), 1);
  while (!wick_scan_poll(s)) usleep(1000);
  EXPECT_EQ(wick_scan_threads_started(s), 2);  // the one rescan
  EXPECT_EQ(wick_scan_count(s), 6);
  while (wick_scan_running(s)) wick_scan_poll(s) || usleep(1000);
  EXPECT_EQ(wick_scan_threads_started(s), 2);
  // Another root while one runs: that one is dropped and freed by its own thread.
  wick_scan_request(s, t.root.c_str(), true);
  wick_scan_request(s, (t.root + "/a").c_str(), false);
  while (wick_scan_running(s)) wick_scan_poll(s) || usleep(1000);
  EXPECT_EQ(scanned(s, t.root + "/a"), (std::set<std::string>{"/b/x.wav", "/b/c/deep.wav"}));
  wick_scan_destroy(s);
}

TEST(wick_scan, stops_at_exactly_the_item_limit) {
  test_temp_dir dir;
  // tmpfs when there is one: two hundred thousand small files are made quickly there.
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : dir.path;
  char tmpl[256];
  snprintf(tmpl, sizeof tmpl, "%s/wickscan-XXXXXX", base.c_str());
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  // 201 folders of 1000 files make 201,000, more than the limit, and no folder reaches it alone:
  // the count has to carry over from folder to folder.
  for (int d = 0; d < 201; ++d) {
    std::string folder = root + "/d" + std::to_string(d);
    mkdir(folder.c_str(), 0700);
    for (int f = 0; f < 1000; ++f) {
      int fd = open((folder + "/f" + std::to_string(f) + ".wav").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      // Closed at once, since keeping them open would run out of descriptors long before the end.
      close(fd);
    }
  }
  wick_scan *s = scan_now(root, false);
  EXPECT_EQ(wick_scan_count(s), wick_scan_max_items);
  EXPECT_TRUE(wick_scan_truncated(s));
  wick_scan_destroy(s);
  // The tree may lie in /dev/shm, outside the test's own temporary folder, so it is removed here.
  test_run_command("rm -rf '" + root + "'");
}
