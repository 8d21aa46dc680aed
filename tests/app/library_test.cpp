// The library panel's pure pieces: file addresses, media endings, rows, the remove zone, scroll
// limits, shown addresses, visit lines and the slide.
#include "app/library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

TEST(LibraryFileAddress, EncodesAbsolutePathsAndRefusesWhatWouldBeCut) {
  struct row {
    const char *path;
    const char *address;  // nullptr: refused
  } rows[] = {
      {"/home/ana/My Docs/a file.pdf", "file:///home/ana/My%20Docs/a%20file.pdf"},
      {"/tmp/x-y_z.~1:2", "file:///tmp/x-y_z.~1:2"},
      {"/tmp/back\\slash#?%", "file:///tmp/back%5Cslash%23%3F%25"},
      {"/tmp/caf\xc3\xa9", "file:///tmp/caf%C3%A9"},
      {"relative/file.pdf", nullptr},
      {"", nullptr},
  };
  for (const row &r : rows) {
    char out[2048];
    bool ok = library_file_address(r.path, out, sizeof out);
    EXPECT_EQ(ok, r.address != nullptr) << r.path;
    EXPECT_EQ(std::string(out), r.address ? r.address : "") << r.path;
  }
  // 700 two-byte characters make 4,200 bytes of address: refused whole, never opened shorter.
  std::string longest = "/";
  for (int i = 0; i < 700; i++) longest += "\xc3\xa9";
  char out[2048];
  EXPECT_FALSE(library_file_address(longest.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "");
  // Exactly at the limit: 2,047 bytes of address plus its end fit, one more does not.
  std::string fits = "/" + std::string(2047 - 8, 'a');
  EXPECT_TRUE(library_file_address(fits.c_str(), out, sizeof out));
  EXPECT_EQ(std::strlen(out), 2047u);
  EXPECT_FALSE(library_file_address((fits + "a").c_str(), out, sizeof out));
}

TEST(LibraryFileAddress, MediaEndings) {
  EXPECT_TRUE(library_is_media_path("/m/CLIP.MP4"));
  EXPECT_TRUE(library_is_media_path("/m/song.opus"));
  EXPECT_TRUE(library_is_media_path("/m/a.Aiff"));
  EXPECT_FALSE(library_is_media_path(".mp4"));  // the ending alone is no file name
  EXPECT_FALSE(library_is_media_path("/m/paper.pdf"));
  EXPECT_FALSE(library_is_media_path("/m/mp4"));
}

TEST(LibraryList, RowsRemoveZoneAndScrollLimits) {
  EXPECT_EQ(library_row_at(31, 0, 3), 0);
  EXPECT_EQ(library_row_at(70.9f, 0, 3), 0);
  EXPECT_EQ(library_row_at(71, 0, 3), 1);
  EXPECT_EQ(library_row_at(31, 40, 3), 1);
  EXPECT_EQ(library_row_at(151, 0, 3), -1);  // below the last row
  EXPECT_EQ(library_row_at(20, 0, 3), -1);   // the tab strip
  EXPECT_EQ(library_row_at(40, 0, 0), -1);
  EXPECT_TRUE(library_in_remove_zone(LIBRARY_BOOKMARKS, 291));
  EXPECT_TRUE(library_in_remove_zone(LIBRARY_BOOKMARKS, 318));
  EXPECT_FALSE(library_in_remove_zone(LIBRARY_BOOKMARKS, 290.5f));
  EXPECT_FALSE(library_in_remove_zone(LIBRARY_HISTORY, 318));  // history rows only navigate
  EXPECT_EQ(library_max_scroll(3, 500), 0);
  EXPECT_EQ(library_max_scroll(20, 500), 300);
}

TEST(LibraryList, ShownAddressAndVisitLine) {
  EXPECT_STREQ(library_shown_address("https://WWW.example.org/a"), "example.org/a");
  EXPECT_STREQ(library_shown_address("file:///tmp/x"), "/tmp/x");
  EXPECT_STREQ(library_shown_address("www.plain"), "plain");
  const char *tz = std::getenv("TZ");
  std::string saved = tz ? tz : "";
  setenv("TZ", "Etc/GMT-2", 1);  // two hours east of UTC
  tzset();
  char line[128];
  library_visit_line("2026-12-31T23:30:05Z", "example.org", line, sizeof line);
  EXPECT_STREQ(line, "01-01 01:30  example.org");
  library_visit_line("yesterday", "example.org", line, sizeof line);
  EXPECT_STREQ(line, "example.org");
  if (tz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(LibrarySlide, EasesSnapsAndJumps) {
  EXPECT_FLOAT_EQ(library_slide_step(0, true, 0.05f, false), 0.7f);
  EXPECT_FLOAT_EQ(library_slide_step(0.998f, true, 0.001f, false), 1.0f);  // within 0.004: snaps
  EXPECT_FLOAT_EQ(library_slide_step(0.2f, true, 0.5f, false), 1.0f);      // a long frame lands
  EXPECT_FLOAT_EQ(library_slide_step(0.6f, false, 0.01f, true), 0.0f);     // reduce motion jumps
}
