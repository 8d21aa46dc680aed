/*
 * Follows a download's name from suggestion to finished file. A suggested name is reduced to a
 * harmless single component, a number is put into it when needed, and the staged file is moved
 * into the folder under the first name that is free.
 */
#include "platform/engine/plat_engine_download.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// Only the part after the last slash or backslash is kept, then leading dots and outer blanks go:
// "../../.bashrc" becomes ".bashrc", then "bashrc". A name with nothing left becomes "download".
TEST(plat_download_names, a_suggested_name_cannot_leave_the_folder_or_hide) {
  struct { const char *in, *out; } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", "bashrc"},
      {"a/b\\c.txt", "c.txt"},
      {"..", "download"},
      {"", "download"},
      {" . ", "download"},
      {"tab\there\n.txt", "tabhere.txt"},
      {"ends in dots...", "ends in dots"},
      {"été.txt", "été.txt"},
  };
  for (auto &c : cases) EXPECT_EQ(plat_download_safe_name(c.in), c.out) << c.in;
  // A long name is cut on a character boundary.
  std::string longname;
  // Each é takes two bytes in UTF-8, so this is 300 bytes, and the 200 kept are 100 whole
  // characters.
  for (int i = 0; i < 150; ++i) longname += "é";
  std::string cut = plat_download_safe_name(longname);
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_EQ(cut, longname.substr(0, 200));
}

TEST(plat_download_names, numbered_names_go_before_the_extension) {
  // Number 0 leaves the name alone. The last dot starts the extension, but a dot in first place
  // does not.
  struct { const char *name; int n; const char *out; } cases[] = {
      {"report.pdf", 0, "report.pdf"}, {"report.pdf", 1, "report (1).pdf"}, {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"README", 3, "README (3)"},     {".profile", 1, ".profile (1)"},
  };
  for (auto &c : cases) EXPECT_EQ(plat_download_numbered_name(c.name, c.n), c.out) << c.name << " " << c.n;
}

TEST(plat_download_place, never_replaces_a_file_already_there) {
  test_temp_dir dir;
  ASSERT_TRUE(test_write_file(dir.file("out/a.txt"), "old"));
  ASSERT_TRUE(test_write_file(dir.file("out/a (1).txt"), "older"));
  ASSERT_TRUE(test_write_file(dir.file("stage/1"), "new"));
  EXPECT_EQ(plat_download_place(dir.file("stage/1"), dir.file("out"), "a.txt"), dir.file("out/a (2).txt"));
  EXPECT_EQ(test_read_file(dir.file("out/a.txt")), "old");
  EXPECT_EQ(test_read_file(dir.file("out/a (1).txt")), "older");
  EXPECT_EQ(test_read_file(dir.file("out/a (2).txt")), "new");
  struct stat st;
  // The file was moved, not copied, so the staging path is gone.
  EXPECT_NE(stat(dir.file("stage/1").c_str(), &st), 0);
  // A staging file that is gone cannot be placed.
  EXPECT_EQ(plat_download_place(dir.file("stage/missing"), dir.file("out"), "b.txt"), "");
}
