// F12 opens a second window on the engine's DevTools front end, connected to this window's page
// through the bridge: the front end attaches and reads the page's document.
#include "app/app_devtools.h"
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/host/webview.h"
#include "app/host/webview_devtools.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_engine.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(AppDevtools, F12OpensAWindowWhoseFrontEndReadsThePage) {
  test_temp_dir dir;
  setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
  test_http_server http;
  ASSERT_GT(http.port, 0);
  http.route_html("/", "<!doctype html><title>Inspect me</title><h1 id=wick-marker>Hello</h1>");
  std::string exe = std::string(WICK_BIN_DIR) + "/wickpane";
  plat_engine_config cfg;
  cfg.broker_exe = exe;
  webview_set_engine_config(&cfg);
  app_devtools_set_exe(exe.c_str());
  std::string url = http.url("/");
  char *argv[] = {const_cast<char *>("wickpane"), url.data()};
  ASSERT_EQ(app_start(2, argv), -1);
  for (int i = 0; i < 3000 && !(webview_get_state()->ready && !webview_get_state()->loading); i++) {
    app_turn();
    usleep(2000);
  }
  ASSERT_TRUE(webview_get_state()->ready);

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(g_app.window->sdl_window);
  e.key.keysym.sym = SDLK_F12;
  e.key.keysym.scancode = SDL_SCANCODE_F12;
  SDL_PushEvent(&e);
  app_turn();
  int pid = app_devtools_last_pid();
  ASSERT_GT(pid, 0);
  // The other window starts, loads the front end, which connects and asks for the document.
  for (int i = 0; i < 10000 && !webview_devtools_saw("DOM.getDocument"); i++) {
    app_turn();
    usleep(2000);
  }
  EXPECT_EQ(webview_devtools_connected(), 1);
  EXPECT_TRUE(webview_devtools_saw("DOM.getDocument"));
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(app_shutdown(), 0);
}

}  // namespace
