/*
 * Checks the favourites and tags store against its two text files, favs.ini and tags.ini. The
 * store tests build a places_fixture, put known text in a file, call the store and compare its
 * answers with the bytes left on disk. Memory is only a copy of the files: wick_places_reset drops
 * it so that the next query reads again, and a change reloads the file under a lock before it
 * edits and saves. One test holds that lock itself and another runs two child processes against
 * it. A table test covers wick_file_kind.
 */
#include "kit/files/wick_places.h"

#include "places_fixture.h"
#include "platform/plat_clock.h"
#include "platform/plat_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Rebuilds the list through count and index, so one comparison checks length, order and text
// together.
static std::vector<std::string> favorites(void) {
  std::vector<std::string> out;
  for (int i = 0; i < wick_places_favorite_count(); ++i) out.push_back(wick_places_favorite(i));
  return out;
}

TEST(wick_places, defaults_are_home_its_existing_folders_and_the_root_until_favs_ini_exists) {
  places_fixture fx;
  EXPECT_FALSE(wick_places_favorites_from_file());
  EXPECT_EQ(favorites(), (std::vector<std::string>{fx.dir.file("home"), fx.dir.file("home/Music"), "/"}));
  struct stat st;
  EXPECT_NE(stat(fx.file("favs.ini").c_str(), &st), 0);  // defaults stay in memory
}

TEST(wick_places, favs_ini_reads_any_line_ends_and_keeps_at_most_64) {
  places_fixture fx;
  // Trailing blanks, a CR and an empty line must all disappear. With /a and /b in front, 72 names
  // are offered and slots 2 to 63 take /f0 to /f61.
  std::string text = "/a  \r\n\r\n/b\n";
  for (int i = 0; i < 70; ++i) text += "/f" + std::to_string(i) + "\n";
  test_write_file(fx.file("favs.ini"), text);
  EXPECT_TRUE(wick_places_favorites_from_file());
  ASSERT_EQ(wick_places_favorite_count(), 64);
  EXPECT_STREQ(wick_places_favorite(0), "/a");
  EXPECT_STREQ(wick_places_favorite(1), "/b");
  EXPECT_STREQ(wick_places_favorite(63), "/f61");
  EXPECT_FALSE(wick_places_toggle_favorite("/new"));  // full
  // The refused change must not rewrite the file: a save from memory would drop the eight names
  // past the limit.
  EXPECT_EQ(test_read_file(fx.file("favs.ini")), text);
}

TEST(wick_places, an_empty_favs_ini_means_none_and_one_over_4_mib_gives_the_defaults) {
  places_fixture fx;
  // An existing file of zero bytes is a list the user emptied, unlike a missing file, which gives
  // the defaults.
  test_write_file(fx.file("favs.ini"), "");
  EXPECT_EQ(wick_places_favorite_count(), 0);
  EXPECT_TRUE(wick_places_favorites_from_file());
  test_write_file(fx.file("favs.ini"), std::string(wick_places_max_file + 1, 'x'));
  // The list was already loaded by the queries above; without the reset they would keep answering
  // from memory.
  wick_places_reset();
  EXPECT_FALSE(wick_places_favorites_from_file());
  EXPECT_EQ(wick_places_favorite_count(), 3);
}

