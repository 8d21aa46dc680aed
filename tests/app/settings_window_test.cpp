// The settings window on SDL's offscreen driver: its pages and keys, the release-note counter, the
// click rectangles of a drawn frame, and what its buttons change in the settings store.
#include "app/settings.h"
#include "app/settings_window.h"
#include "kit/services/wick_state.h"
#include "kit/ui/wick_ctlpanel.h"
#include "platform/plat_file.h"
#include "test_support.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Doubles as input: address and register_ok decide what the hooks answer, so a test changes them
// before a click.
struct hook_log {
  std::string address = "http://127.0.0.1:8000/start";
  int shown = 0, hidden = 0, registered = 0;
  bool register_ok = true;
};
hook_log g_log;

struct SettingsWindowTest : ::testing::Test {
  test_temp_dir dir;
  SDL_Window *owner = nullptr;
  // The clock handed to frames and events. It moves only when a test moves it, which makes message
  // deadlines exact.
  double now = 100;

  // The GL driver stays loaded (no quit, one extra load): once unloaded, its leaks would show under
  // unknown modules instead of the libraries the leak check suppresses.
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_LoadLibrary(nullptr);
  }

  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    settings_init();
    g_log = hook_log{};
    owner = SDL_CreateWindow("owner", 100, 100, 1000, 800, SDL_WINDOW_HIDDEN);
    ASSERT_NE(owner, nullptr);
    settings_window_set_owner(owner);
    settings_window_hooks h{};
    h.page_address = [](void *) { return g_log.address.c_str(); };
    h.shown = [](void *) { g_log.shown++; };
    h.hidden = [](void *) { g_log.hidden++; };
    h.register_browser = [](void *) { return g_log.registered++, g_log.register_ok; };
    settings_window_set_hooks(&h);
  }
  void TearDown() override {
    // Goes first, while the hooks and the owner window it was given still exist.
    settings_window_destroy();
    settings_window_set_hooks(nullptr);
    SDL_DestroyWindow(owner);
  }

  const settings_window_view &view() { return *settings_window_get(); }
  void frame() { settings_frame(now, true); }
  // Hands the event straight to the handler, not through SDL's queue, and returns whether it was
  // taken.
  bool key(SDL_Keycode sym, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = view().window_id;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return settings_on_event(&e, now);
  }
  void pointer(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = view().window_id;
      e.motion.x = (int)x;
      e.motion.y = (int)y;
    } else {
      e.button.windowID = view().window_id;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = (int)x;
      e.button.y = (int)y;
    }
    settings_on_event(&e, now);
  }
  // Presses and releases in the middle of a rectangle from the last drawn frame, then draws again
  // so the rectangles match the new state. Zero width means the button was not drawn or is
  // disabled; the assert then leaves this helper only, and the test goes on.
  void click(const wick_rect &r) {
    ASSERT_GT(r.w, 0) << "the button was not drawn";
    pointer(SDL_MOUSEBUTTONDOWN, r.x + r.w / 2, r.y + r.h / 2);
    pointer(SDL_MOUSEBUTTONUP, r.x + r.w / 2, r.y + r.h / 2);
    frame();
  }
  std::string file() { return test_read_file(settings_path()); }
};

TEST_F(SettingsWindowTest, TabsSwitchPagesAndKeysCloseIt) {
  settings_toggle();
  ASSERT_TRUE(view().shown);
  EXPECT_EQ(view().page, SETTINGS_PAGE_SETTINGS);
  EXPECT_EQ(g_log.shown, 1);
  // Centred on the owner, at the logical size.
  int x, y, w, h;
  SDL_GetWindowSize(SDL_GetWindowFromID(view().window_id), &w, &h);
  SDL_GetWindowPosition(SDL_GetWindowFromID(view().window_id), &x, &y);
  EXPECT_EQ(w, (int)(SETTINGS_W * view().scale));
  EXPECT_EQ(x, 100 + (1000 - w) / 2);
  EXPECT_EQ(y, 100 + (800 - h) / 2);
  frame();
  // Page 0 is already open, so it comes last; each click then has to change the page.
  for (int page : {1, 2, 3, 0}) {
    click(view().tabs[page]);
    EXPECT_EQ(view().page, page);
  }
  // The tabs sit side by side in the header.
  EXPECT_EQ(view().tabs[0].x, 8);
  EXPECT_GT(view().tabs[1].x, view().tabs[0].x + view().tabs[0].w);
  EXPECT_LE(view().tabs[3].x + view().tabs[3].w, SETTINGS_W - 34);

  EXPECT_TRUE(key(SDLK_ESCAPE));
  EXPECT_FALSE(view().shown);
  EXPECT_EQ(g_log.hidden, 1);
  settings_toggle();
  EXPECT_TRUE(key(SDLK_COMMA, KMOD_LCTRL));
  EXPECT_FALSE(view().shown);
  EXPECT_FALSE(key(SDLK_ESCAPE)) << "a hidden window takes no events";
  settings_toggle();
  // Click rectangles come from drawing, so the reopened window is drawn before close is used.
  frame();
  click(view().close);
  EXPECT_FALSE(view().shown);
}

