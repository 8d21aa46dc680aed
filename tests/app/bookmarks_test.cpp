/*
 * Exercises the bookmark store through its global list and the JSON file behind it, mostly by
 * writing a file, calling the store and comparing both afterwards. The central rule is that a file
 * the store could not load in full is left byte for byte as it was, while the entries that did
 * load stay usable in memory. Changes look at the file again before they act, which lets several
 * processes share it and lets a mended file become writable without an explicit load.
 */
#include "app/bookmarks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The list is global and outlives a test, so SetUp points the store at a path in a fresh folder
// and loads from there, which drops what an earlier test left in memory.
struct bookmarks_fixture : ::testing::Test {
  test_temp_dir dir;
  std::string path;
  void SetUp() override {
    path = dir.file("wickpane-bookmarks.json");
    bookmarks_set_path(path);
    bookmarks_load();
  }
};

std::string objects(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string("{\"url\":\"https://b") + std::to_string(i) + ".example/\"}";
  return s + "]";
}

// Plays both sides of the hooks: url and title are what the page hook hands out, while kicker,
// line and cards record what the card hook received.
struct page_stub {
  std::string url, title, kicker, line;
  int cards = 0;
};

}  // namespace

TEST_F(bookmarks_fixture, KeepsOnceAndWritesTheLayout) {
  EXPECT_TRUE(bookmarks_add("https://a.example/", "A \"quoted\""));
  EXPECT_FALSE(bookmarks_add("https://a.example/", "again"));
  EXPECT_TRUE(bookmarks_add("https://b.example/", "tab\t"));
  EXPECT_FALSE(bookmarks_add("", "empty"));
  // 10 bytes of prefix and 590 of filler make 600, one more than the longest address the store
  // takes.
  EXPECT_FALSE(bookmarks_add(("https://x/" + std::string(590, 'x')).c_str(), "600 bytes"));
  ASSERT_EQ(g_bookmarks_count, 2);
  // The time comes from the clock, so the expected text borrows it from the store. The rest is
  // compared exactly, including the indentation and the escapes for the quote and the tab.
  std::string t = g_bookmarks[0].time;
  EXPECT_EQ(test_read_file(path), "[\n  {\"url\": \"https://a.example/\", \"title\": \"A \\\"quoted\\\"\", \"added\": \"" + t +
                                      "\"},\n  {\"url\": \"https://b.example/\", \"title\": \"tab\\u0009\", \"added\": \"" +
                                      std::string(g_bookmarks[1].time) + "\"}\n]\n");
  EXPECT_TRUE(bookmarks_remove("https://a.example/"));
  EXPECT_FALSE(bookmarks_remove("https://a.example/"));
  EXPECT_TRUE(bookmarks_remove("https://b.example/"));
  EXPECT_EQ(test_read_file(path), "[\n]\n");
  bookmarks_load();
  EXPECT_EQ(g_bookmarks_count, 0);
  EXPECT_TRUE(bookmarks_writable());
}

TEST_F(bookmarks_fixture, LongestAddressStillMatchesAfterAReload) {
  // The prefix is 18 bytes long, so the whole address has 599. If saving or loading lost a single
  // byte, the lookup after the reload would miss and the same address could be added twice.
  std::string u599 = "https://x.example/" + std::string(599 - 18, 'y');
  ASSERT_TRUE(bookmarks_add(u599.c_str(), ""));
  bookmarks_load();
  EXPECT_EQ(bookmarks_find(u599.c_str()), 0);
  EXPECT_FALSE(bookmarks_add(u599.c_str(), ""));  // no duplicate
  EXPECT_TRUE(bookmarks_remove(u599.c_str()));
}

TEST_F(bookmarks_fixture, LoadsHandEditedFiles) {
  ASSERT_TRUE(test_write_file(path,
                              "// mine\n[{\"title\":\"T1\",\"x\":{\"url\":\"no\"},\"url\":\"https://one/\"},"
                              "{\"url\":\"https://two/\",\"added\":\"2026-01-01T00:00:00Z\"}\n,\n"
                              "  { \"title\" : \"no address\" },{\"url\":\"https://two/\"},"
                              "{\"url\":5},{\"url\":\"https://\\u00e9/\",\"title\":\"\\ud83d\\ude00\"}]"));
  bookmarks_load();
  ASSERT_EQ(g_bookmarks_count, 4);  // duplicates load as they are
  EXPECT_STREQ(g_bookmarks[0].url, "https://one/");
  EXPECT_STREQ(g_bookmarks[0].title, "T1");
  EXPECT_STREQ(g_bookmarks[1].time, "2026-01-01T00:00:00Z");
  EXPECT_STREQ(g_bookmarks[3].url, "https://\xC3\xA9/");
  EXPECT_STREQ(g_bookmarks[3].title, "\xF0\x9F\x98\x80");
  EXPECT_TRUE(bookmarks_writable());
}