TEST(wick_places, toggle_and_move_write_favs_ini_and_names_match_exactly) {
  places_fixture fx;
  test_write_file(fx.file("favs.ini"), "/A\n/B\n/C\n/D\n");
  // The second index is the place in the finished list: taking /A out leaves /B /C /D, and putting
  // it in at 2 gives /B /C /A /D.
  ASSERT_TRUE(wick_places_move_favorite(0, 2));
  EXPECT_EQ(test_read_file(fx.file("favs.ini")), "/B\n/C\n/A\n/D\n");
  test_write_file(fx.file("favs.ini"), "/A\n/B\n/C\n/D\n");
  ASSERT_TRUE(wick_places_move_favorite(3, 1));  // the lock reloads the file first
  EXPECT_EQ(test_read_file(fx.file("favs.ini")), "/A\n/D\n/B\n/C\n");
  EXPECT_FALSE(wick_places_move_favorite(1, 1));
  // With four entries, 4 is one past the last valid target.
  EXPECT_FALSE(wick_places_move_favorite(0, 4));
  // Linux names are case-sensitive: /a is another folder than /A.
  EXPECT_TRUE(wick_places_toggle_favorite("/a"));
  EXPECT_EQ(wick_places_find_favorite("/a"), 4);
  EXPECT_EQ(wick_places_find_favorite("/A"), 0);
  // Toggle returns whether the path is a favourite afterwards, so false here means removed. The
  // empty error text tells this apart from a refusal, which returns false as well.
  EXPECT_FALSE(wick_places_toggle_favorite("/A"));
  EXPECT_STREQ(wick_places_last_error(), "");
  EXPECT_EQ(test_read_file(fx.file("favs.ini")), "/D\n/B\n/C\n/a\n");
}