TEST_F(SettingsWindowTest, F1OpensHelpAndClosesIt) {
  // Opens the hidden window directly on a page. F1 closes it when HELP is showing and switches to
  // HELP from SETTINGS; -1 hides it.
  settings_show_page(SETTINGS_PAGE_HELP);
  ASSERT_TRUE(view().shown);
  EXPECT_EQ(view().page, SETTINGS_PAGE_HELP);
  EXPECT_TRUE(key(SDLK_F1));
  EXPECT_FALSE(view().shown);
  settings_toggle();  // shown again: always on SETTINGS
  EXPECT_EQ(view().page, SETTINGS_PAGE_SETTINGS);
  key(SDLK_F1);
  EXPECT_TRUE(view().shown);
  EXPECT_EQ(view().page, SETTINGS_PAGE_HELP);
  settings_show_page(-1);
  EXPECT_FALSE(view().shown);
}

TEST_F(SettingsWindowTest, ReleaseNotesCountAndStopAtTheEnds) {
  char counter[16];
  settings_show_page(SETTINGS_PAGE_NEW);
  frame();
  settings_note_counter(view().note, counter, sizeof counter);
  // note counts from the newest, the counter from the oldest: with six notes the number shown is 6
  // - note, so note 0 gives 6 and note 5 gives 1.
  EXPECT_STREQ(counter, "6 / 6");
  EXPECT_EQ(view().newer.w, 0) << "NEWER is disabled on the newest note";
  key(SDLK_RIGHT);
  EXPECT_EQ(view().note, 0);
  click(view().older);
  EXPECT_EQ(view().note, 1);
  // From note 1 six presses would reach 7; it stops at 5, the oldest.
  for (int i = 0; i < 6; i++) key(SDLK_LEFT);
  frame();
  EXPECT_EQ(view().note, 5);
  settings_note_counter(view().note, counter, sizeof counter);
  EXPECT_STREQ(counter, "1 / 6");
  EXPECT_EQ(view().older.w, 0) << "OLDER is disabled on the oldest note";
  click(view().newer);
  EXPECT_EQ(view().note, 4);
  // Leaving and coming back starts at the newest again.
  click(view().tabs[SETTINGS_PAGE_HELP]);
  click(view().tabs[SETTINGS_PAGE_NEW]);
  EXPECT_EQ(view().note, 0);
}

TEST_F(SettingsWindowTest, HomePageLabelIsCutAt42BytesWithTwoDots) {
  char out[64];
  std::string home = "https://example.org/" + std::string(40, 'a');  // 60 characters
  settings_home_label(home.c_str(), out, sizeof out);
  // The address is 20 bytes plus 40. The cut keeps 42, all of the first 20 and 22 of the a's, and
  // the two dots bring the label to 44.
  EXPECT_EQ(std::string(out), "HTTPS://EXAMPLE.ORG/" + std::string(22, 'A') + "..");
  settings_home_label("https://a.example/", out, sizeof out);
  EXPECT_STREQ(out, "HTTPS://A.EXAMPLE/");
  // Only text longer than 44 bytes is cut, since a cut label with its dots can be 44 bytes long
  // itself.
  std::string just = std::string(44, 'b');
  settings_home_label(just.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(44, 'B')) << "44 bytes still fit whole";
  // A character is never cut in half: the two-byte é at bytes 41-42 goes whole.
  std::string wide = std::string(41, 'c') + "\xc3\xa9" + std::string(10, 'c');
  settings_home_label(wide.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(41, 'C') + "..");
}

TEST_F(SettingsWindowTest, UseThisPageGoesThroughTheStoreAndIsSaved) {
  settings_toggle();
  frame();
  click(view().use_page);
  EXPECT_STREQ(g_settings.home, "http://127.0.0.1:8000/start");
  EXPECT_NE(file().find("home=http://127.0.0.1:8000/start\r\n"), std::string::npos);
  int row = wick_state_find(&g_state_table, "start.home");
  // The panel as the source shows that the button went through the state table and did not write
  // g_settings directly.
  EXPECT_EQ(g_state_table.rows[row].last_source, WICK_STATE_PANEL);
  // An address longer than the setting holds is refused, not stored cut.
  g_log.address = "http://127.0.0.1/" + std::string(600, 'x');
  // The address is now 17 bytes plus 600. It is stored whole or not at all, as a cut address would
  // name a different page.
  click(view().use_page);
  EXPECT_STREQ(g_settings.home, "http://127.0.0.1:8000/start");
}

