// The family's apps.ini: our line replaced and put last, other applications' lines kept whole.
#include "app/apps_ini.h"
#include "test_support.h"

#include <gtest/gtest.h>

// Others keep their order and line endings, a last line without an end gets a plain LF, and blank
// lines and lines without a key, such as the lone x, are dropped.
TEST(apps_ini, rewrite_keeps_others_and_puts_ours_last) {
  test_temp_dir tmp;
  std::string f = tmp.file("apps.ini");
  std::string others;  // far past the old 8 KB reading limit: none of it may be lost
  // The 400 lines come to 10180 bytes, so the old line of ours in the last row also lies past
  // 8192.
  for (int i = 0; i < 400; ++i) others += "app" + std::to_string(i) + "=/opt/family/app" + std::to_string(i) + "\n";
  struct row {
    const char *name;
    std::string before, after;
  } rows[] = {
      {"missing file", "", "wickpane=/opt/wp/wickpane\n"},
      {"zelk first, old line replaced", "wickpane=/old/wickpane\nzelk=/opt/zelk\n",
       "zelk=/opt/zelk\nwickpane=/opt/wp/wickpane\n"},
      {"blank lines, LF and CRLF", "\nzelk=/opt/zelk\r\n\r\n\nvarn=/opt/varn", "zelk=/opt/zelk\r\nvarn=/opt/varn\nwickpane=/opt/wp/wickpane\n"},
      {"a stray last byte", "zelk=/z\nx", "zelk=/z\nwickpane=/opt/wp/wickpane\n"},
      {"two old lines of ours", "wickpane=/a\nwickpane=/b\n", "wickpane=/opt/wp/wickpane\n"},
      {"a long file", others + "wickpane=/old\n", others + "wickpane=/opt/wp/wickpane\n"},
  };
  for (const row &r : rows) {
    // Removed for every row, so an empty "before" means that no file exists, not that it is empty.
    std::remove(f.c_str());
    if (!r.before.empty()) test_write_file(f, r.before);
    EXPECT_TRUE(apps_ini_register(f, "/opt/wp/wickpane")) << r.name;
    EXPECT_EQ(test_read_file(f), r.after) << r.name;
    // Runs on the file just written: true means the file was changed, false that it already held
    // the wanted lines.
    EXPECT_FALSE(apps_ini_register(f, "/opt/wp/wickpane")) << r.name << ": the second start writes nothing";
  }
}

TEST(apps_ini, value_is_the_first_line_of_its_key) {
  test_temp_dir tmp;
  std::string f = tmp.file("apps.ini");
  // The key must match at the start of a line, or xzelk would answer for zelk. The carriage return
  // is not part of the value, and the later duplicate is ignored.
  test_write_file(f, "xzelk=/no\nzelk=/opt/zelk/quillmar-zelk\r\nzelk=/later\n");
  EXPECT_EQ(apps_ini_value(f, "zelk="), "/opt/zelk/quillmar-zelk");
  // An absent key and an absent file both read as an empty string.
  EXPECT_EQ(apps_ini_value(f, "varn="), "");
  EXPECT_EQ(apps_ini_value(tmp.file("none.ini"), "zelk="), "");
}
