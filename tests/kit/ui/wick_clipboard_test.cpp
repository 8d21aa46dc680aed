// Clipboard retries against a clipboard of the test's own (a fake clock), and SDL's in-process
// clipboard of the offscreen driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/ui/wick_clipboard.h"
#include "kit/ui/wick_clipboard_internal.h"

namespace {

// The clock moves only when a delay is asked for, so timeouts run instantly and can be checked to
// the millisecond. outstanding counts strings handed out and not yet released, and stored starts
// as "unset" so that storing an empty string can be told from storing nothing.
struct fake_clipboard {
  uint32_t now = 1000;
  std::vector<uint32_t> delays;
  int refusals = 0;  // sets that fail before one succeeds; -1: always
  bool offers_text = true;
  std::string text;
  std::string stored = "unset";
  int gets = 0, outstanding = 0;
};

// The lambdas capture nothing, so they convert to plain function pointers; the fake reaches them
// through the user pointer. get_text hands out a strdup copy, which release_text must free.
wick_clipboard_ops fake_ops(fake_clipboard *f) {
  wick_clipboard_ops ops{};
  ops.user = f;
  ops.has_text = [](void *u) { return ((fake_clipboard *)u)->offers_text; };
  ops.get_text = [](void *u) -> char * {
    auto *f = (fake_clipboard *)u;
    f->gets++;
    f->outstanding++;
    return strdup(f->text.c_str());
  };
  ops.release_text = [](char *t, void *u) {
    ((fake_clipboard *)u)->outstanding--;
    free(t);
  };
  ops.set_text = [](const char *t, void *u) {
    auto *f = (fake_clipboard *)u;
    if (f->refusals != 0) {
      // A count of -1 is never lowered, so it refuses for good.
      if (f->refusals > 0) f->refusals--;
      return false;
    }
    f->stored = t;
    return true;
  };
  ops.ticks = [](void *u) { return ((fake_clipboard *)u)->now; };
  ops.delay = [](uint32_t ms, void *u) {
    auto *f = (fake_clipboard *)u;
    f->delays.push_back(ms);
    f->now += ms;
  };
  return ops;
}

struct WickClipboard : testing::Test {
  fake_clipboard f;
  void SetUp() override {
    wick_clipboard_ops ops = fake_ops(&f);
    wick_clipboard_set_ops(&ops);
  }
  // The operations point at f, which dies with the fixture, so they must be replaced before the
  // next test.
  void TearDown() override { wick_clipboard_set_ops(nullptr); }
};

}  // namespace

// Six refusals mean seven tries with six pauses between them, 4 x 2 + 2 x 10 = 28 ms in all.
TEST_F(WickClipboard, SetRetriesTwiceFourTimesThenEveryTenMilliseconds) {
  f.refusals = 6;
  EXPECT_TRUE(wick_clipboard_set("hello"));
  EXPECT_EQ(f.stored, "hello");
  EXPECT_EQ(f.delays, (std::vector<uint32_t>{2, 2, 2, 2, 10, 10}));
}

TEST_F(WickClipboard, SetGivesUpAfterAbout150Milliseconds) {
  f.refusals = -1;
  EXPECT_FALSE(wick_clipboard_set("held elsewhere"));
  EXPECT_EQ(f.stored, "unset");
  // 4 x 2 ms, then 10 ms pauses until more than 149 ms have passed.
  EXPECT_GT(f.now - 1000, 149u);
  // The short pauses take 8 ms; fourteen long ones reach only 148, so a fifteenth brings it to
  // 158.
  EXPECT_LE(f.now - 1000, 160u);
  EXPECT_EQ(f.delays.front(), 2u);
  EXPECT_EQ(f.delays.back(), 10u);
}

TEST_F(WickClipboard, NullSetsAnEmptyString) {
  EXPECT_TRUE(wick_clipboard_set(nullptr));
  EXPECT_EQ(f.stored, "");
}

// The result is the caller's own copy, released with free, while the clipboard's string has
// already gone back through release_text. Multi-byte UTF-8 must come through unchanged, and a
// first success must not pause.
TEST_F(WickClipboard, GetCopiesTheTextAndReleasesSdlsString) {
  f.text = "copied \xE2\x86\x90";
  char *got = wick_clipboard_get();
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "copied \xE2\x86\x90");
  free(got);
  EXPECT_EQ(f.outstanding, 0);
  EXPECT_TRUE(f.delays.empty());
}

// The format is asked for first, so a clipboard without text costs neither a read nor a wait.
TEST_F(WickClipboard, NoTextFormatReturnsNullAtOnce) {
  f.offers_text = false;
  EXPECT_EQ(wick_clipboard_get(), nullptr);
  EXPECT_EQ(f.gets, 0);
  EXPECT_TRUE(f.delays.empty());
}

// Empty text counts as not ready yet: 30 pauses adding up to 150 ms are 5 ms each. The empty
// string from each try must be released too, or outstanding would end above 0.
TEST_F(WickClipboard, EmptyTextIsRetriedFor150MillisecondsThenNull) {
  f.text = "";
  EXPECT_EQ(wick_clipboard_get(), nullptr);
  EXPECT_EQ(f.now - 1000, 150u);
  EXPECT_EQ(f.delays.size(), 30u);
  EXPECT_EQ(f.outstanding, 0);
}

// Runs without the fixture, so the calls go to SDL itself, whose clipboard needs the video
// subsystem started first.
TEST(WickClipboardSdl, OffscreenDriverKeepsTextInProcess) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  EXPECT_TRUE(wick_clipboard_set("in process"));
  char *got = wick_clipboard_get();
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "in process");
  free(got);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
