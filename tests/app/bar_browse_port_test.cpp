// The browser end to end with the real engine: the location bar opened with Ctrl+L, an address
// typed and committed, the page loaded, recorded in the history a second later and kept with Ctrl+D.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_state.h"
#include "app/bar.h"
#include "app/bookmarks.h"
#include "app/history.h"
#include "app/host/webview.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_clock.h"
#include "platform/plat_engine.h"
#include "test_app.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {
// Queues a press and its release, which take effect only when a later turn of the loop reads them.
// The event carries this window's id, like real keyboard input would.
void key(SDL_Keycode sym, Uint16 mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(g_app.window->sdl_window);
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
}

// Typed characters travel as a text event, apart from the key events. SDL's buffer for it is small
// and longer text would be cut off, but the longest address used here, with a five-digit port, has
// 21 characters.
void text(const std::string &t) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(g_app.window->sdl_window);
  std::snprintf(e.text.text, sizeof e.text.text, "%s", t.c_str());
  SDL_PushEvent(&e);
}

bool turn_until(const std::function<bool()> &done, double seconds) { return test_app_turn_until(done, seconds); }
}  // namespace

TEST(BarBrowse, TypeAnAddressLoadItRecordItKeepIt) {
  test_temp_dir dir;
  setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
  test_http_server server;
  server.route_html("/start", "<title>Start</title><p>start</p>");
  server.route_html("/typed", "<title>Typed page</title><p>typed</p>");
  // The engine's helper processes have to come from the built program, not from this test binary,
  // so this is set before app_start.
  plat_engine_config cfg;
  cfg.broker_exe = std::string(WICK_BIN_DIR) + "/wickpane";
  webview_set_engine_config(&cfg);

  std::string start = server.url("/start");
  char *argv[] = {const_cast<char *>("wickpane"), start.data()};
  ASSERT_EQ(app_start(2, argv), -1);
  ASSERT_TRUE(turn_until([] { return std::string(webview_get_state()->title) == "Start"; }, 30))
      << webview_get_state()->message;

  key(SDLK_l, KMOD_LCTRL);
  // The field must have the focus before any text is queued, since the typed text is meant for it.
  ASSERT_TRUE(turn_until([] { return g_bar.field.focused; }, 5));
  EXPECT_EQ(std::string(wick_field_text(&g_bar.field)), start);  // the page's address, all selected

  std::string typed = server.url("/typed").substr(7);  // "127.0.0.1:PORT/typed": local, so http
  // The old address is selected as a whole, so the typed text replaces it instead of being added
  // to it.
  text(typed);
  key(SDLK_RETURN, 0);
  ASSERT_TRUE(turn_until([] { return std::string(webview_get_state()->title) == "Typed page"; }, 20));
  EXPECT_FALSE(g_bar.field.focused);

  // A copy, because the loop keeps turning below while this address is looked up in the history
  // and the bookmarks.
  std::string address = webview_get_state()->url;
  // The title shows before the visit is recorded, so the loop has to keep turning until the lookup
  // stops giving a negative index.
  ASSERT_TRUE(turn_until([&] { return history_find(address.c_str()) >= 0; }, 5));
  EXPECT_STREQ(g_history[history_find(address.c_str())].title, "Typed page");

  key(SDLK_d, KMOD_LCTRL);
  ASSERT_TRUE(turn_until([&] { return bookmarks_find(address.c_str()) >= 0; }, 5));
  // The bookmark has to be in the file on disk as well, stored under the page's title.
  EXPECT_NE(test_read_file(bookmarks_path()).find("Typed page"), std::string::npos);

  key(SDLK_w, KMOD_LCTRL);
  // The result of the wait is not needed, as the next line checks the flag itself. Shut-down comes
  // only after the loop has been told to end.
  turn_until([] { return !app_running; }, 5);
  EXPECT_FALSE(app_running);
  EXPECT_EQ(app_shutdown(), 0);
}
