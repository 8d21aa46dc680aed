// bars.ini: where it lives, what is read from it and what is written back.
#include <gtest/gtest.h>

#include <string>

#include "kit/files/wick_bar_shifts.h"
#include "test_support.h"

TEST(BarShifts, PathBesideMarks) {
  char out[64];
  EXPECT_TRUE(wick_bar_shifts_path("/c/Quillmar/marks.ini", out, sizeof out));
  EXPECT_STREQ(out, "/c/Quillmar/bars.ini");
  EXPECT_TRUE(wick_bar_shifts_path("MARKS.INI", out, sizeof out));
  EXPECT_STREQ(out, "bars.ini");
  EXPECT_FALSE(wick_bar_shifts_path("/c/Quillmar/notes.txt", out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(wick_bar_shifts_path(("/" + std::string(70, 'x') + "/marks.ini").c_str(), out, sizeof out));
}

TEST(BarShifts, ReadWriteRoundTrip) {
  test_temp_dir dir;
  std::string file = dir.file("bars.ini");
  ASSERT_TRUE(test_write_file(file,
                              "3\t/m/a.wav\r\n"
                              "-2\t/m/b c.wav\n"
                              "5\t/m/a.wav\n"      // the first line of a path wins
                              "no tab here\n"
                              "x\t/m/d.wav\n"      // no leading integer
                              "4\t\n"              // no path
                              "7\t/m/e.wav"));     // no final line end
  wick_bar_shifts s = {};
  wick_bar_shifts_load(&s, file.c_str());
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(wick_bar_shifts_get(&s, "/m/a.wav"), 3);
  EXPECT_EQ(wick_bar_shifts_get(&s, "/m/b c.wav"), -2);
  EXPECT_EQ(wick_bar_shifts_get(&s, "/m/e.wav"), 7);
  EXPECT_EQ(wick_bar_shifts_get(&s, "/m/A.wav"), 0);  // paths compare exactly

  // A shift of 0 keeps no line; a new path is added at the end.
  ASSERT_TRUE(wick_bar_shifts_set(&s, "/m/b c.wav", 0, file.c_str()));
  ASSERT_TRUE(wick_bar_shifts_set(&s, "/m/new.wav", -1, file.c_str()));
  EXPECT_EQ(test_read_file(file), "3\t/m/a.wav\n7\t/m/e.wav\n-1\t/m/new.wav\n");
  EXPECT_FALSE(wick_bar_shifts_set(&s, "", 1, file.c_str()));
  EXPECT_FALSE(wick_bar_shifts_set(&s, std::string(600, 'p').c_str(), 1, file.c_str()));

  // More than the first capacity of 64 entries.
  for (int i = 0; i < 100; i++) ASSERT_TRUE(wick_bar_shifts_set(&s, ("/m/" + std::to_string(i)).c_str(), i + 1, nullptr));
  ASSERT_TRUE(wick_bar_shifts_save(&s, file.c_str()));
  wick_bar_shifts again = {};
  wick_bar_shifts_load(&again, file.c_str());
  EXPECT_EQ(again.count, 103);
  EXPECT_EQ(wick_bar_shifts_get(&again, "/m/99"), 100);
  wick_bar_shifts_free(&again);

  // A missing file reads as no shifts; a save that cannot replace the file keeps nothing half-done.
  wick_bar_shifts_load(&s, dir.file("none.ini").c_str());
  EXPECT_EQ(s.count, 0);
  EXPECT_FALSE(wick_bar_shifts_save(&s, dir.file("no/such/folder/bars.ini").c_str()));
  wick_bar_shifts_free(&s);
}
