/*
 * Notes are set, moved, carried, repaired and dropped here, and the outcome is read from the
 * .annotations JSON file beside the noted files. Each test builds its own notes_fixture, acts
 * through it or through the wick_notes calls, then compares the raw text or asks jq. Raw text
 * proves layout and untouched bytes, while jq proves that another parser agrees. The environment
 * variable and the path case rule belong to the whole process, so they outlast a single test.
 */
#include "kit/files/wick_notes.h"

#include "places_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A folder holding one real file, a.wav. The tests also note names that were never created, since
// a note is keyed by name. XDG_DATA_HOME points inside the test folder, so recycled files land
// under its data/Trash.
struct notes_fixture : places_fixture {
  std::string music;
  notes_fixture() {
    music = dir.file("music");
    test_write_file(music + "/a.wav", "RIFF");
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  }
  std::string notes() const { return test_read_file(music + "/.annotations"); }
  // Asks the file system instead of reading, so an empty notes file still counts as present.
  bool has_notes() const {
    struct stat st;
    return stat((music + "/.annotations").c_str(), &st) == 0;
  }
  // Takes a name relative to the music folder. A null text is passed on as null, which removes the
  // note.
  bool set(const std::string &name, const char *text, std::string *why = nullptr) {
    char msg[64];
    bool ok = wick_notes_set((music + "/" + name).c_str(), text, nullptr, msg, sizeof msg);
    if (why) *why = msg;
    return ok;
  }
};

// The time stamps vary: compare with them replaced.
std::string unstamped(const std::string &text) {
  // Only a stamp shaped like 2001-02-03T04:05:06Z is replaced. Any other shape stays in the text
  // and fails the comparison, so the format is checked as well.
  return std::regex_replace(text, std::regex("\"at\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\""), "\"at\": T");
}

}  // namespace

TEST(wick_notes, one_note_has_the_exact_layout_and_is_valid_json) {
  notes_fixture fx;
  ASSERT_TRUE(fx.set("a.wav", "kick \"take\" two  \n"));
  EXPECT_EQ(unstamped(fx.notes()),
            "{\n  \"annotations\": 1,\n  \"files\": {\n    \"a.wav\": {\"text\": \"kick \\\"take\\\" two\", \"at\": T, "
            "\"by\": \"wickframe\"}\n  }\n}\n");
  // The backslashes carry the quotes through the shell to jq, which needs them because the name
  // contains a dot. Without -r, jq prints the value as a JSON string, hence the escaped quotes in
  // the expected output.
  EXPECT_EQ(test_run_command("jq -e .files.\\\"a.wav\\\".text " + fx.music + "/.annotations 2>/dev/null"),
            "\"kick \\\"take\\\" two\"\n");
}

TEST(wick_notes, blank_text_removes_and_the_last_entry_takes_the_file_with_it) {
  notes_fixture fx;
  ASSERT_TRUE(fx.set("a.wav", "one"));
  ASSERT_TRUE(fx.set("b.wav", "two"));
  ASSERT_TRUE(fx.set("a.wav", " \t\r\n"));
  EXPECT_EQ(fx.notes().find("a.wav"), std::string::npos);
  EXPECT_NE(fx.notes().find("b.wav"), std::string::npos);
  ASSERT_TRUE(fx.set("b.wav", nullptr));
  EXPECT_FALSE(fx.has_notes());
  EXPECT_TRUE(fx.set("never.wav", ""));  // removing what is not there succeeds, writes nothing
  EXPECT_FALSE(fx.has_notes());
  std::string why;
  // A bare name has no folder part and is refused; a null message buffer of size 0 is accepted.
  EXPECT_FALSE(wick_notes_set("a.wav", "x", nullptr, nullptr, 0));
  char msg[64];
  EXPECT_FALSE(wick_notes_set("/", "x", nullptr, msg, sizeof msg));
  EXPECT_STREQ(msg, "NO FOLDER TO HOLD IT");
  EXPECT_FALSE(wick_notes_set(("/" + std::string(5000, 'a') + "/b.wav").c_str(), "x", nullptr, msg, sizeof msg));
  EXPECT_STREQ(msg, "NO FOLDER TO HOLD IT");
}

TEST(wick_notes, names_match_exactly_unless_the_case_rule_folds) {
  notes_fixture fx;
  ASSERT_TRUE(fx.set("a.wav", "lower"));
  ASSERT_TRUE(fx.set("A.WAV", "upper"));
  EXPECT_NE(fx.notes().find("\"a.wav\""), std::string::npos);
  EXPECT_NE(fx.notes().find("\"A.WAV\""), std::string::npos);
  // Leaves only the a.wav entry, so the folded write below has a differently spelled key to find.
  ASSERT_TRUE(fx.set("A.WAV", nullptr));
  plat_path_set_case_rule(PLAT_CASE_FOLD_ASCII);
  ASSERT_TRUE(fx.set("A.WAV", "folded"));
  // Put back before the checks because the rule is global. The folded write replaced the entry and
  // took the new spelling as its key.
  plat_path_set_case_rule(PLAT_CASE_EXACT);
  EXPECT_EQ(fx.notes().find("\"a.wav\""), std::string::npos);
  EXPECT_NE(fx.notes().find("\"A.WAV\": {\"text\": \"folded\""), std::string::npos);
}

