// Document viewer loading: kinds, the reader thread on real files, decoding, reloads and the line index.
#include "kit/ui/wick_doc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "test_support.h"

namespace {

struct viewer {
  wick_doc_viewer *v = wick_doc_new();
  ~viewer() { wick_doc_free(v); }
  // Polls until the load in progress has been taken (the reader always ends).
  void settle() {
    for (int i = 0; i < 20000 && v->loading.load(); i++) {
      wick_doc_poll(v);
      if (v->loading.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(v->loading.load(), 0);
  }
  std::string text() const { return v->text ? std::string(v->text, static_cast<size_t>(v->text_len)) : "<none>"; }
};

TEST(DocViewer, NewViewerStartsWithNothingSelectedOrPressed) {
  viewer d;
  ASSERT_NE(d.v, nullptr);
  EXPECT_EQ(d.v->hover_link, -1);
  EXPECT_EQ(d.v->sel_anchor_run, -1);
  EXPECT_EQ(d.v->sel_caret_run, -1);
  EXPECT_EQ(d.v->pressed_link, -1);
  EXPECT_EQ(d.v->pressed_copy, -1);
  EXPECT_EQ(d.v->copied_box, -1);
  EXPECT_FALSE(wick_doc_open(nullptr, "x.txt"));
  wick_doc_free(nullptr);
  wick_doc_clear(nullptr);
  wick_doc_poll(nullptr);
}

TEST(DocViewer, KindsByExtensionAndSniffing) {
  test_temp_dir dir;
  std::string nul = dir.file("blob"), plain = dir.file("notes"), caps = dir.file("README.MD"),
              longmd = dir.file("guide.markdown"), code = dir.file("main.cpp"), folder = dir.path + "/v1.2";
  ASSERT_TRUE(test_write_file(nul, std::string("ab\0cd", 5)));
  ASSERT_TRUE(test_write_file(plain, "just text\n"));
  ASSERT_TRUE(test_write_file(caps, "# Title\n"));
  ASSERT_TRUE(test_write_file(longmd, "# Guide\n"));
  ASSERT_TRUE(test_write_file(code, "int x;\n"));
  ASSERT_TRUE(test_write_file(folder + "/noext", "plain\n"));

  viewer d;
  EXPECT_FALSE(wick_doc_open(d.v, nul.c_str()));
  EXPECT_TRUE(wick_doc_open(d.v, plain.c_str()));
  EXPECT_TRUE(d.v->numbered);
  EXPECT_FALSE(d.v->markdown);
  d.settle();
  EXPECT_EQ(d.text(), "just text\n");

  ASSERT_TRUE(wick_doc_open(d.v, caps.c_str()));
  EXPECT_FALSE(d.v->numbered);
  EXPECT_TRUE(d.v->markdown);
  d.settle();
  EXPECT_EQ(d.v->md.block_count, 1);

  ASSERT_TRUE(wick_doc_open(d.v, longmd.c_str()));
  EXPECT_TRUE(d.v->numbered);  // shown numbered when switched to RAW
  EXPECT_TRUE(d.v->markdown);
  ASSERT_TRUE(wick_doc_open(d.v, code.c_str()));
  EXPECT_TRUE(d.v->numbered);
  // The last "." stands in a folder name: no extension, so the file is sniffed (and is text).
  ASSERT_TRUE(wick_doc_open(d.v, (folder + "/noext").c_str()));
  EXPECT_TRUE(d.v->numbered);
  d.settle();
  EXPECT_EQ(d.text(), "plain\n");
}

TEST(DocViewer, RefusesMissingFoldersFifosAndOverlongPaths) {
  test_temp_dir dir;
  viewer d;
  EXPECT_FALSE(wick_doc_open(d.v, dir.file("missing.txt").c_str()));
  EXPECT_FALSE(wick_doc_open(d.v, dir.path.c_str()));
  EXPECT_FALSE(wick_doc_open(d.v, ""));
  EXPECT_FALSE(wick_doc_open(d.v, nullptr));
  // A FIFO would block the reader forever.
  std::string fifo = dir.file("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(wick_doc_open(d.v, fifo.c_str()));
  // A path is refused, never cut, when it does not fit the path buffer.
  std::string deep = dir.path;
  while (deep.size() < 1100) deep += "/" + std::string(100, 'd');
  EXPECT_FALSE(wick_doc_open(d.v, (deep + "/x.txt").c_str()));
}

// A FIFO swapped in between the check and the reader's open is refused by the reader itself; were it
// opened blocking, the reader would never end and clearing the view (which joins it) would hang.
TEST(DocViewer, AFifoSwappedInAfterTheCheckNeverHangsTheView) {
  test_temp_dir dir;
  viewer d;
  std::string file = dir.file("swap.txt"), fifo = dir.file("swap.fifo");
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(test_write_file(file, "text\n"));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(wick_doc_open(d.v, file.c_str()));
    ASSERT_EQ(rename(fifo.c_str(), file.c_str()), 0);
    wick_doc_clear(d.v);
    ASSERT_EQ(unlink(file.c_str()), 0);
  }
}

TEST(DocViewer, EncodingsGiveTheSameText) {
  test_temp_dir dir;
  const std::string want = "caf\xC3\xA9 \xE2\x82\xAC\n    x\ny";
  struct file {
    const char *name;
    std::string bytes;
  } files[] = {
      {"utf8.txt", "caf\xC3\xA9 \xE2\x82\xAC\r\n\tx\r\ny"},
      {"bom.txt", "\xEF\xBB\xBF" "caf\xC3\xA9 \xE2\x82\xAC\n\tx\ny"},
      {"ansi.txt", "caf\xE9 \x80\r\n\tx\ny"},
      {"le.txt", std::string("\xFF\xFE" "c\0a\0f\0\xE9\0 \0\xAC\x20\r\0\n\0\t\0x\0\n\0y\0", 26)},
      {"be.txt", std::string("\xFE\xFF\0c\0a\0f\0\xE9\0 \x20\xAC\0\r\0\n\0\t\0x\0\n\0y", 26)},
  };
  viewer d;
  for (const file &f : files) {
    ASSERT_TRUE(test_write_file(dir.file(f.name), f.bytes));
    ASSERT_TRUE(wick_doc_open(d.v, dir.file(f.name).c_str())) << f.name;
    d.settle();
    EXPECT_FALSE(d.v->failed) << f.name;
    EXPECT_EQ(d.text(), want) << f.name;
  }
}

TEST(DocViewer, LineCounts) {
  viewer d;
  struct {
    const char *text;
    int lines;
  } cases[] = {{"", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\n\n", 2}, {"\n", 1}};
  for (auto &c : cases) {
    ASSERT_TRUE(wick_doc_set_text(d.v, "x.txt", c.text, static_cast<int64_t>(strlen(c.text))));
    wick_doc_poll(d.v);
    EXPECT_EQ(d.v->line_count, c.lines) << ::testing::PrintToString(c.text);
    EXPECT_EQ(d.v->line_starts[d.v->line_count], d.v->text_len);
  }
  EXPECT_EQ(d.text(), "\n");
  EXPECT_FALSE(wick_doc_set_text(d.v, "x.txt", nullptr, 3));
}

TEST(DocViewer, FilesAboveTheCapAreCutOnAWholeCharacter) {
  test_temp_dir dir;
  viewer d;
  // "a" then two-byte characters: the cap falls inside a character, which is dropped.
  std::string odd = "a";
  while (odd.size() < 3 * 1024 * 1024) odd += "\xC3\xA9";
  ASSERT_TRUE(test_write_file(dir.file("odd.txt"), odd));
  ASSERT_TRUE(wick_doc_open(d.v, dir.file("odd.txt").c_str()));
  d.settle();
  EXPECT_TRUE(d.v->truncated);
  EXPECT_EQ(d.v->text_len, WICK_DOC_SIZE_CAP - 1);
  // Two-byte characters from the start: the cap falls after a whole character, which is kept.
  std::string even;
  while (even.size() < 3 * 1024 * 1024) even += "\xC3\xA9";
  ASSERT_TRUE(test_write_file(dir.file("even.txt"), even));
  ASSERT_TRUE(wick_doc_open(d.v, dir.file("even.txt").c_str()));
  d.settle();
  EXPECT_TRUE(d.v->truncated);
  EXPECT_EQ(d.v->text_len, WICK_DOC_SIZE_CAP);
  // Exactly the cap is not truncated.
  ASSERT_TRUE(test_write_file(dir.file("exact.txt"), std::string(WICK_DOC_SIZE_CAP, 'x')));
  ASSERT_TRUE(wick_doc_open(d.v, dir.file("exact.txt").c_str()));
  d.settle();
  EXPECT_FALSE(d.v->truncated);
  EXPECT_EQ(d.v->text_len, WICK_DOC_SIZE_CAP);
  // UTF-16 cut between the halves of a surrogate pair drops the lone half.
  std::string u16("\xFF\xFEy\0", 4);
  while (u16.size() < 3 * 1024 * 1024) u16 += std::string("x\0\x3D\xD8\x00\xDE", 6);  // x, U+1F600
  ASSERT_TRUE(test_write_file(dir.file("u16.txt"), u16));
  ASSERT_TRUE(wick_doc_open(d.v, dir.file("u16.txt").c_str()));
  d.settle();
  EXPECT_TRUE(d.v->truncated);
  EXPECT_EQ(d.text().find("\xEF\xBF\xBD"), std::string::npos);  // no replacement character at the cut
  // From memory the same cap applies.
  ASSERT_TRUE(wick_doc_set_text(d.v, "big.txt", odd.data(), static_cast<int64_t>(odd.size())));
  wick_doc_poll(d.v);
  EXPECT_TRUE(d.v->truncated);
  EXPECT_EQ(d.v->text_len, WICK_DOC_SIZE_CAP - 1);
}

TEST(DocViewer, ReloadKeepsTheOldTextAndQueuesOneMore) {
  test_temp_dir dir;
  std::string path = dir.file("live.log");
  ASSERT_TRUE(test_write_file(path, "one\n"));
  viewer d;
  ASSERT_TRUE(wick_doc_open(d.v, path.c_str()));
  d.settle();
  wick_doc_set_scroll(d.v, 3);
  ASSERT_TRUE(test_write_file(path, "two\n"));
  ASSERT_TRUE(wick_doc_open(d.v, path.c_str()));
  EXPECT_TRUE(d.v->reloading);
  EXPECT_EQ(d.text(), "one\n");  // the old text stays while the reload runs
  EXPECT_EQ(d.v->saved_scroll, 3);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(wick_doc_open(d.v, path.c_str()));
  EXPECT_TRUE(d.v->reload_queued);
  // The reload lands; the one queued reload starts at once and nothing more after it.
  while (d.v->reloading && !d.v->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  wick_doc_poll(d.v);
  EXPECT_EQ(d.text(), "two\n");
  EXPECT_TRUE(d.v->restore_scroll);
  EXPECT_TRUE(d.v->reloading);
  EXPECT_FALSE(d.v->reload_queued);
  d.settle();
  EXPECT_FALSE(d.v->reloading);
  EXPECT_FALSE(d.v->reload_queued);
  EXPECT_EQ(d.v->saved_scroll, 3);
}

TEST(DocViewer, AReloadOfAnEmptiedFileShowsItEmpty) {
  test_temp_dir dir;
  std::string path = dir.file("gone.txt");
  ASSERT_TRUE(test_write_file(path, "content\n"));
  viewer d;
  ASSERT_TRUE(wick_doc_open(d.v, path.c_str()));
  d.settle();
  ASSERT_TRUE(test_write_file(path, ""));
  ASSERT_TRUE(wick_doc_open(d.v, path.c_str()));
  d.settle();
  EXPECT_EQ(d.text(), "");
  EXPECT_FALSE(d.v->failed);
}

TEST(DocViewer, ClearKeepsRawAndSetTextTakesAnyBytes) {
  viewer d;
  d.v->raw = 1;
  ASSERT_TRUE(wick_doc_set_text(d.v, nullptr, "", 0));
  wick_doc_poll(d.v);
  EXPECT_EQ(d.text(), "");
  EXPECT_EQ(d.v->line_count, 1);
  EXPECT_STREQ(d.v->path, "");
  ASSERT_TRUE(wick_doc_set_text(d.v, "bin.dat", "a\0b", 3));
  wick_doc_poll(d.v);
  EXPECT_EQ(d.v->text_len, 3);
  wick_doc_clear(d.v);
  EXPECT_EQ(d.v->text, nullptr);
  EXPECT_TRUE(d.v->raw);
  EXPECT_EQ(d.v->path[0], 0);
}

TEST(DocViewer, SetScrollNeverGoesNegative) {
  viewer d;
  wick_doc_set_scroll(d.v, -4);
  EXPECT_EQ(d.v->scroll, 0);
  EXPECT_EQ(d.v->scroll_target, 0);
  wick_doc_set_scroll(d.v, 7.5f);
  EXPECT_EQ(d.v->scroll_target, 7.5f);
}

}  // namespace