TEST_F(bookmarks_fixture, ABrokenFileLoadsWhatItCanAndIsNeverShortened) {
  // The damage sits inside the second object, so loading stops there and the intact third one is
  // not picked up. Saving the single loaded entry would erase the other two, hence the refusals
  // below.
  std::string broken = "[{\"url\":\"https://one/\"}, {\"url\": \"https://two/\" oops, {\"url\":\"https://three/\"}]";
  ASSERT_TRUE(test_write_file(path, broken));
  bookmarks_load();
  ASSERT_EQ(g_bookmarks_count, 1);
  EXPECT_STREQ(g_bookmarks[0].url, "https://one/");
  EXPECT_FALSE(bookmarks_writable());
  EXPECT_FALSE(bookmarks_add("https://four/", ""));
  EXPECT_FALSE(bookmarks_remove("https://one/"));
  EXPECT_EQ(test_read_file(path), broken);
  // Once the file is mended the store writes again.
  ASSERT_TRUE(test_write_file(path, "[{\"url\":\"https://one/\"}]"));
  // There is no load before this call: the add itself has to notice the mended file and lift the
  // refusal.
  EXPECT_TRUE(bookmarks_add("https://four/", ""));
  EXPECT_EQ(g_bookmarks_count, 2);
}

TEST_F(bookmarks_fixture, SixHundredObjectsLoadFiveHundred) {
  ASSERT_TRUE(test_write_file(path, objects(600)));
  bookmarks_load();
  ASSERT_EQ(g_bookmarks_count, 500);
  EXPECT_STREQ(g_bookmarks[499].url, "https://b499.example/");
  EXPECT_FALSE(bookmarks_add("https://new.example/", ""));
  EXPECT_FALSE(bookmarks_remove("https://b0.example/"));  // would drop the 100 it did not load
  EXPECT_EQ(test_read_file(path), objects(600));
  ASSERT_TRUE(test_write_file(path, objects(500)));
  bookmarks_load();
  // Exactly 500 entries is a whole list, so it is full but not read only: adding fails while
  // removing works.
  EXPECT_TRUE(bookmarks_writable());
  EXPECT_FALSE(bookmarks_add("https://new.example/", ""));  // full
  EXPECT_TRUE(bookmarks_remove("https://b0.example/"));
}

TEST_F(bookmarks_fixture, UnreadableFileKeepsTheListInMemory) {
  ASSERT_TRUE(bookmarks_add("https://a.example/", "A"));
  // One byte over the limit makes the file unreadable to the store. The reload must then keep the
  // old list instead of replacing it with an empty one, and still refuse to write.
  ASSERT_TRUE(test_write_file(path, std::string(BOOKMARKS_FILE_MAX + 1, ' ')));  // too large to load
  bookmarks_reload_if_changed();
  EXPECT_EQ(g_bookmarks_count, 1);
  EXPECT_FALSE(bookmarks_writable());
  EXPECT_FALSE(bookmarks_add("https://b.example/", ""));
  EXPECT_EQ(test_read_file(path).size(), (size_t)BOOKMARKS_FILE_MAX + 1);
}

TEST_F(bookmarks_fixture, EmptyAndMissingFiles) {
  EXPECT_TRUE(bookmarks_save());
  EXPECT_EQ(test_read_file(path), "[\n]\n");
  // A file of zero bytes counts as an empty list and not as a broken one, so the store may write
  // to it.
  ASSERT_TRUE(test_write_file(path, ""));
  bookmarks_load();
  EXPECT_EQ(g_bookmarks_count, 0);
  EXPECT_TRUE(bookmarks_writable());
  // Another window's save is picked up by identity even within the same second.
  ASSERT_TRUE(test_write_file(path, "[{\"url\":\"https://o/\"}]"));
  bookmarks_reload_if_changed();
  EXPECT_EQ(g_bookmarks_count, 1);
}