// At most 4095 bytes are kept, and the order matters. In the last row the cut leaves 4090 letters
// and 5 of the 6 blanks, and trimming then gives 4090. In the second row the euro sign would take
// bytes 4095 to 4097, so all three go.
TEST(wick_notes, long_text_is_cut_on_a_character_boundary_then_trimmed) {
  notes_fixture fx;
  struct row {
    std::string text;
    size_t kept;
  } rows[] = {
      {std::string(5000, 'x'), 4095},
      {std::string(4094, 'x') + "\xE2\x82\xAC" + "yyy", 4094},  // a euro sign across the limit goes whole
      {std::string(4093, 'x') + "\xC3\xA9" + "yy", 4095},       // a two-byte letter that fits stays
      {std::string(4090, 'x') + "      yyyy", 4090},           // blanks at the cut are trimmed
  };
  for (const row &r : rows) {
    ASSERT_TRUE(fx.set("a.wav", r.text.c_str()));
    // With -j jq prints the bare text and no newline, so the output size equals the stored size.
    std::string got = test_run_command("jq -j '.files.\"a.wav\".text' " + fx.music + "/.annotations");
    EXPECT_EQ(got.size(), r.kept);
    EXPECT_EQ(got, r.text.substr(0, r.kept));
  }
}

TEST(wick_notes, other_members_and_entries_survive_byte_for_byte) {
  notes_fixture fx;
  std::string old =
      "{\"files\":{\"a.wav\":{\"text\":\"old\",\"stars\" : [1, 2],\"by\":\"x\"},\"z.wav\" : {\"text\":\"keep  me\"}},"
      "\"annotations\":7,\"theme\" :{\"k\":  true}}";
  test_write_file(fx.music + "/.annotations", old);
  ASSERT_TRUE(fx.set("a.wav", "new"));
  // Text, time and writer are written anew, and the version goes from 7 to 1 and moves to the
  // front. Unknown members keep the bytes of their values, such as the two spaces before true,
  // while the spacing around their colons is made uniform.
  EXPECT_EQ(unstamped(fx.notes()),
            "{\n  \"annotations\": 1,\n  \"files\": {\n    \"a.wav\": {\"text\": \"new\", \"at\": T, \"by\": "
            "\"wickframe\", \"stars\": [1, 2]},\n    \"z.wav\": {\"text\":\"keep  me\"}\n  },\n  \"theme\": {\"k\":  "
            "true}\n}\n");
  // With every entry gone the other member still holds the file.
  ASSERT_TRUE(fx.set("a.wav", nullptr));
  ASSERT_TRUE(fx.set("z.wav", nullptr));
  EXPECT_EQ(fx.notes(), "{\n  \"annotations\": 1,\n  \"files\": {},\n  \"theme\": {\"k\":  true}\n}\n");
}

TEST(wick_notes, notes_follow_renames_case_changes_and_moves_to_another_folder) {
  notes_fixture fx;
  std::string other = fx.dir.file("other");
  // Writing this file creates the second folder.
  test_write_file(other + "/.keep", "");
  ASSERT_TRUE(fx.set("x.wav", "hello"));
  std::string before = fx.notes();
  ASSERT_TRUE(wick_notes_move((fx.music + "/x.wav").c_str(), (fx.music + "/y.wav").c_str()));
  EXPECT_EQ(fx.notes().find("x.wav"), std::string::npos);
  EXPECT_NE(fx.notes().find("\"y.wav\": {\"text\": \"hello\""), std::string::npos);
  // Only the case differs, so dropping the old key must not take the new one with it.
  ASSERT_TRUE(wick_notes_move((fx.music + "/y.wav").c_str(), (fx.music + "/Y.wav").c_str()));
  EXPECT_EQ(fx.notes().find("\"y.wav\""), std::string::npos);
  EXPECT_NE(fx.notes().find("\"Y.wav\": {\"text\": \"hello\""), std::string::npos);
  ASSERT_TRUE(wick_notes_move((fx.music + "/Y.wav").c_str(), (other + "/z.wav").c_str()));
  EXPECT_FALSE(fx.has_notes());
  EXPECT_NE(test_read_file(other + "/.annotations").find("\"z.wav\": {\"text\": \"hello\""), std::string::npos);
  // The last argument true keeps the source entry, so this copies the note where wick_notes_move
  // would take it away.
  EXPECT_TRUE(wick_notes_carry((other + "/z.wav").c_str(), (fx.music + "/kept.wav").c_str(), true));
  EXPECT_NE(test_read_file(other + "/.annotations").find("z.wav"), std::string::npos);
  EXPECT_FALSE(wick_notes_move((fx.music + "/none.wav").c_str(), (fx.music + "/n2.wav").c_str()));
  EXPECT_FALSE(wick_notes_move((fx.music + "/kept.wav").c_str(), (fx.music + "/kept.wav/").c_str()));
}

