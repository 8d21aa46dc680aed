/*
 * Drives the whole browser inside the test process: it starts the app, queues synthetic SDL input
 * and runs main loop turns until a condition holds. The input helpers only push events, so nothing
 * reacts until test_app_turn_until runs. A test_app_profile must exist before test_app_start for
 * the app to see its directories.
 */
#include "test_app.h"

#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/host/webview.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_clock.h"
#include "platform/plat_engine.h"

#include <cstdio>
#include <cstdlib>

test_app_profile::test_app_profile() {
  setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
}

// The URL is copied because argv needs writable characters. Here -1 from app_start counts as a
// successful start.
bool test_app_start(const std::string &url) {
  plat_engine_config cfg;
  cfg.broker_exe = std::string(WICK_BIN_DIR) + "/wickpane";
  webview_set_engine_config(&cfg);
  std::string u = url;
  char *argv[] = {const_cast<char *>("wickpane"), u.data()};
  return app_start(2, argv) == -1;
}

// The condition is tested after a turn, so one that already holds still costs a turn, and zero
// seconds returns false without running any.
bool test_app_turn_until(const std::function<bool()> &done, double seconds) {
  double end = plat_seconds() + seconds;
  while (plat_seconds() < end) {
    app_turn();
    if (done()) return true;
  }
  return false;
}

static Uint32 window_id() { return g_app.window ? SDL_GetWindowID(g_app.window->sdl_window) : 0; }

void test_app_key(SDL_Keycode sym, Uint16 mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window_id();
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
}

void test_app_text(const std::string &text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window_id();
  // Text longer than the event's fixed array is cut to fit, with its terminator.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
  SDL_PushEvent(&e);
}

void test_app_click(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window_id();
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
  // SDL_Event is a union, so the motion fields are wiped before the button fields are filled in.
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = window_id();
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

std::string test_app_title(void) { return webview_get_state()->title; }
