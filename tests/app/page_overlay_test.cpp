// The browser's context menu over a real page: a right-click on a link offers its entries and
// OPEN LINK opens it; elsewhere the page's navigation entries show.
#include "app/page_overlay.h"
#include "test_webview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct menu_fixture : webview_host_fixture {
  void TearDown() override {
    page_overlay_shutdown();
    webview_host_fixture::TearDown();
  }
  // A right-click on the page, and the menu the browser opens for it (its rows).
  std::vector<std::string> right_click(int x, int y) {
    test_webview_click(x, y, SDL_BUTTON_RIGHT);
    if (!test_webview_wait_event(WEBVIEW_EVENT_CONTEXT_MENU)) return {};
    page_menu_open(1);
    const char *labels[16];
    int n = page_menu_labels(labels, 16);
    return std::vector<std::string>(labels, labels + n);
  }
  static void key(SDL_Keycode sym) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = sym;
    page_overlay_route(&ev, 1, 2);
  }
};

TEST_F(menu_fixture, a_link_offers_open_and_copy_and_open_follows_it) {
  http.route_html("/a", "<!doctype html><style>body{margin:0}</style>"
                        "<a href='/b' style='position:absolute;top:0;left:0;width:200px;height:30px'>next</a>");
  http.route_html("/b", "<!doctype html><title>B</title>b");
  start();
  WEBVIEW_LOAD(http.url("/a"));
  EXPECT_EQ(right_click(20, 10), (std::vector<std::string>{"OPEN LINK", "COPY LINK ADDRESS", "INSPECT"}));
  ASSERT_TRUE(page_menu_is_open());
  int before = webview_completed_navigations();
  key(SDLK_DOWN);
  key(SDLK_RETURN);
  EXPECT_FALSE(page_menu_is_open());
  ASSERT_TRUE(pump_until([&] {
    return webview_completed_navigations() > before && webview_get_state()->url == http.url("/b") &&
           !webview_get_state()->loading;
  }));
  EXPECT_EQ(http.hits("/b"), 1);
  // Away from links the page's own navigation shows.
  EXPECT_EQ(right_click(20, 100), (std::vector<std::string>{"BACK", "FORWARD", "RELOAD", "INSPECT"}));
  key(SDLK_ESCAPE);
  EXPECT_FALSE(page_menu_is_open());
}

}  // namespace
