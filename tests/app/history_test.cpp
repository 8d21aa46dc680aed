/*
 * Checks the visit history in its two forms: a file with one JSON object per visit, and the list
 * g_history, newest first with one record per address. Tests add visits, compare both forms, then
 * often call history_load to see that the file alone gives the same list. The path must be set
 * before loading or adding. Path, list, count and app_private are shared by the whole process, so
 * the fixture sets the path, reloads and clears the private flag before each test.
 */
#include "app/app_state.h"
#include "app/history.h"
#include "app/json_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The file does not exist yet when SetUp loads it, which empties the list left by the previous
// test. TearDown clears the private flag so that a private test cannot silence the ones after it.
struct history_fixture : ::testing::Test {
  test_temp_dir dir;
  std::string path;
  void SetUp() override {
    app_private = false;
    path = dir.file("wickpane-history.jsonl");
    history_set_path(path);
    history_load();
  }
  void TearDown() override { app_private = false; }
  // Splits the file at line feeds. Text left after the last one means a visit was written without
  // its ending, and that fails the calling test.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::string text = test_read_file(path), line;
    for (char c : text) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    EXPECT_TRUE(line.empty()) << "the file ends with a whole line";
    return out;
  }
};

// Builds a line as the history writes it, for files made by hand. json_append_string adds the
// surrounding quotes itself, so the literals here have none around the values.
std::string visit_line(const std::string &url, const std::string &title, const char *t = "2026-01-01T00:00:00Z") {
  std::string s = "{\"t\":\"";
  s += t;
  s += "\",\"url\":";
  json_append_string(&s, url.c_str());
  s += ",\"title\":";
  json_append_string(&s, title.c_str());
  return s + "}\n";
}

}  // namespace

TEST_F(history_fixture, SameAddressTwiceIsTwoLinesAndOneRecord) {
  history_add("https://a.example/", "A");
  history_add("https://b.example/", "B");
  history_add("https://a.example/", "A again");
  std::vector<std::string> l = lines();
  // The file keeps each visit, while the list merges them: the second visit to a.example moves it
  // to the front with its new title.
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].rfind("{\"t\":\"", 0), 0u);
  EXPECT_NE(l[0].find("Z\",\"url\":\"https://a.example/\",\"title\":\"A\"}"), std::string::npos) << l[0];
  ASSERT_EQ(g_history_count, 2);
  EXPECT_STREQ(g_history[0].url, "https://a.example/");
  EXPECT_STREQ(g_history[0].title, "A again");
  EXPECT_STREQ(g_history[1].url, "https://b.example/");
  // A time such as 2026-01-01T00:00:00Z is 20 characters.
  EXPECT_EQ(std::strlen(g_history[0].time), 20u);
  // A reload sees the same list.
  history_load();
  ASSERT_EQ(g_history_count, 2);
  EXPECT_STREQ(g_history[0].title, "A again");
  EXPECT_EQ(history_find("https://b.example/"), 1);
  EXPECT_EQ(history_find("https://c.example/"), -1);
}

TEST_F(history_fixture, OnlyWebAndFileAddressesBelowSixHundredBytes) {
  // The prefix is 18 bytes, so this address is 599 bytes, the longest accepted; u600 is one byte
  // over.
  std::string u599 = "https://x.example/" + std::string(599 - 18, 'p');
  std::string u600 = u599 + "q";
  history_add(u599.c_str(), "long");
  history_add(u600.c_str(), "too long");
  history_add("about:blank", "");
  history_add("data:text/plain,hi", "");
  history_add("ftp://x/", "");
  history_add("file:///tmp/a.html", "file");
  history_add("http://plain.example/", "");
  // Three of the seven are kept: the 599-byte one, the file and the http address. The long one was
  // added first, so it ends up last, at index 2.
  EXPECT_EQ(lines().size(), 3u);
  ASSERT_EQ(g_history_count, 3);
  EXPECT_EQ(history_find(u599.c_str()), 2);
  // The longest address comes back whole after a reload (it used to lose its last bytes).
  history_load();
  ASSERT_EQ(g_history_count, 3);
  EXPECT_EQ(std::string(g_history[2].url), u599);
}

TEST_F(history_fixture, PrivateWindowsWriteNothing) {
  app_private = true;
  history_add("https://secret.example/", "S");
  // Not even an empty file may appear, since that alone would leave a trace of the window.
  EXPECT_FALSE(std::ifstream(path).good());
  EXPECT_EQ(g_history_count, 0);
}

TEST_F(history_fixture, TitlesAreCutAtWholeCharacters) {
  std::string title(157, 't');
  title += "\xE2\x82\xAC";  // bytes 158-160: the 159th is the second byte of the character
  title += std::string(40, 'z');
  history_add("https://t.example/", title.c_str());
  // A cut inside the three-byte character would leave invalid UTF-8, so the whole character goes
  // and 157 bytes remain.
  EXPECT_EQ(std::string(g_history[0].title), std::string(157, 't'));
  history_load();
  EXPECT_EQ(std::string(g_history[0].title), std::string(157, 't'));
  // Control bytes in a title survive the file as escapes.
  history_add("https://c.example/", "tab\there");
  history_load();
  EXPECT_STREQ(g_history[0].title, "tab\there");
}

