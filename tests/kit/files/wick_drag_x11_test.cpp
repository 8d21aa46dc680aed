// Dragging files out to another program over XDND: a GTK window is the drop target, the pointer
// and keys come from xdotool (XTEST), as a person's would.
#include "kit/files/wick_drag.h"
#include "platform/plat_dragout.h"
#include "test_drop_target.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Error output is folded into the returned text, so a failing xdotool call does not print into the
// test log by itself.
std::string xdo(const std::string &args) { return test_run_command("xdotool " + args + " 2>&1"); }

// Waits at most 1000 x 10 ms, about ten seconds. -2 means the drag is still running, which keeps a
// hang apart from 0 (cancelled or refused) and 1 (dropped).
int wait_result() {
  for (int i = 0; i < 1000 && wick_drag_busy(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return wick_drag_busy() ? -2 : wick_drag_result();
}

// Moves in ten steps with pauses, so that the drag sees a path and not one jump. Multiplying
// before dividing makes the last step land exactly on the end: 100 to 700 gives 160, 220, ... 700.
void glide(int x0, int y0, int x1, int y1) {
  for (int i = 1; i <= 10; i++) {
    xdo("mousemove " + std::to_string(x0 + (x1 - x0) * i / 10) + " " + std::to_string(y0 + (y1 - y0) * i / 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

TEST(DragOut, UriListEncodesEveryByteThatNeedsIt) {
  // Each absolute path becomes one line ending in CR LF. The relative one is left out, since a
  // file URI needs a full path.
  EXPECT_EQ(plat_dragout_uri_list({"/a b/100%.wav", "/t\xc3\xa9st/x#y?.flac", "relative.wav"}),
            "file:///a%20b/100%25.wav\r\nfile:///t%C3%A9st/x%23y%3F.flac\r\n");
  EXPECT_EQ(plat_dragout_uri_list({"relative"}), "");
}

TEST(DragOut, LoopsFolder) {
  test_temp_dir home;
  std::string old = getenv("HOME") ? getenv("HOME") : "";
  // The variables must be changed before the call, because the folder is really created, and it
  // has to land in the temporary home.
  setenv("HOME", home.path.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
  char out[4200];
  ASSERT_TRUE(wick_loops_folder(out, sizeof out));
  EXPECT_EQ(std::string(out), home.path + "/Music/Quillmar/Loops");
  struct stat st{};
  EXPECT_EQ(stat(out, &st), 0);
  EXPECT_TRUE(wick_loops_folder(out, sizeof out));  // already there
  char small[8];
  // "/Music/Quillmar/Loops" alone is 21 characters, so eight bytes can never hold the path.
  EXPECT_FALSE(wick_loops_folder(small, sizeof small));
  EXPECT_FALSE(wick_loops_folder(nullptr, 10));
  setenv("HOME", old.c_str(), 1);
}

TEST(DragOut, DropsOnAnotherProgramCancelsWithEscAndIsRefused) {
  if (!test_drop_target_available()) GTEST_SKIP() << "needs an X display, xdotool and python3-gi with GTK 3";
  test_temp_dir dir;
  std::string a = dir.file("take one.wav"), b = dir.file("b%.flac");
  test_write_file(a, "x");
  test_write_file(b, "y");
  const char *paths[] = {a.c_str(), b.c_str()};
  // The temporary directory is inserted as it is, so this expectation holds only while its path
  // has no byte that needs encoding. The lines keep the order of the paths array.
  std::string want = "file://" + dir.path + "/take%20one.wav\r\nfile://" + dir.path + "/b%25.flac\r\n";

  // Cancelling and being refused both end in 0, so the result alone does not tell them apart.
  struct { bool refuse; bool escape; int result; bool received; } cases[] = {
      {false, false, 1, true},   // released over the target: dropped and taken
      {false, true, 0, false},   // Esc over the target: cancelled
      {true, false, 0, false},   // the target takes no files: refused
  };
  for (auto &c : cases) {
    std::string got = dir.file("got.txt");
    // Removes what the previous case received, which would otherwise pass for this one's drop.
    unlink(got.c_str());
    test_drop_target target(got, 600, 400, c.refuse);
    ASSERT_TRUE(target.ready());
    xdo("mousemove 100 100");
    xdo("mousedown 1");
    uint8_t pixels[16 * 16 * 4];
    for (size_t i = 0; i < sizeof pixels; i++) pixels[i] = (uint8_t)(i % 4 == 3 ? 200 : 90);
    wick_drag_image image{pixels, 16, 16, 8, 8};
    ASSERT_EQ(wick_drag_start(nullptr, paths, 2, &image), 0);
    // The refused second start must also leave the first drag running, which the busy check
    // confirms.
    EXPECT_EQ(wick_drag_start(nullptr, paths, 2, nullptr), -1);  // one drag at a time
    EXPECT_TRUE(wick_drag_busy());
    glide(100, 100, 700, 500);
    // In XDND the target answers position messages with its acceptance. The pause gives that
    // answer time to arrive before the button is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (c.escape) {
      xdo("keydown Escape");
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      // The result is read while the button is still down, so it is the key that ended the drag
      // and not the release. The key and button are let go afterwards to leave the input clean for
      // the next case.
      EXPECT_EQ(wait_result(), 0);
      xdo("keyup Escape");
    }
    xdo("mouseup 1");
    int r = c.escape ? 0 : wait_result();
    EXPECT_EQ(r, c.result) << "refuse " << c.refuse << " escape " << c.escape;
    // The target writes its file in its own time, possibly after the source has its result, so a
    // received drop gets up to 100 x 20 ms to show up.
    for (int i = 0; i < 100 && c.received && test_read_file(got).empty(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (c.received) EXPECT_EQ(test_read_file(got), want);
    else EXPECT_EQ(test_read_file(got), "");
  }
  EXPECT_EQ(wick_drag_start(nullptr, paths, 0, nullptr), -1);
}

}  // namespace
