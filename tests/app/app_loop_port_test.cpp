#include "app/app_loop.h"
#include "app/app_downloads.h"
#include "app/app_main.h"
#include "app/app_media.h"
#include "app/app_state.h"
#include "app/card.h"
#include "app/bar.h"
#include "app/history.h"
#include "app/host/webview.h"
#include "app/session.h"
#include "platform/plat_engine.h"
#include "kit/draw/wick_pacing.h"
#include "kit/draw/wick_window.h"
#include "kit/ui/wick_notice.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {
struct Profile {
  test_temp_dir dir;
  Profile() {
    setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
  }
};

// Runs the built program; returns its exit code (or 128 + signal).
int run_program(std::vector<std::string> args, double kill_after = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char *> argv;
    std::string exe = std::string(WICK_BIN_DIR) + "/wickpane";
    argv.push_back(exe.data());
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  if (kill_after >= 0) {
    usleep((useconds_t)(kill_after * 1e6));
    kill(pid, SIGTERM);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

TEST(AppProcess, BadInstanceExitsWith16) {
  Profile p;
  EXPECT_EQ(run_program({"--instance"}), 16);
  EXPECT_EQ(run_program({"--instance", "0123abcd-0000-4000-8000-0123456789a"}), 16);
}

TEST(AppProcess, StartsAndClosesCleanly) {
  Profile p;
  EXPECT_EQ(run_program({"about:blank"}, 2.0), 0);  // SDL turns SIGTERM into a quit event
  std::string layout = test_read_file(p.dir.path + "/config/Quillmar/wickpane.ini");
  EXPECT_NE(layout.find("url=about:blank\r\n"), std::string::npos) << layout;
}

TEST(AppLoop, CtrlWEndsTheLoopAndShutsDown) {
  Profile p;
  // The engine broker is the program itself, not this test binary.
  plat_engine_config cfg;
  cfg.broker_exe = std::string(WICK_BIN_DIR) + "/wickpane";
  webview_set_engine_config(&cfg);
  char *argv[] = {const_cast<char *>("wickpane"), const_cast<char *>("about:blank")};
  ASSERT_EQ(app_start(2, argv), -1);
  for (int i = 0; i < 3; ++i) app_turn();
  EXPECT_TRUE(app_running);
  EXPECT_GT(g_loop.now, 100.0);

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(g_app.window->sdl_window);
  e.key.keysym.sym = SDLK_w;
  e.key.keysym.scancode = SDL_SCANCODE_W;
  e.key.keysym.mod = KMOD_LCTRL;
  e.key.repeat = 1;  // a held key repeats nothing
  SDL_PushEvent(&e);
  app_turn();
  EXPECT_TRUE(app_running);
  e.key.repeat = 0;
  SDL_PushEvent(&e);
  app_turn();
  EXPECT_FALSE(app_running);
  EXPECT_EQ(app_shutdown(), 0);
  EXPECT_NE(test_read_file(p.dir.path + "/config/Quillmar/wickpane.ini").find("url=about:blank"), std::string::npos);
}

namespace {
// Turns the loop until cond holds or seconds pass.
template <class F> bool turn_until(F cond, double seconds) {
  uint32_t until = SDL_GetTicks() + (uint32_t)(seconds * 1000);
  while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
    app_turn();
    if (cond()) return true;
  }
  return cond();
}

SDL_Event motion_over_window(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(g_app.window->sdl_window);
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

double g_frozen_time;
}  // namespace

// A page that does not change costs no frames; input brings them back, but never faster than the
// display takes them, even when the wait between frames ends early on every turn.
TEST(AppLoop, StillPageDrawsNothingAndInputDrawsAtTheDisplayRate) {
  Profile p;
  plat_engine_config cfg;
  cfg.broker_exe = std::string(WICK_BIN_DIR) + "/wickpane";
  webview_set_engine_config(&cfg);
  char *argv[] = {const_cast<char *>("wickpane"),
                  const_cast<char *>("data:text/html,<title>still</title><p>Nothing moves here.</p>")};
  ASSERT_EQ(app_start(2, argv), -1);
  ASSERT_TRUE(turn_until([] {
    const webview_state *s = webview_get_state();
    return s->ready && !s->loading && webview_frames_seen() > 0 && std::strcmp(s->title, "still") == 0;
  }, 30));
  // A first start opens the bar: it goes, and the first frames and the short while after the
  // last event are let go.
  bar_unfocus_to_page(true);
  g_card.mode = CARD_NONE;  // and so does its greeting card, whose mascot moves while it shows
  SDL_WarpMouseInWindow(g_app.window->sdl_window, 300, 300);  // away from the reveal strip
  turn_until([] { return false; }, 1.5);
  uint64_t before = g_loop.frames_drawn;
  turn_until([] { return false; }, 1.0);
  EXPECT_LE(g_loop.frames_drawn - before, 1u) << "a still page kept drawing; bar shown " << g_bar.shown;

  SDL_Event m = motion_over_window(300, 300);
  SDL_PushEvent(&m);
  before = g_loop.frames_drawn;
  EXPECT_TRUE(turn_until([&] { return g_loop.frames_drawn > before; }, 2)) << "input drew no frame";

  // A frozen clock whose wait always ends at once: one frame, then none until the due time comes.
  wick_clock frozen{};
  g_frozen_time = wick_seconds() + 10;
  frozen.now = [](void *) { return g_frozen_time; };
  frozen.wait = [](void *, double) {};
  wick_clock_set(&frozen);
  for (int i = 0; i < 3; ++i) {
    SDL_PushEvent(&m);
    app_turn();  // the first frame under the new clock, then the next one is due
  }
  before = g_loop.frames_drawn;
  for (int i = 0; i < 20; ++i) {
    m.motion.x = 300 + i;
    SDL_PushEvent(&m);
    app_turn();
  }
  EXPECT_EQ(g_loop.frames_drawn, before) << "frames drawn before the display was due";
  g_frozen_time += 0.05;
  SDL_PushEvent(&m);
  app_turn();
  EXPECT_EQ(g_loop.frames_drawn, before + 1);
  wick_clock_set(nullptr);

  app_running = false;
  EXPECT_EQ(app_shutdown(), 0);
}

// What the window keeps of its pages (history file, session file, Downloads) when a person opens an
// untitled page, stops a slow one and downloads a file: only the pages shown, with their own titles.
TEST(AppLoop, HistoryAndSessionKeepOnlyThePagesShown) {
  Profile p;
  std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", p.dir.path.c_str(), 1);  // no user-dirs.dirs: downloads go to ~/Downloads
  test_http_server http;
  http.route_html("/a", "<!doctype html><title>Page A</title>a");
  http.route_html("/b", "<!doctype html><p>no title</p>");
  http.route("/slow", test_http_response{200, "text/html", "", {}, true});
  http.route("/file", test_http_response{200, "application/octet-stream", "data", {"Content-Disposition: attachment; filename=\"f.txt\""}});
  plat_engine_config cfg;
  cfg.broker_exe = std::string(WICK_BIN_DIR) + "/wickpane";
  webview_set_engine_config(&cfg);
  std::string hist = p.dir.path + "/config/Quillmar/wickpane-history.jsonl";
  // An earlier start in this process keeps its own files otherwise.
  history_set_path(hist);
  g_session.layout_path[0] = 0;
  std::string first = http.url("/a");
  char *argv[] = {const_cast<char *>("wickpane"), first.data()};
  ASSERT_EQ(app_start(2, argv), -1);
  auto turn_until = [](const std::function<bool()> &cond) {
    for (int i = 0; i < 6000 && app_running; ++i) {
      app_turn();
      if (cond()) return true;
      SDL_Delay(10);
    }
    return false;
  };
  auto recorded = [&](const std::string &line) { return test_read_file(hist).find(line) != std::string::npos; };
  ASSERT_TRUE(turn_until([&] { return recorded("\"url\":\"" + http.url("/a") + "\",\"title\":\"Page A\""); }))
      << test_read_file(hist);
  EXPECT_FALSE(webview_get_state()->can_go_back);
  // Pages hand their media over exactly when the media window takes it.
  EXPECT_EQ(webview_media_hand_over(), app_media_window_takes_media());

  webview_navigate(http.url("/b").c_str());
  ASSERT_TRUE(turn_until([&] { return recorded("\"url\":\"" + http.url("/b") + "\""); }));
  EXPECT_TRUE(recorded("\"url\":\"" + http.url("/b") + "\",\"title\":\"\"")) << test_read_file(hist);

  webview_navigate(http.url("/slow").c_str());
  ASSERT_TRUE(turn_until([&] { return webview_get_state()->loading && http.hits("/slow") > 0; }));
  webview_stop();
  ASSERT_TRUE(turn_until([] { return !webview_get_state()->loading; }));
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/b"));

  uint32_t serial = webview_last_download()->serial;
  webview_navigate(http.url("/file").c_str());
  ASSERT_TRUE(turn_until([&] {
    return webview_last_download()->serial != serial && webview_last_download()->status == WEBVIEW_DOWNLOAD_DONE;
  }));
  EXPECT_EQ(test_read_file(p.dir.path + "/Downloads/f.txt"), "data");
  // The banner says where it went.
  ASSERT_TRUE(turn_until([] { return app_downloads_banner()->vis > 0.5f; }));
  EXPECT_STREQ(app_downloads_banner()->title, "SAVED IN DOWNLOADS");
  EXPECT_STREQ(app_downloads_banner()->subtitle, "F.TXT");
  ASSERT_TRUE(turn_until([] { return !webview_get_state()->loading; }));
  for (int i = 0; i < 150; ++i) app_turn();  // past the recorder's second
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/b"));

  app_running = false;
  EXPECT_EQ(app_shutdown(), 0);
  std::string history = test_read_file(hist);
  EXPECT_EQ(history.find("/slow"), std::string::npos) << history;
  EXPECT_EQ(history.find("/file"), std::string::npos) << history;
  std::string layout = test_read_file(p.dir.path + "/config/Quillmar/wickpane.ini");
  EXPECT_NE(layout.find("url=" + http.url("/b") + "\r\n"), std::string::npos) << layout;
  setenv("HOME", old_home.c_str(), 1);
}
