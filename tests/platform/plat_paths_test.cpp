#include "platform/plat_paths.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(plat_downloads_dir, follows_user_dirs_and_else_is_the_downloads_folder_in_home) {
  test_temp_dir dir;
  std::string old_home = getenv("HOME") ? getenv("HOME") : "", old_config = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  setenv("HOME", dir.path.c_str(), 1);
  setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  // No user-dirs.dirs at all: not home itself.
  EXPECT_EQ(plat_downloads_dir(), dir.file("Downloads"));
  // A file without the line: the same.
  ASSERT_TRUE(test_write_file(dir.file("config/user-dirs.dirs"), "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"));
  EXPECT_EQ(plat_downloads_dir(), dir.file("Downloads"));
  EXPECT_EQ(plat_user_dir("MUSIC"), dir.file("Tunes"));
  ASSERT_TRUE(test_write_file(dir.file("config/user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n"));
  EXPECT_EQ(plat_downloads_dir(), dir.file("Incoming"));
  // A line naming home switches the folder off: home it is.
  ASSERT_TRUE(test_write_file(dir.file("config/user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"));
  EXPECT_EQ(plat_downloads_dir(), dir.path);
  setenv("HOME", old_home.c_str(), 1);
  if (old_config.empty()) unsetenv("XDG_CONFIG_HOME");
  else setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
}
