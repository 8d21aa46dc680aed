#include "platform/plat_shell.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// Only refusals are exercised: a file that passes would start the desktop's application.
TEST(plat_shell_open_file, refuses_what_opening_could_run) {
  test_temp_dir dir;
  ASSERT_TRUE(test_write_file(dir.file("run.sh"), "#!/bin/sh\necho hi\n"));
  chmod(dir.file("run.sh").c_str(), 0700);
  ASSERT_TRUE(test_write_file(dir.file("app.desktop"), "[Desktop Entry]\nExec=sh\n"));
  ASSERT_TRUE(test_write_file(dir.file("App.DESKTOP"), "[Desktop Entry]\nExec=sh\n"));
  EXPECT_FALSE(plat_shell_open_file(dir.file("run.sh").c_str()));
  EXPECT_FALSE(plat_shell_open_file(dir.file("app.desktop").c_str()));
  EXPECT_FALSE(plat_shell_open_file(dir.file("App.DESKTOP").c_str()));
  EXPECT_FALSE(plat_shell_open_file(dir.path.c_str()));  // a folder
  EXPECT_FALSE(plat_shell_open_file(dir.file("missing.wav").c_str()));
  EXPECT_FALSE(plat_shell_open_file(""));
  EXPECT_FALSE(plat_shell_open_file(nullptr));
}
