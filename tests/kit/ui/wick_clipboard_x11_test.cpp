// The clipboard against a real X server (Xvfb) with xclip as the other program.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/ui/wick_clipboard.h"
#include "x_clipboard_lock.h"

#include "test_support.h"

namespace {

std::string run(const std::string &cmd) { return test_run_command(cmd); }

struct WickClipboardX11 : testing::Test {
  x_clipboard_lock lock;  // first member: held until the fixture is gone
  SDL_Window *window = nullptr;
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (run("command -v xclip").empty()) GTEST_SKIP() << "xclip is not installed";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("clipboard", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (window) {
      wick_clipboard_set("");  // takes the selection back, so a serving xclip ends
      SDL_DestroyWindow(window);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  // xclip forks and serves the selection until another program takes it.
  void xclip_in(const std::string &args, const std::string &data) {
    std::string cmd = "xclip -selection clipboard " + args;
    FILE *p = popen(cmd.c_str(), "w");
    ASSERT_NE(p, nullptr);
    fwrite(data.data(), 1, data.size(), p);
    pclose(p);
  }
};

}  // namespace

TEST_F(WickClipboardX11, SetTextReachesAnotherProgram) {
  ASSERT_TRUE(wick_clipboard_set("from the kit \xE2\x86\x90"));
  // SDL answers the selection request from its event pump; xclip asks from another process.
  std::string got;
  for (int i = 0; i < 100 && got.empty(); i++) {
    FILE *p = popen("timeout 2 xclip -selection clipboard -o", "r");
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 200; k++) SDL_PumpEvents(), SDL_Delay(1);
    char buf[256] = {0};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    got.assign(buf, n);
  }
  EXPECT_EQ(got, "from the kit \xE2\x86\x90");
}

TEST_F(WickClipboardX11, GetReadsTextOfAnotherProgram) {
  xclip_in("", "pasted \xE6\xBC\xA2");
  ASSERT_TRUE(x_clipboard_wait_for("pasted \xE6\xBC\xA2"));
  char *got = wick_clipboard_get();
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "pasted \xE6\xBC\xA2");
  free(got);
}

TEST_F(WickClipboardX11, AnImageWithoutTextGivesNull) {
  xclip_in("-t image/png", std::string("\x89PNG\r\n\x1a\n", 8));
  ASSERT_TRUE(x_clipboard_wait_for("image/png", "TARGETS"));
  EXPECT_EQ(wick_clipboard_get(), nullptr);
}
