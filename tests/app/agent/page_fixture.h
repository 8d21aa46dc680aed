// A real page for the page-action tests: headless Chromium through the page host, pages served on
// 127.0.0.1 by the test, and the main loop's turn (engine events, page actions, MCP server).
#pragma once
#include "app/agent/agent.h"
#include "app/agent/mcp.h"
#include "app/host/webview.h"
#include "platform/plat_clock.h"
#include "platform/plat_engine.h"
#include "platform/plat_tcp.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>

struct page_fixture : ::testing::Test {
  test_temp_dir dir;
  test_http_server http;
  mcp_server *mcp = nullptr;  // polled in each turn when set

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    agent_reset();
    agent_use_webview();
    agent_set_page_size(800, 600);
    agent_set_dir(dir.file("agent"));
  }
  void TearDown() override {
    agent_reset();
    webview_shutdown();
    int id;
    char *text;
    while (webview_pop_result(&id, &text)) free(text);
    agent_set_host(nullptr);
    SDL_Quit();
  }

  // One turn of the main loop's part in this: engine events, page answers, the MCP server.
  void turn(int wait_ms = 5) {
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, wait_ms)) {
      do webview_handle_event(&ev);
      while (SDL_PollEvent(&ev));
    }
    webview_tick();
    agent_deliver_results(plat_seconds());
    if (mcp) mcp_poll(mcp, plat_seconds());
  }

  bool pump_until(const std::function<bool()> &cond, double limit = 60) {
    double until = plat_seconds() + limit;
    while (plat_seconds() < until) {
      turn();
      if (cond()) return true;
    }
    return false;
  }

  void start() {
    plat_engine_config cfg;
    cfg.use_broker = false;
    cfg.download_dir = dir.file("downloads");
    cfg.extra_args = {"--mute-audio"};
    webview_set_engine_config(&cfg);
    webview_set_bounds(0, 0, 800, 600);
    ASSERT_TRUE(webview_start(nullptr, dir.file("profile").c_str(), nullptr, true, true, false));
    ASSERT_TRUE(pump_until([] { return webview_get_state()->ready || webview_get_state()->failed; }));
    ASSERT_TRUE(webview_get_state()->ready) << webview_get_state()->message;
    // The first address (about:blank) finishes before a test navigates.
    ASSERT_TRUE(pump_until([] { return webview_completed_navigations() > 0 && !webview_get_state()->loading; }));
  }

  void load(const std::string &url) {
    webview_navigate(url.c_str());
    ASSERT_TRUE(pump_until([&] {
      const webview_state *s = webview_get_state();
      return !s->loading && url == s->url && agent_ready_helper();
    })) << url << " now " << webview_get_state()->url << (webview_get_state()->failed ? " failed: " : "")
        << webview_get_state()->message;
  }

  // The page helper is in place once the document runs scripts.
  bool agent_ready_helper() {
    static int next = 900000;
    int id = next++;
    webview_execute_script(id, "typeof window.__wickAgent");
    std::string out;
    double until = plat_seconds() + 5;
    while (plat_seconds() < until) {
      SDL_Event ev;
      if (SDL_WaitEventTimeout(&ev, 5)) {
        do webview_handle_event(&ev);
        while (SDL_PollEvent(&ev));
      }
      webview_tick();
      int rid;
      char *text;
      while (webview_pop_result(&rid, &text)) {
        if (rid == id) out = text;
        free(text);
      }
      if (!out.empty()) {
        return out == "\"object\"";
      }
    }
    return false;
  }
};