TEST(wick_places, tags_write_only_changes_and_bad_lines_are_ignored) {
  places_fixture fx;
  // Only the first three lines are valid. The rest have a tag of 0, a tag above 9, no separator
  // and no path; the CR after /p1 is not part of its name.
  test_write_file(fx.file("tags.ini"), "1|/p1\r\n2|/p2\n3|/p3\n0|/zero\n12|/two\n5/x\n9|\n");
  EXPECT_EQ(wick_places_tag("/p2"), 2);
  EXPECT_EQ(wick_places_tag("/zero"), 0);
  EXPECT_EQ(wick_places_tag("/two"), 0);
  EXPECT_EQ(wick_places_tag("/P2"), 0);
  struct stat before, after;
  // A save replaces the file, which would give it a new inode, so an equal inode shows that
  // setting the present value wrote nothing.
  ASSERT_EQ(stat(fx.file("tags.ini").c_str(), &before), 0);
  EXPECT_TRUE(wick_places_set_tag("/untagged", 0));
  EXPECT_TRUE(wick_places_set_tag("/p2", 2));
  ASSERT_EQ(stat(fx.file("tags.ini").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // nothing written
  EXPECT_TRUE(wick_places_set_tag("/p1", 0));
  // Tag 0 deletes the entry and the last one fills its slot, so /p3 comes before /p2. The ignored
  // lines are gone after this save.
  EXPECT_EQ(test_read_file(fx.file("tags.ini")), "3|/p3\n2|/p2\n");
  EXPECT_TRUE(wick_places_set_tag("/p2", 7));
  EXPECT_TRUE(wick_places_set_tag("/new", 4));
  EXPECT_EQ(test_read_file(fx.file("tags.ini")), "3|/p3\n7|/p2\n4|/new\n");
  EXPECT_FALSE(wick_places_set_tag("/p2", 10));
}

TEST(wick_places, paths_with_control_bytes_are_refused_and_never_inject_lines) {
  places_fixture fx;
  // Written as it stands, this name would add a second line, /etc, to the list.
  EXPECT_FALSE(wick_places_toggle_favorite("/m/evil\n/etc"));
  EXPECT_STREQ(wick_places_last_error(), "THAT PATH CAN'T BE KEPT");
  EXPECT_FALSE(wick_places_set_tag("/m/evil\n9|/etc", 3));
  // One bad name refuses the whole list: /ok is not saved either, so favs.ini must still be
  // missing below.
  const char *list[] = {"/ok", "/bad\rname"};
  EXPECT_FALSE(wick_places_set_favorites(list, 2));
  struct stat st;
  EXPECT_NE(stat(fx.file("favs.ini").c_str(), &st), 0);
  EXPECT_NE(stat(fx.file("tags.ini").c_str(), &st), 0);
  // '|' is an ordinary name byte: the tag line still reads back.
  EXPECT_TRUE(wick_places_set_tag("/m/a|b", 3));
  wick_places_reset();
  EXPECT_EQ(wick_places_tag("/m/a|b"), 3);
}

TEST(wick_places, a_busy_lock_or_a_failed_write_is_reported_and_memory_follows_the_file) {
  places_fixture fx;
  test_write_file(fx.file("favs.ini"), "/A\n");
  // Loads /A before the lock is taken, so the refused toggle has a list in memory that it must
  // leave alone.
  EXPECT_EQ(wick_places_favorite_count(), 1);
  int held = plat_lock_file_wait(fx.file("shared.lock"));  // another description: excluded like a process
  ASSERT_GE(held, 0);
  EXPECT_FALSE(wick_places_toggle_favorite("/B"));
  EXPECT_STREQ(wick_places_last_error(), "THE FAVOURITES ARE BUSY");
  EXPECT_EQ(favorites(), std::vector<std::string>{"/A"});
  // Released before the tag change, so that its failure comes from the save and not from the held
  // lock.
  plat_lock_file_release(held);
  // tags.ini as a folder: the replace cannot land, and the change is not kept.
  ASSERT_EQ(mkdir(fx.file("tags.ini").c_str(), 0700), 0);
  EXPECT_FALSE(wick_places_set_tag("/A", 2));
  EXPECT_STREQ(wick_places_last_error(), "COULDN'T SAVE THE TAGS");
  EXPECT_EQ(wick_places_tag("/A"), 0);
}

TEST(wick_places, two_processes_changing_at_once_lose_nothing_and_see_each_other) {
  places_fixture fx;
  test_write_file(fx.file("favs.ini"), "");
  EXPECT_EQ(wick_places_favorite_count(), 0);
  EXPECT_FALSE(wick_places_poll());  // the first check notes the time
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    if (kids[k] == 0) {
      // The child inherits the parent's loaded list through fork and has to start from the file
      // instead.
      wick_places_reset();
      bool ok = true;
      for (int i = 0; i < 25; ++i) {
        std::string p = "/k" + std::to_string(k) + "/" + std::to_string(i);
        // A busy lock is reported; try again as a user would.
        bool done = false;
        // Stops at the first success, since another toggle of the same path would take it out
        // again.
        for (int attempt = 0; attempt < 40 && !done; ++attempt) done = wick_places_toggle_favorite(p.c_str());
        ok = ok && done && wick_places_set_tag(p.c_str(), 1 + i % 9);
      }
      // _exit skips the destructors and exit handlers inherited from the parent, which still needs
      // its fixture. The exit status carries the result back.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    waitpid(kid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  plat_sleep(0.55);  // past this process's check throttle
  EXPECT_TRUE(wick_places_poll());
  // Two children with 25 paths each; a lost update would leave fewer than 50.
  EXPECT_EQ(wick_places_favorite_count(), 50);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 25; ++i) {
      std::string p = "/k" + std::to_string(k) + "/" + std::to_string(i);
      EXPECT_GE(wick_places_find_favorite(p.c_str()), 0) << p;
      EXPECT_EQ(wick_places_tag(p.c_str()), 1 + i % 9) << p;
    }
  EXPECT_FALSE(wick_places_poll());
}

TEST(wick_file_kind, by_extension_after_the_last_separator) {
  // Case does not matter in an extension. Kind 8 is the fallback: a dot in a folder name, no dot,
  // an empty path, nothing after the dot and a nine-letter extension all end there, while a name
  // that is only an extension, /a/.mid, still counts as 1.
  struct row {
    const char *path;
    int kind;
  } rows[] = {{"/a/b.WAV", 1}, {"/a/b.flac", 1}, {"/a/b.MkV", 4}, {"/a/b.jpeg", 2}, {"/a/b.txt", 8},
              {"/a.wav/b", 8}, {"/a/b", 8},      {"", 8},         {"/a/b.", 8},     {"/a/b.abcdefghi", 8},
              {"/a/.mid", 1}};
  for (const row &r : rows) EXPECT_EQ(wick_file_kind(r.path), r.kind) << r.path;
  EXPECT_EQ(wick_file_kind(nullptr), 8);
}
