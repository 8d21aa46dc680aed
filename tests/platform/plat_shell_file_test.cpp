/*
 * Checks which files are refused for opening because opening them could run code. One test calls
 * the opener with things it must turn down, and the other asks `plat_shell_may_run` directly, so
 * that harmless files can be judged without being launched. The last check joins the two: a
 * program recognised by its content is refused by the opener as well.
 */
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
  // The suffix is matched without regard to case, so capitals do not get a launcher through.
  ASSERT_TRUE(test_write_file(dir.file("App.DESKTOP"), "[Desktop Entry]\nExec=sh\n"));
  EXPECT_FALSE(plat_shell_open_file(dir.file("run.sh").c_str()));
  EXPECT_FALSE(plat_shell_open_file(dir.file("app.desktop").c_str()));
  EXPECT_FALSE(plat_shell_open_file(dir.file("App.DESKTOP").c_str()));
  EXPECT_FALSE(plat_shell_open_file(dir.path.c_str()));  // a folder
  EXPECT_FALSE(plat_shell_open_file(dir.file("missing.wav").c_str()));
  EXPECT_FALSE(plat_shell_open_file(""));
  EXPECT_FALSE(plat_shell_open_file(nullptr));
}

// Scripts and programs without an execute bit are judged by their first bytes and their type;
// documents and media pass.
TEST(plat_shell_open_file, judges_scripts_and_programs_by_their_content_not_only_their_mode) {
  test_temp_dir dir;
  // A real program from the system serves as the sample. Its copy is written without an execute
  // bit and under a neutral name, so only the content can give it away.
  std::string elf = test_read_file("/bin/true");
  ASSERT_FALSE(elf.empty());
  struct row {
    const char *name;
    std::string content;
    bool runs;
  };
  const row rows[] = {
      {"plain.sh", "#!/bin/sh\necho hi\n", true},
      {"noext", "#!/usr/bin/env python3\nprint(1)\n", true},
      {"tool.py", "print('no shebang')\n", true},
      {"copy-of-true.bin", elf, true},
      {"launcher.Desktop", "[Desktop Entry]\nExec=sh\n", true},
      {"notes.txt", "just words\n", false},
      {"page.html", "<html><body>hi</body></html>\n", false},
      {"picture.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0'), false},
  };
  for (const row &r : rows) {
    ASSERT_TRUE(test_write_file(dir.file(r.name), r.content));
    // None of these files is made executable by the test. "tool.py" has no shebang line either, so
    // its type alone must decide.
    EXPECT_EQ(plat_shell_may_run(dir.file(r.name).c_str()), r.runs) << r.name;
  }
  ASSERT_TRUE(test_write_file(dir.file("exec.txt"), "words\n"));
  // Plain words like those in "notes.txt", but with the execute bit set. The mode alone is enough
  // to count as runnable.
  chmod(dir.file("exec.txt").c_str(), 0755);
  EXPECT_TRUE(plat_shell_may_run(dir.file("exec.txt").c_str()));
  EXPECT_FALSE(plat_shell_open_file(dir.file("copy-of-true.bin").c_str()));
}