TEST(wick_notes, a_broken_file_blocks_changes_until_repaired_and_an_empty_one_does_not) {
  notes_fixture fx;
  test_write_file(fx.music + "/.annotations", "");
  EXPECT_TRUE(fx.set("a.wav", "on empty"));
  test_write_file(fx.music + "/.annotations", "{\"files\": {\"a.wav\": ");
  std::string why;
  EXPECT_FALSE(fx.set("a.wav", "x", &why));
  EXPECT_EQ(why, "THE NOTES FILE IS NOT JSON");
  // Occupies the first backup name, so the repair has to pick .broken-2 and leave this one alone.
  test_write_file(fx.music + "/.annotations.broken", "an earlier one");
  char msg[64];
  ASSERT_TRUE(wick_notes_repair(fx.music.c_str(), msg, sizeof msg)) << msg;
  EXPECT_EQ(test_read_file(fx.music + "/.annotations.broken-2"), "{\"files\": {\"a.wav\": ");
  EXPECT_EQ(test_read_file(fx.music + "/.annotations.broken"), "an earlier one");
  EXPECT_TRUE(fx.set("a.wav", "fresh"));
  EXPECT_TRUE(wick_notes_repair(fx.music.c_str(), msg, sizeof msg));  // nothing to repair
  EXPECT_NE(fx.notes().find("fresh"), std::string::npos);
}

TEST(wick_notes, stale_temporary_files_are_cleared_and_other_files_kept) {
  notes_fixture fx;
  const char *names[] = {".annotations.tmp-123-456", ".annotations.77.3.tmp", "song.tmp-1-2", ".annotations.tmp-9-9"};
  for (const char *n : names) test_write_file(fx.music + "/" + n, "x");
  // One billion seconds after 1970 falls in 2001, far older than any writer at work. Only the
  // first three names get this time; the fourth keeps its fresh one.
  struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  for (int i = 0; i < 3; ++i) utimes((fx.music + "/" + names[i]).c_str(), old);
  ASSERT_TRUE(fx.set("a.wav", "x"));
  struct stat st;
  EXPECT_NE(stat((fx.music + "/" + names[0]).c_str(), &st), 0);
  EXPECT_NE(stat((fx.music + "/" + names[1]).c_str(), &st), 0);
  EXPECT_EQ(stat((fx.music + "/" + names[2]).c_str(), &st), 0);  // not ours
  EXPECT_EQ(stat((fx.music + "/" + names[3]).c_str(), &st), 0);  // may be a writer's at work
}

// Both children rewrite the same file, so an update based on a stale read would drop the other's
// entry. Each adds 30 distinct names, and 2 x 30 must give 60.
TEST(wick_notes, two_processes_noting_one_folder_lose_nothing) {
  notes_fixture fx;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    if (kids[k] == 0) {
      bool ok = true;
      for (int i = 0; i < 30; ++i) {
        std::string p = fx.music + "/k" + std::to_string(k) + "_" + std::to_string(i) + ".wav";
        bool done = false;
        // A call may fail while the other process is busy, so each note gets up to 40 attempts.
        for (int attempt = 0; attempt < 40 && !done; ++attempt) done = wick_notes_set(p.c_str(), "n", nullptr, nullptr, 0);
        ok = ok && done;
      }
      // Ends the child here, before it can fork again or run the fixture's destructor. The exit
      // status carries the result, since a failed expectation in a child would not reach the
      // parent's test.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    waitpid(kid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(test_run_command("jq '.files | length' " + fx.music + "/.annotations"), "60\n");
}

TEST(wick_recycle, moves_to_the_trash_drops_the_note_and_reports_what_is_gone) {
  notes_fixture fx;
  test_write_file(fx.music + "/Drums/k.wav", "RIFF");
  ASSERT_TRUE(fx.set("a.wav", "note"));
  ASSERT_TRUE(fx.set("Drums", "folder note"));
  ASSERT_TRUE(fx.set("b.wav", "stays"));
  char msg[64];
  ASSERT_TRUE(wick_recycle((fx.music + "/a.wav").c_str(), msg, sizeof msg)) << msg;
  // The trailing slash must not hide the folder's name: its note is stored under "Drums" and has
  // to go too.
  ASSERT_TRUE(wick_recycle((fx.music + "/Drums/").c_str(), msg, sizeof msg)) << msg;
  EXPECT_EQ(fx.notes().find("a.wav"), std::string::npos);
  EXPECT_EQ(fx.notes().find("Drums"), std::string::npos);
  EXPECT_NE(fx.notes().find("b.wav"), std::string::npos);
  struct stat st;
  EXPECT_EQ(stat(fx.dir.file("data/Trash/files/Drums/k.wav").c_str(), &st), 0);
  EXPECT_FALSE(wick_recycle((fx.music + "/a.wav").c_str(), msg, sizeof msg));
  EXPECT_STREQ(msg, "GONE");
  EXPECT_FALSE(wick_recycle("", msg, sizeof msg));
  EXPECT_STREQ(msg, "GONE");
}
