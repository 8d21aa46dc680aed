#include "platform/plat_file.h"
#include "platform/plat_lock.h"
#include "platform/plat_paths.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(PlatFile, ReplaceIsWholeAndKeepsMode) {
  test_temp_dir t;
  std::string p = t.file("a.ini");
  ASSERT_TRUE(plat_file_replace(p, std::string("one\n")));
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
  setenv("XDG_RUNTIME_DIR", t.path.c_str(), 1);
  EXPECT_FALSE(plat_lock_held("Local\\Wickpane.Instance.x"));
  plat_lock *l = plat_lock_take("Local\\Wickpane.Instance.x");
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(plat_lock_held("Local\\Wickpane.Instance.x"));
  EXPECT_EQ(plat_lock_take("Local\\Wickpane.Instance.x"), nullptr);
  plat_lock_release(l);
  EXPECT_FALSE(plat_lock_held("Local\\Wickpane.Instance.x"));
}

TEST(PlatPaths, FallBackToCurrentFolder) {
  std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(plat_roaming_dir(), ".");
  EXPECT_EQ(plat_local_dir(), ".");
  setenv("HOME", "/h", 1);
  EXPECT_EQ(plat_roaming_dir(), "/h/.config");
  setenv("XDG_CONFIG_HOME", "/c", 1);
  EXPECT_EQ(plat_roaming_dir(), "/c");
  setenv("HOME", saved_home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
}
