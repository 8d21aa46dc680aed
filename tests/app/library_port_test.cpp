// The library panel over the whole browser window with the real engine: the shortcuts, rows that
// navigate, a bookmark let go only after a yes, scrolling pulled back, Esc, and files from FILES.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/bookmarks.h"
#include "app/history.h"
#include "app/host/webview.h"
#include "app/library.h"
#include "app/session.h"
#include "app/settings.h"
#include "kit/draw/wick_window.h"
#include "kit/files/wick_takes_internal.h"
#include "media/vantrel.h"
#include "test_app.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

namespace {

bool turns(double seconds) {
  return test_app_turn_until([] { return false; }, seconds), true;
}

void wheel(int x, int y, float notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = SDL_GetWindowID(g_app.window->sdl_window);
  e.wheel.preciseY = notches;
  e.wheel.y = (Sint32)notches;
  e.wheel.mouseX = x;
  e.wheel.mouseY = y;
  SDL_PushEvent(&e);
}

bool panel_in() {
  return test_app_turn_until([] { return library_slide() == 1.0f; }, 5);
}

// Row i's vertical middle in window pixels (scale 1 under the test driver).
int row_y(int i) { return 31 + 40 * i + 20; }

}  // namespace

TEST(LibraryPanel, ShortcutsRowsRemovalScrollAndEsc) {
  test_app_profile profile;
  test_http_server http;
  for (int i = 1; i <= 3; i++)
    http.route_html("/p" + std::to_string(i), "<!doctype html><title>page " + std::to_string(i) + "</title>");
  ASSERT_TRUE(test_app_start(http.url("/p1")));
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "page 1"; }, 30));
  for (int i = 1; i <= 3; i++) ASSERT_TRUE(bookmarks_add(http.url("/p" + std::to_string(i)).c_str(), ""));

  // Ctrl+Shift+B opens the panel on its tab; the newest bookmark is row 0.
  test_app_key(SDLK_b, KMOD_LCTRL | KMOD_LSHIFT);
  ASSERT_TRUE(panel_in());
  EXPECT_EQ(g_session.library_tab, LIBRARY_BOOKMARKS);
  ASSERT_NE(library_item(0), nullptr);
  EXPECT_EQ(std::string(library_item(0)->url), http.url("/p3"));
  EXPECT_EQ(library_item(3), nullptr);
  EXPECT_FALSE(library_list_thumb_shown());  // three rows fit

  // A press on a row navigates and gives the page the keyboard.
  test_app_click(100, row_y(1));
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "page 2"; }, 20));
  EXPECT_TRUE(webview_has_focus());

  // The remove zone asks first: no keeps it, yes lets it go.
  test_app_click(300, row_y(0));
  turns(0.3);
  ASSERT_TRUE(wick_ask_is_open(&g_library.ask));
  test_app_key(SDLK_n);
  turns(0.3);
  EXPECT_FALSE(wick_ask_is_open(&g_library.ask));
  EXPECT_EQ(g_bookmarks_count, 3);
  test_app_click(300, row_y(0));
  turns(0.3);
  ASSERT_TRUE(wick_ask_is_open(&g_library.ask));
  test_app_key(SDLK_y);
  ASSERT_TRUE(test_app_turn_until([] { return g_bookmarks_count == 2; }, 5));
  EXPECT_EQ(bookmarks_find(http.url("/p3").c_str()), -1);
  EXPECT_TRUE(bookmarks_load());
  EXPECT_EQ(g_bookmarks_count, 2) << "the file says so too";

  // Wheeling past the end is pulled back on the next frame.
  wheel(100, 200, -10);
  turns(0.3);
  EXPECT_EQ(g_library.scroll[LIBRARY_BOOKMARKS], 0);

  // Esc gives the page the keyboard and leaves the panel open.
  test_app_click(150, 400);  // the panel's empty stretch takes the keyboard
  turns(0.2);
  ASSERT_TRUE(library_has_focus());
  test_app_key(SDLK_ESCAPE);
  turns(0.2);
  EXPECT_FALSE(library_has_focus());
  EXPECT_TRUE(webview_has_focus());
  EXPECT_TRUE(g_session.library_open);

  // Ctrl+H with the keyboard on the panel reaches the browser: history, then closed.
  test_app_click(150, 400);
  turns(0.2);
  ASSERT_TRUE(library_has_focus());
  test_app_key(SDLK_h, KMOD_LCTRL);
  turns(0.2);
  EXPECT_EQ(g_session.library_tab, LIBRARY_HISTORY);
  EXPECT_TRUE(g_session.library_open);
  ASSERT_TRUE(test_app_turn_until([] { return g_history_count >= 2; }, 10));
  // History rows have no remove zone: their right end navigates.
  std::string target = library_item(g_history_count - 1)->url;
  test_app_click(310, row_y(g_history_count - 1));
  ASSERT_TRUE(test_app_turn_until([&] { return webview_get_state()->url == target; }, 20));
  test_app_key(SDLK_h, KMOD_LCTRL);
  ASSERT_TRUE(test_app_turn_until([] { return library_slide() == 0.0f; }, 5));
  EXPECT_FALSE(g_session.library_open);
  EXPECT_EQ(app_shutdown(), 0);
}

