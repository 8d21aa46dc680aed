// F12 opens a second window on the engine's DevTools front end, connected to this window's page
// through the bridge: the front end attaches and reads the page's document.
#include "app/app_devtools.h"
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/host/webview.h"
#include "app/host/webview_devtools.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_engine.h"
#include "platform/plat_tcp.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(AppDevtools, F12OpensAWindowWhoseFrontEndReadsThePage) {
  test_temp_dir dir;
  test_use_profile(dir);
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

  // The bridge itself: only the secret path, without a web page's origin, from this user.
  std::string front = webview_devtools_url();
  size_t at = front.find("ws=127.0.0.1:");
  ASSERT_NE(at, std::string::npos);
  int port = std::atoi(front.c_str() + at + 13);
  std::string path = front.substr(front.find('/', at));
  auto knock = [&](const std::string &p, const std::string &extra) {
    int s = plat_tcp_connect("127.0.0.1", port);
    std::string req = "GET " + p + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + extra +
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    send(s, req.data(), req.size(), MSG_NOSIGNAL);
    std::string got;
    for (int i = 0; i < 2000 && got.find("\r\n\r\n") == std::string::npos; i++) {
      app_turn();
      char b[4096];
      long n = plat_tcp_recv(s, b, sizeof b);
      if (n == 0 || n == PLAT_TCP_ERROR) break;
      if (n > 0) got.append(b, (size_t)n);
    }
    plat_tcp_close(s);
    return got;
  };
  int refused = webview_devtools_refused();
  EXPECT_EQ(knock("/devtools/0123456789abcdef0123456789abcdef", ""), "");
  EXPECT_EQ(knock(path, "Origin: http://127.0.0.1:" + std::to_string(http.port) + "\r\n"), "");
  EXPECT_EQ(webview_devtools_refused(), refused + 2);
  std::string ok = knock(path, "Origin: devtools://devtools\r\n");
  EXPECT_EQ(ok.rfind("HTTP/1.1 101 ", 0), 0u) << ok;
  EXPECT_NE(ok.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << ok;
  if (geteuid() == 0) {  // another user, even on the right path, is refused at once
    int child = test_fork_as_nobody();
    if (child == 0) {
      int s = plat_tcp_connect("127.0.0.1", port);
      std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: x\r\n\r\n";
      send(s, req.data(), req.size(), MSG_NOSIGNAL);
      char b[64];
      _exit(recv(s, b, sizeof b, 0) <= 0 ? 0 : 1);  // closed (or reset) without an answer
    }
    int status = -1;
    for (int i = 0; i < 5000 && waitpid(child, &status, WNOHANG) == 0; i++) {
      app_turn();
      usleep(1000);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(webview_devtools_refused(), refused + 3);
  }
  kill(pid, SIGTERM);  // the DevTools window closes as a person closes it
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(app_shutdown(), 0);
  // Neither window kept the front end's address with its secret.
  std::string token = path.substr(path.rfind('/') + 1);
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(test_run_command("grep -rl " + token + " " + dir.path + "/config"), "");
}

}  // namespace
