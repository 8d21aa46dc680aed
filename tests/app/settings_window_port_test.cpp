// The settings window over the whole browser with the real engine: F1 and Ctrl+comma reach it from
// the page, its own keys close it, the page has the keyboard again, and a change persists.
#include "app/app_main.h"
#include "app/host/webview.h"
#include "app/settings.h"
#include "app/settings_window.h"
#include "test_app.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A key pressed in the settings window.
void settings_key(SDL_Keycode sym, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = settings_window_get()->window_id;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
}

bool shown_on(int page) {
  return test_app_turn_until([&] { return settings_window_get()->shown && settings_window_get()->page == page; }, 10);
}
bool hidden() {
  return test_app_turn_until([] { return !settings_window_get()->shown; }, 10);
}

}  // namespace

TEST(SettingsWindowKeys, F1AndCtrlCommaFromThePageAndBack) {
  test_app_profile profile;
  test_http_server http;
  http.route_html("/p", "<!doctype html><title>page</title><p>text</p>"
                        "<script>document.addEventListener('keydown',e=>{document.title='key '+e.key;});</script>");
  ASSERT_TRUE(test_app_start(http.url("/p")));
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "page"; }, 30));
  ASSERT_TRUE(test_app_turn_until([] { return webview_has_focus(); }, 10));

  test_app_key(SDLK_F1);
  ASSERT_TRUE(shown_on(SETTINGS_PAGE_HELP));
  settings_key(SDLK_F1);
  ASSERT_TRUE(hidden()) << "F1 on HELP closes it";

  test_app_key(SDLK_COMMA, KMOD_LCTRL);
  ASSERT_TRUE(shown_on(SETTINGS_PAGE_SETTINGS));
  settings_key(SDLK_F1);
  ASSERT_TRUE(shown_on(SETTINGS_PAGE_HELP)) << "F1 elsewhere switches to HELP";
  settings_key(SDLK_COMMA, KMOD_LCTRL);
  ASSERT_TRUE(hidden());

  test_app_key(SDLK_COMMA, KMOD_LCTRL);
  ASSERT_TRUE(shown_on(SETTINGS_PAGE_SETTINGS));
  // A change made while it is open goes through the store and is in the file.
  int row = wick_state_find(&g_state_table, "bar.escape");
  ASSERT_TRUE(wick_state_set_text(&g_state_table, row, "off", WICK_STATE_PANEL, 1));
  settings_key(SDLK_ESCAPE);
  ASSERT_TRUE(hidden());
  EXPECT_TRUE(webview_has_focus()) << "the page has the keyboard back";
  test_app_key(SDLK_x);
  EXPECT_TRUE(test_app_turn_until([] { return test_app_title() == "key x"; }, 10)) << test_app_title();
  EXPECT_NE(test_read_file(settings_path()).find("esc_bar=0\r\n"), std::string::npos);
  EXPECT_EQ(app_shutdown(), 0);
}