TEST(LibraryPanel, FilesGoToThePageOrTheMediaWindow) {
  test_app_profile profile;
  test_http_server http;
  http.route_html("/start", "<!doctype html><title>start</title>");
  ASSERT_TRUE(test_app_start(http.url("/start")));
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "start"; }, 30));
  std::string folder = profile.dir.path + "/my files";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string pdf = folder + "/a page.html";
  ASSERT_TRUE(test_write_file(pdf, "<!doctype html><title>from files</title>"));
  ASSERT_TRUE(library_file_picked(pdf.c_str(), nullptr));
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "from files"; }, 20));
  EXPECT_EQ(std::string(webview_get_state()->url), "file://" + profile.dir.path + "/my%20files/a%20page.html");

  // An address that would have to be cut is refused, and the page stays.
  std::string longest = "/" + std::string(3000, 'a');
  ASSERT_TRUE(library_file_picked(longest.c_str(), nullptr));
  turns(0.3);
  EXPECT_EQ(test_app_title(), "from files");
  EXPECT_STREQ(g_library.notice.title, "CAN'T OPEN THIS FILE");

  if (g_app.media) {
    g_settings.vantrel_media = 1;
    ASSERT_TRUE(library_file_picked((folder + "/CLIP.MP4").c_str(), nullptr));
    EXPECT_TRUE(vantrel_is_open(g_app.media));
  }
  EXPECT_EQ(app_shutdown(), 0);
}

// The FILES tab browses real folders: keys walk the tree, Return opens a file through the opener,
// audio goes there too (the panel has no voice of its own), and a delete goes to the trash.
TEST(LibraryPanel, FilesTabBrowsesOpensAndDeletes) {
  test_app_profile profile;
  test_http_server http;
  http.route_html("/start", "<!doctype html><title>start</title>");
  std::string folder = profile.dir.path + "/browse me";
  ASSERT_TRUE(test_write_file(folder + "/b page.html", "<!doctype html><title>opened from files</title>"));
  ASSERT_TRUE(test_write_file(folder + "/c gone.txt", "bye"));
  ASSERT_TRUE(test_write_file(folder + "/Sub/inner.txt", "x"));
  ASSERT_TRUE(test_app_start(http.url("/start")));
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "start"; }, 30));
  test_app_key(SDLK_b, KMOD_LCTRL | KMOD_LSHIFT);
  ASSERT_TRUE(panel_in());
  const wick_rect files_tab = g_library.tab_rects[LIBRARY_FILES];
  test_app_click((int)(files_tab.x + files_tab.w / 2), (int)(files_tab.y + files_tab.h / 2));
  turns(0.3);
  ASSERT_EQ(g_session.library_tab, LIBRARY_FILES);
  ASSERT_NE(g_library.takes, nullptr);
  wick_list *list = wick_takes_folder_list(g_library.takes);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(wick_list_set_root(list, folder.c_str()));
  turns(0.3);
  ASSERT_EQ(wick_list_count(list), 3);  // Sub, b page.html, c gone.txt

  // The keyboard walks the list; Return opens the page file in the page.
  const wick_rect rows = g_library.takes->panel.folder_list_rect;
  test_app_click((int)(rows.x + rows.w / 2), (int)(rows.y + rows.h - 20));  // empty stretch: the keys
  turns(0.2);
  ASSERT_TRUE(library_has_focus());
  test_app_key(SDLK_HOME);
  test_app_key(SDLK_RIGHT);  // opens Sub
  turns(0.2);
  EXPECT_EQ(wick_list_count(list), 4);
  test_app_key(SDLK_LEFT);  // closes it again
  test_app_key(SDLK_DOWN);
  turns(0.2);
  ASSERT_EQ(wick_list_row_at(list, wick_list_selected(list))->name, "b page.html");
  test_app_key(SDLK_RETURN);
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "opened from files"; }, 20));

  // A delete asks, and yes sends the file to the trash.
  test_app_click((int)(rows.x + rows.w / 2), (int)(rows.y + rows.h - 20));
  test_app_key(SDLK_END);
  turns(0.2);
  ASSERT_EQ(wick_list_row_at(list, wick_list_selected(list))->name, "c gone.txt");
  snprintf(g_library.takes->panel.browse_menu_target, sizeof g_library.takes->panel.browse_menu_target, "%s",
           (folder + "/c gone.txt").c_str());
  wick_takes_browse_command(g_library.takes, WICK_BROWSE_DELETE);
  ASSERT_TRUE(wick_ask_is_open(&g_library.takes->panel.ask));
  EXPECT_STREQ(g_library.takes->panel.ask.text, "DELETE c gone.txt?");
  test_app_key(SDLK_ESCAPE);  // answers no; the panel keeps the keyboard
  turns(0.2);
  EXPECT_FALSE(wick_ask_is_open(&g_library.takes->panel.ask));
  EXPECT_TRUE(library_has_focus());
  EXPECT_EQ(wick_list_count(list), 3);
  wick_takes_browse_command(g_library.takes, WICK_BROWSE_DELETE);
  ASSERT_TRUE(wick_ask_is_open(&g_library.takes->panel.ask));
  test_app_key(SDLK_y);
  ASSERT_TRUE(test_app_turn_until([&] { return wick_list_count(list) == 2; }, 5));
  struct stat st;
  EXPECT_NE(stat((folder + "/c gone.txt").c_str(), &st), 0);
  EXPECT_EQ(stat((profile.dir.path + "/data/Trash/files/c gone.txt").c_str(), &st), 0);

  // Audio opened from the list reaches the media window when media opens there.
  if (g_app.media) {
    g_settings.vantrel_media = 1;
    ASSERT_TRUE(test_write_file(folder + "/a take.wav", "x"));
    wick_list_refresh(list);
    test_app_key(SDLK_HOME);
    test_app_key(SDLK_DOWN);
    turns(0.2);
    ASSERT_EQ(wick_list_row_at(list, wick_list_selected(list))->name, "a take.wav");
    test_app_key(SDLK_RETURN);
    EXPECT_TRUE(test_app_turn_until([] { return vantrel_is_open(g_app.media); }, 5));
  }
  EXPECT_EQ(app_shutdown(), 0);
}
