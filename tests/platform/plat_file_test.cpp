/*
 * Runs the file, lock and folder functions against real files, links and pipes, and checks both
 * the returned status and what is left on disk. The file and lock tests each work in a temporary
 * folder of their own. Environment variables are shared by the whole process, so the lock and
 * folder tests change state that later tests in the same binary can see. The folder test puts HOME
 * back for that reason.
 */
#include "platform/plat_file.h"
#include "platform/plat_lock.h"
#include "platform/plat_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(PlatFile, ReplaceIsWholeAndKeepsMode) {
  test_temp_dir t;
  std::string p = t.file("a.ini");
  ASSERT_TRUE(plat_file_replace(p, std::string("one\n")));
  // 0640 is unlike the usual mode of a new file, so the check below can tell a kept mode from a
  // fresh one.
  chmod(p.c_str(), 0640);
  ASSERT_TRUE(plat_file_replace(p, std::string("two\n")));
  EXPECT_EQ(test_read_file(p), "two\n");
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(PlatFile, ReadTellsMissingFromUnreadable) {
  test_temp_dir t;
  std::string out;
  EXPECT_EQ(plat_file_read(t.file("none"), &out), PLAT_READ_MISSING);
  EXPECT_EQ(plat_file_read(t.path, &out), PLAT_READ_ERROR);  // a folder is not a file
  test_write_file(t.file("big"), std::string(100, 'x'));
  // The file has 100 bytes and the limit is 10. This reader reports an error instead of a
  // shortened text, unlike `plat_file_read_regular` further down.
  EXPECT_EQ(plat_file_read(t.file("big"), &out, 10), PLAT_READ_ERROR);
  EXPECT_EQ(plat_file_read(t.file("big"), &out), PLAT_READ_OK);
  EXPECT_EQ(out.size(), 100u);
}

TEST(PlatFile, IdentitySeesTwoAppendsInOneTick) {
  test_temp_dir t;
  std::string p = t.file("h.jsonl");
  ASSERT_TRUE(plat_file_append(p, "a\n", 2));
  plat_file_id before = plat_file_identity(p);
  ASSERT_TRUE(plat_file_append(p, "b\n", 2));
  EXPECT_FALSE(before == plat_file_identity(p));  // size changed even if the time did not
}

TEST(PlatLock, HeldUntilReleased) {
  test_temp_dir t;
  // The lock should land in the temporary folder, apart from locks of running programs, so the
  // first check finds it free.
  setenv("XDG_RUNTIME_DIR", t.path.c_str(), 1);
  EXPECT_FALSE(plat_lock_held("Local\\Wickpane.Instance.x"));
  plat_lock *l = plat_lock_take("Local\\Wickpane.Instance.x");
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(plat_lock_held("Local\\Wickpane.Instance.x"));
  // A second take fails even within the same process, and it returns null at once instead of
  // waiting.
  EXPECT_EQ(plat_lock_take("Local\\Wickpane.Instance.x"), nullptr);
  plat_lock_release(l);
  EXPECT_FALSE(plat_lock_held("Local\\Wickpane.Instance.x"));
}

TEST(PlatPaths, FallBackToCurrentFolder) {
  // Copied into a string first, because the pointer from getenv need not stay valid once the
  // environment changes.
  std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(plat_roaming_dir(), ".");
  EXPECT_EQ(plat_local_dir(), ".");
  setenv("HOME", "/h", 1);
  EXPECT_EQ(plat_roaming_dir(), "/h/.config");
  // HOME is still "/h" here, so this shows that XDG_CONFIG_HOME wins over it and is used as it
  // stands, without ".config" added.
  setenv("XDG_CONFIG_HOME", "/c", 1);
  EXPECT_EQ(plat_roaming_dir(), "/c");
  setenv("HOME", saved_home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
}

TEST(PlatFile, AppendStartsALineAndNeverFollowsALink) {
  test_temp_dir t;
  std::string p = t.file("log.jsonl");
  ASSERT_TRUE(plat_file_append(p, "a\n", 2));
  ASSERT_TRUE(test_write_file(p, "a\nb"));  // the last line lost its end
  // The file ends in "b" with no newline, so the append adds one first. Otherwise "b" and "c"
  // would merge into a single line.
  ASSERT_TRUE(plat_file_append(p, "c\n", 2));
  EXPECT_EQ(test_read_file(p), "a\nb\nc\n");
  std::string link = t.file("link.jsonl");
  ASSERT_EQ(symlink(p.c_str(), link.c_str()), 0);
  EXPECT_FALSE(plat_file_append(link, "d\n", 2));
  EXPECT_EQ(test_read_file(p), "a\nb\nc\n");
  std::string fifo = t.file("fifo");
  // Opening a pipe that has no writer would normally block a reader, so the functions must notice
  // that it is not a regular file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(plat_file_append(fifo, "d\n", 2));
  std::string out;
  EXPECT_EQ(plat_file_read_regular(fifo, &out, 100, nullptr), PLAT_READ_ERROR);  // returns at once
  EXPECT_EQ(plat_file_read_tail(fifo, &out, 100), PLAT_READ_ERROR);
  bool cut = false;
  // The file holds 6 bytes. A limit of 3 gives the first three and sets `cut`; the tail call below
  // gives the last four, from "b" on.
  EXPECT_EQ(plat_file_read_regular(p, &out, 3, &cut), PLAT_READ_OK);
  EXPECT_EQ(out, "a\nb");
  EXPECT_TRUE(cut);
  EXPECT_EQ(plat_file_read_tail(p, &out, 4), PLAT_READ_OK);
  EXPECT_EQ(out, "b\nc\n");
  EXPECT_EQ(plat_file_read_tail(t.file("none"), &out, 4), PLAT_READ_MISSING);
}

TEST(PlatFile, CleanTempsRemovesOnlyOldLeftovers) {
  test_temp_dir t;
  // A leftover is a non-empty name, then ".tmp-", then two numbers joined by a dash. The "keep"
  // names and ".tmp-1-2" each miss one part of that, while "young" has the right shape but is too
  // new.
  const char *names[] = {"a.json.tmp-123-456789", "b.ini.tmp-1-2", "young.tmp-5-6", "keep.tmp-1", "keep.tmp-x-1",
                         "keep.json", ".tmp-1-2"};
  for (const char *n : names) ASSERT_TRUE(test_write_file(t.file(n), "x"));
  // A time in 2001, far older than the 600 seconds allowed below.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const char *n : names)
    if (std::string(n) != "young.tmp-5-6") utimensat(AT_FDCWD, t.file(n).c_str(), old, 0);
  EXPECT_EQ(plat_file_clean_temps(t.path, 600), 2);
  EXPECT_FALSE(plat_file_exists(t.file("a.json.tmp-123-456789")));
  EXPECT_FALSE(plat_file_exists(t.file("b.ini.tmp-1-2")));
  for (const char *n : {"young.tmp-5-6", "keep.tmp-1", "keep.tmp-x-1", "keep.json", ".tmp-1-2"})
    EXPECT_TRUE(plat_file_exists(t.file(n))) << n;
  EXPECT_EQ(plat_file_clean_temps(t.file("none"), 600), 0);
}