TEST_F(SettingsWindowTest, SliderDragSavesOnceWhenItEnds) {
  settings_toggle();
  frame();
  int row = wick_state_find(&g_state_table, "bar.reveal");
  ASSERT_GE(row, 0);
  float header_y[WICK_CTLPANEL_ROWS], row_y[WICK_CTLPANEL_ROWS];
  // Gives each row's vertical offset inside the panel, so the test finds bar.reveal without
  // counting rows and headers.
  wick_ctlpanel_layout(&g_state_table, header_y, row_y);
  // The panel starts at y 78; a number row's slider is 150 wide, 18 from the row's right (430 wide).
  const float y = 78 + row_y[row] + 16, left = 430 - 18 - 150, right = 430 - 18;
  std::string before = file();
  plat_file_id id = plat_file_identity(settings_path());
  // The slider runs from x 244 to 412. A press at its left end sets the lowest value, 1, at once,
  // before any movement.
  pointer(SDL_MOUSEBUTTONDOWN, left, y);
  EXPECT_EQ(g_settings.reveal, 1);
  // Steps of 7 go on to 426, past the end at 412; the value stays at the top, 40.
  for (float x = left; x <= right + 20; x += 7) pointer(SDL_MOUSEMOTION, x, y);
  EXPECT_EQ(g_settings.reveal, 40);
  EXPECT_EQ(file(), before) << "nothing is written while the slider moves";
  EXPECT_TRUE(plat_file_identity(settings_path()) == id);
  pointer(SDL_MOUSEBUTTONUP, right, y);
  EXPECT_NE(file().find("reveal=40\r\n"), std::string::npos);
  // A click on a switch is written at once.
  int esc = wick_state_find(&g_state_table, "bar.escape");
  pointer(SDL_MOUSEBUTTONDOWN, 100, 78 + row_y[esc] + 16);
  pointer(SDL_MOUSEBUTTONUP, 100, 78 + row_y[esc] + 16);
  EXPECT_EQ(g_settings.esc_bar, 0);
  EXPECT_NE(file().find("esc_bar=0\r\n"), std::string::npos);
}

TEST_F(SettingsWindowTest, BlockAllTrackingAndDefaultBrowserButtons) {
  // Set directly and before opening, so that tracking is not fully blocked and the button is
  // drawn.
  g_settings.trackers = 1;
  g_settings.ms_checks = 1;
  settings_toggle();
  frame();
  ASSERT_GT(view().block_all.w, 0);
  click(view().block_all);
  EXPECT_EQ(g_settings.trackers, 3);
  EXPECT_EQ(g_settings.ms_checks, 0);
  EXPECT_NE(file().find("trackers=3\r\nsend_crashes=0"), std::string::npos);
  EXPECT_EQ(view().block_all.w, 0) << "ALL TRACKING BLOCKED takes no press";

  click(view().set_default);
  EXPECT_EQ(g_log.registered, 1);
  EXPECT_STREQ(view().message, "CHOOSE WICKPANE IN SETTINGS");
  EXPECT_DOUBLE_EQ(view().message_until, now + 6);
  g_log.register_ok = false;
  // Moving the clock from 100 to 101 makes the second deadline 107 instead of 106, so the failure
  // message must have set its own time.
  now += 1;
  click(view().set_default);
  EXPECT_STREQ(view().message, "COULD NOT REGISTER WICKPANE") << "a failed registration is not reported as done";
  EXPECT_DOUBLE_EQ(view().message_until, now + 6);
}

TEST_F(SettingsWindowTest, Commands) {
  char out[128];
  // The settings command toggles: it opens the window here and closes it at the end, although HELP
  // is then showing. The other three go to a page by number: privacy 1, help 2, whatsnew 3.
  ASSERT_TRUE(settings_window_command("settings", out, sizeof out));
  EXPECT_STREQ(out, "{\"ok\":true,\"open\":true}");
  ASSERT_TRUE(settings_window_command("privacy", out, sizeof out));
  EXPECT_STREQ(out, "{\"ok\":true,\"page\":1}");
  ASSERT_TRUE(settings_window_command("whatsnew", out, sizeof out));
  EXPECT_STREQ(out, "{\"ok\":true,\"page\":3}");
  ASSERT_TRUE(settings_window_command("help", out, sizeof out));
  EXPECT_STREQ(out, "{\"ok\":true,\"page\":2}");
  ASSERT_TRUE(settings_window_command("settings", out, sizeof out));
  EXPECT_STREQ(out, "{\"ok\":true,\"open\":false}");
  // A name this window does not know returns false, unlike the four above.
  EXPECT_FALSE(settings_window_command("navigate", out, sizeof out));
}

}  // namespace