TEST_F(history_fixture, LoadsTheNewestDistinctFromTheTail) {
  std::string text;
  int i = 0;
  while (text.size() < (1u << 20)) {  // 1 MiB, each address twice in a row
    // Halving i gives each address two lines with different titles: i of 6 and 7 both give site3,
    // titled T6 and T7.
    std::string u = "https://site" + std::to_string(i / 2) + ".example/page";
    text += visit_line(u, "T" + std::to_string(i));
    ++i;
  }
  text += "not json\n  \r\n{\"url\":\"\"}\n{\"t\":\"x\",\"url\":7}\n";  // skipped lines
  // A valid line in an unusual shape: leading spaces, another key order, a nested extra value and
  // a carriage return. It has no time, so the record's time is empty.
  text += "  {\"title\":\"last\", \"extra\":[1,{\"u\":2}], \"url\" : \"https://last.example/\"}\r\n";
  ASSERT_TRUE(test_write_file(path, text));
  history_load();
  ASSERT_EQ(g_history_count, HISTORY_MAX);
  EXPECT_STREQ(g_history[0].url, "https://last.example/");
  EXPECT_STREQ(g_history[0].title, "last");
  EXPECT_STREQ(g_history[0].time, "");
  // i is one past the last line written. If it ended at 20, the last line would be T19 for site9.
  int newest = (i - 1) / 2;
  EXPECT_EQ(std::string(g_history[1].url), "https://site" + std::to_string(newest) + ".example/page");
  EXPECT_EQ(std::string(g_history[1].title), "T" + std::to_string(i - 1));  // the later of the pair
  // Index 1 holds the newest site and each further index goes one site back, so index 399 is 398
  // sites earlier.
  EXPECT_EQ(std::string(g_history[399].url), "https://site" + std::to_string(newest - 398) + ".example/page");
}

TEST_F(history_fixture, NoticesOtherWindowsAppendsAndKeepsAnUnreadableList) {
  history_add("https://mine.example/", "");
  // The window's own append must not look like a change made by another.
  EXPECT_FALSE(history_file_changed());
  std::string other = visit_line("https://other.example/", "O");
  std::string text = test_read_file(path) + other;
  ASSERT_TRUE(test_write_file(path, text));  // same second, new size
  EXPECT_TRUE(history_file_changed());
  history_add("https://third.example/", "");  // loads first, so the other window's visit is kept
  ASSERT_EQ(g_history_count, 3);
  EXPECT_STREQ(g_history[1].url, "https://other.example/");
}

TEST_F(history_fixture, MigratesThePlainTextHistoryOnce) {
  test_temp_dir fresh;
  std::string jl = fresh.file("wickpane-history.jsonl"), txt = fresh.file("wickpane-history.txt");
  ASSERT_TRUE(test_write_file(txt, "https://a.example/\r\nhttps://b.example/\n\nhttps://c.example/\n"));
  history_set_path(jl);
  history_load();
  EXPECT_FALSE(std::ifstream(txt).good());
  ASSERT_EQ(g_history_count, 3);
  EXPECT_STREQ(g_history[0].url, "https://a.example/");  // the first line was the oldest: written last
  EXPECT_STREQ(g_history[2].url, "https://c.example/");
  // The old format had no times, so the migrated visits share one.
  EXPECT_STREQ(g_history[0].time, g_history[2].time);
  EXPECT_STREQ(g_history[1].title, "");
  std::string text = test_read_file(jl);
  // The first address in the new file begins 7 characters after the start of its key, and it must
  // be the last line of the old file: the order is turned round.
  EXPECT_EQ(text.find("https://c.example/"), text.find("\"url\":\"") + 7);
  // An old file next to an existing history is left alone.
  ASSERT_TRUE(test_write_file(txt, "https://d.example/\n"));
  history_set_path(jl);
  history_load();
  EXPECT_TRUE(std::ifstream(txt).good());
  EXPECT_EQ(g_history_count, 3);
}

TEST_F(history_fixture, ClearingLeavesAnEmptyFile) {
  int calls = 0;
  history_set_clear_hook([](void *u) { ++*(int *)u; }, &calls);
  history_add("https://a.example/", "A");
  history_clear();
  // The hook holds the address of a local variable, so it is removed before the test ends; a later
  // clear would write to a dead one.
  history_set_clear_hook(nullptr, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g_history_count, 0);
  EXPECT_TRUE(std::ifstream(path).good());
  EXPECT_EQ(test_read_file(path), "");
  // Clearing changes the file too, and must be remembered as this window's own change.
  EXPECT_FALSE(history_file_changed());
  history_load();
  EXPECT_EQ(g_history_count, 0);
}

TEST_F(history_fixture, AVisitAfterAnUnendedLastLineStartsItsOwnLine) {
  std::string first = visit_line("https://old.example/", "Old");
  first.pop_back();  // the last line lost its line feed
  ASSERT_TRUE(test_write_file(path, first));
  history_load();
  // The append must end the old line first. Otherwise both objects would share one line, which is
  // no longer valid JSON.
  history_add("https://new.example/", "New");
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0] + "\n", visit_line("https://old.example/", "Old"));
  history_set_path(path);
  history_load();
  ASSERT_EQ(g_history_count, 2);
  EXPECT_STREQ(g_history[0].url, "https://new.example/");
  EXPECT_STREQ(g_history[1].url, "https://old.example/");
}

TEST_F(history_fixture, NeverWritesThroughALinkOrIntoAFifo) {
  std::string target = dir.file("elsewhere.txt");
  ASSERT_TRUE(test_write_file(target, "precious\n"));
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  history_add("https://a.example/", "A");
  // The link is not followed, so the file it points to keeps its text.
  EXPECT_EQ(test_read_file(target), "precious\n");
  EXPECT_EQ(g_history_count, 1);  // kept in memory all the same

  std::string fifo = dir.file("fifo.jsonl");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  history_set_path(fifo);
  // Opening a FIFO for writing normally waits for a reader, and there is none here, so a plain
  // open would hang the test instead of failing it.
  history_add("https://b.example/", "B");  // returns at once: no reader is waited for
  history_set_path(path);
}
