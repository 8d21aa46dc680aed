// Find in page over the whole browser window with the real engine: Ctrl+F, typing, counting,
// stepping both ways with wrap-around, hidden text left out, and Esc clearing the marks.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/find_bar.h"
#include "app/host/webview.h"
#include "test_app.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool wait_count(const std::string &text) {
  return test_app_turn_until([&] { return find_bar_count_text() == text; }, 20);
}

// How many highlight sets the page's document holds (the page's own view of them).
std::string marks() {
  static int n = 0;
  std::string tag = "marks " + std::to_string(++n) + " ";
  webview_execute_script(-1, ("document.title='" + tag + "'+CSS.highlights.size").c_str());
  test_app_turn_until([&] { return test_app_title().rfind(tag, 0) == 0; }, 20);
  return test_app_title().substr(tag.size());
}

}  // namespace

TEST(FindBar, FindsCountsStepsAndCloses) {
  test_app_profile profile;
  test_http_server http;
  http.route_html("/text",
                  "<!doctype html><title>text</title><p>The quick brown fox. Fox again: FOX. <b>fo</b>x split.</p>"
                  "<p style='display:none'>a hidden fox</p><input id=i>"
                  "<script>document.addEventListener('keydown',()=>{document.title='page got a key';});</script>");
  ASSERT_TRUE(test_app_start(http.url("/text")));
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "text"; }, 30));

  test_app_key(SDLK_f, KMOD_LCTRL);
  ASSERT_TRUE(test_app_turn_until([] { return find_bar_is_open(); }, 5));
  test_app_text("fox");
  // Across the bold element too, and not the hidden paragraph.
  ASSERT_TRUE(wait_count("1 OF 4")) << find_bar_count_text();
  EXPECT_EQ(test_app_title(), "text") << "the page saw the typing";
  test_app_key(SDLK_RETURN);
  ASSERT_TRUE(wait_count("2 OF 4")) << find_bar_count_text();
  test_app_key(SDLK_RETURN, KMOD_LSHIFT);
  ASSERT_TRUE(wait_count("1 OF 4")) << find_bar_count_text();
  test_app_key(SDLK_RETURN, KMOD_LSHIFT);
  ASSERT_TRUE(wait_count("4 OF 4")) << find_bar_count_text();
  test_app_key(SDLK_RETURN);
  ASSERT_TRUE(wait_count("1 OF 4")) << find_bar_count_text();
  EXPECT_EQ(marks(), "2");  // all matches and the current one

  for (int i = 0; i < 3; ++i) test_app_key(SDLK_BACKSPACE);
  test_app_text("zebra");
  ASSERT_TRUE(wait_count("NO MATCHES")) << find_bar_count_text();

  test_app_key(SDLK_ESCAPE);
  ASSERT_TRUE(test_app_turn_until([] { return !find_bar_is_open(); }, 5));
  EXPECT_EQ(marks(), "0");
  EXPECT_TRUE(webview_has_focus());

  // Opened again, it searches its last text anew.
  test_app_key(SDLK_f, KMOD_LCTRL);
  ASSERT_TRUE(wait_count("NO MATCHES")) << find_bar_count_text();
  EXPECT_EQ(app_shutdown(), 0);
}
