// The main loop's part of the page host, for tests that drive it without a window.
#pragma once
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <SDL.h>

#include "app/host/webview.h"
#include "platform/plat_engine.h"
#include "test_http_server.h"
#include "test_support.h"

// Runs engine events and the host's turn until cond holds (false after a generous limit).
inline bool test_webview_pump_until(const std::function<bool()> &cond, double limit = 60) {
  uint32_t until = SDL_GetTicks() + (uint32_t)(limit * 1000);
  while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, 50)) {
      do webview_handle_event(&ev);
      while (SDL_PollEvent(&ev));
    }
    webview_tick();
    if (cond()) return true;
  }
  return false;
}

// A mouse button event at a point of the main window.
inline SDL_Event test_webview_button(uint32_t type, int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
  SDL_Event ev{};
  ev.type = type;
  ev.button.button = button;
  ev.button.clicks = 1;
  ev.button.x = x;
  ev.button.y = y;
  return ev;
}

// A press and release there, offered to the page.
inline void test_webview_click(int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
  SDL_Event down = test_webview_button(SDL_MOUSEBUTTONDOWN, x, y, button);
  SDL_Event up = test_webview_button(SDL_MOUSEBUTTONUP, x, y, button);
  webview_page_input(&down);
  webview_page_input(&up);
}

// Pumps until the page host pushes an event of this kind (others are dropped); false after the limit.
inline bool test_webview_wait_event(int kind, webview_event *out = nullptr, double limit = 30) {
  return test_webview_pump_until([&] {
    webview_event ev;
    while (webview_pop_event(&ev)) {
      if (ev.kind != kind) continue;
      if (out) *out = ev;
      return true;
    }
    return false;
  }, limit);
}

// The page host is process-wide: every test starts and shuts down its own.
// The page host's answer to request `id`, pumping until it comes ("<no answer>" when it never does).
inline std::string test_webview_result(int id) {
  std::string out;
  bool got = test_webview_pump_until([&] {
    int rid;
    char *text;
    while (webview_pop_result(&rid, &text)) {
      bool mine = rid == id;
      if (mine) out = text;
      free(text);
      if (mine) return true;
    }
    return false;
  });
  return got ? out : std::string("<no answer>");
}

struct webview_host_fixture : ::testing::Test {
  test_temp_dir dir;
  test_http_server http;

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    drain_results();
    webview_event ev;
    while (webview_pop_event(&ev)) {
    }
  }
  void TearDown() override {
    webview_shutdown();
    drain_results();
    SDL_Quit();
  }

  static void drain_results() {
    int id;
    char *text;
    while (webview_pop_result(&id, &text)) free(text);
  }

  plat_engine_config config() {
    plat_engine_config cfg;
    cfg.use_broker = false;
    cfg.download_dir = dir.file("downloads");
    cfg.extra_args = {"--mute-audio", "--host-resolver-rules=MAP *.test 127.0.0.1, MAP nosuch.invalid ~NOTFOUND"};
    return cfg;
  }

  static bool pump_until(const std::function<bool()> &cond, double limit = 60) {
    return test_webview_pump_until(cond, limit);
  }

  void start(const char *first = nullptr) {
    plat_engine_config cfg = config();
    webview_set_engine_config(&cfg);
    webview_set_bounds(0, 0, 400, 300);
    ASSERT_TRUE(webview_start(nullptr, dir.file("profile").c_str(), first, true, true, false));
    ASSERT_TRUE(pump_until([] { return webview_get_state()->ready || webview_get_state()->failed; }));
    ASSERT_TRUE(webview_get_state()->ready) << webview_get_state()->message;
    // The first address (about:blank unless given) finishes before the test navigates.
    ASSERT_TRUE(pump_until([] { return webview_completed_navigations() > 0 && !webview_get_state()->loading; }));
  }

  std::string result_of(int id) { return test_webview_result(id); }

  std::string eval(const char *script) {
    static int next = 100;
    int id = next++;
    webview_execute_script(id, script);
    return result_of(id);
  }
};

// Navigates and waits until that navigation has completed (the address is the one asked for).
#define WEBVIEW_LOAD(u)                                                                                    \
  do {                                                                                             \
    std::string url_ = (u);                                                                        \
    int before_ = webview_completed_navigations();                                                 \
    webview_navigate(url_.c_str());                                                                \
    ASSERT_TRUE(pump_until([&] {                                                                   \
      return webview_completed_navigations() > before_ && !webview_get_state()->loading &&         \
             url_ == webview_get_state()->url;                                                     \
    })) << url_ << " now " << webview_get_state()->url;                                            \
  } while (0)