TEST_F(bookmarks_fixture, ToggleKeepsAndLetsGo) {
  page_stub page;
  bookmarks_hooks h{};
  // The hooks are plain function pointers, so these lambdas can capture nothing and reach the stub
  // through the user pointer.
  h.page = [](char *url, size_t uc, char *title, size_t tc, void *u) {
    page_stub *p = (page_stub *)u;
    snprintf(url, uc, "%s", p->url.c_str());
    snprintf(title, tc, "%s", p->title.c_str());
    return true;
  };
  h.card = [](const char *k, const char *l, void *u) {
    page_stub *p = (page_stub *)u;
    p->kicker = k;
    p->line = l;
    ++p->cards;
  };
  h.user = &page;
  bookmarks_set_hooks(&h);
  page.url = "https://page.example/";
  page.title = "Page";
  bookmarks_toggle_current();
  EXPECT_EQ(page.kicker, "BOOKMARKS");
  EXPECT_EQ(page.line, "KEPT");
  EXPECT_EQ(bookmarks_find("https://page.example/"), 0);
  EXPECT_STREQ(g_bookmarks[0].title, "Page");
  bookmarks_toggle_current();
  EXPECT_EQ(page.line, "LET GO");
  EXPECT_EQ(g_bookmarks_count, 0);
  page.url = "about:blank";
  bookmarks_toggle_current();
  page.url = "";
  bookmarks_toggle_current();
  // The two toggles of the real page showed one card each; about:blank and the empty address
  // showed none and stored nothing.
  EXPECT_EQ(page.cards, 2);
  EXPECT_EQ(g_bookmarks_count, 0);
  // The hooks point at the local page, so they have to be removed before it goes out of scope.
  bookmarks_set_hooks(nullptr);
}

TEST_F(bookmarks_fixture, RemovingAnAddressWithACutTailRemovesOnlyThatOne) {
  ASSERT_TRUE(bookmarks_add("https://x.example/", "plain"));
  // \xC3 starts a two-byte character that never comes. The address must still be matched byte by
  // byte, since dropping the tail would make it equal to the plain one and remove the wrong entry.
  ASSERT_TRUE(bookmarks_add("https://x.example/\xC3", "cut tail"));
  EXPECT_TRUE(bookmarks_remove("https://x.example/\xC3"));
  ASSERT_EQ(g_bookmarks_count, 1);
  EXPECT_STREQ(g_bookmarks[0].url, "https://x.example/");
  EXPECT_FALSE(bookmarks_remove("https://x.example/\xC3"));
  EXPECT_EQ(g_bookmarks_count, 1);
}

// Two processes add 200 bookmarks each at the same time: every one answered as kept is in the file.
TEST_F(bookmarks_fixture, TwoProcessesAddingAtOnceLoseNone) {
  constexpr int each = 200;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      // The child adds without loading first, so each add has to merge with what the other process
      // has written meanwhile. Together they reach 400, below the limit of 500, so no refusal is
      // due to a full list.
      bookmarks_set_path(path);
      int kept = 0;
      for (int i = 0; i < each; ++i) {
        std::string url = "https://w" + std::to_string(k) + ".example/" + std::to_string(i);
        kept += bookmarks_add(url.c_str(), "t");
      }
      // A failed expectation in a child would not reach the parent, so the result travels as the
      // exit status. _exit also keeps the child from going on with the test run it inherited.
      _exit(kept == each ? 0 : 1);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child was refused an add";
  }
  // The children changed their own copies of the list; the parent sees their entries after reading
  // the file.
  bookmarks_load();
  EXPECT_EQ(g_bookmarks_count, 2 * each);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < each; ++i)
      EXPECT_GE(bookmarks_find(("https://w" + std::to_string(k) + ".example/" + std::to_string(i)).c_str()), 0);
}

TEST_F(bookmarks_fixture, ReadOnlyAndFullSayWhy) {
  EXPECT_STREQ(bookmarks_read_only_reason(), "");
  ASSERT_TRUE(test_write_file(path, "[{\"url\":\"https://one/\"} oops"));
  EXPECT_EQ(bookmarks_change("https://two/", "", true), BOOKMARKS_READ_ONLY);
  EXPECT_STREQ(bookmarks_read_only_reason(), "the file is not a whole list of at most 500 bookmarks");
  ASSERT_TRUE(test_write_file(path, std::string(BOOKMARKS_FILE_MAX + 1, ' ')));
  EXPECT_EQ(bookmarks_change("https://two/", "", true), BOOKMARKS_READ_ONLY);
  EXPECT_STREQ(bookmarks_read_only_reason(), "the file could not be read (or is over 4 MiB)");
  ASSERT_TRUE(test_write_file(path, objects(500)));
  EXPECT_EQ(bookmarks_change("https://two/", "", true), BOOKMARKS_FULL);
  // An address already kept is answered as unchanged even when the list is full, so the duplicate
  // check comes before the limit. The empty address below is likewise refused as such and not as
  // one too many.
  EXPECT_EQ(bookmarks_change("https://b1.example/", "", true), BOOKMARKS_UNCHANGED);
  EXPECT_EQ(bookmarks_change("", "", true), BOOKMARKS_BAD_ADDRESS);
}
