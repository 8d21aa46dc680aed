// Page input as a person gives it: the whole browser in a real X window (Xvfb) on the real engine,
// with keys and the pointer from xdotool (XTEST), so they take the same road as a person's.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_state.h"
#include "app/bar.h"
#include "app/host/webview.h"
#include "app/picker_menu.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_clock.h"
#include "platform/plat_engine.h"
#include "platform/plat_engine_broker.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Runs whole turns of the app and tests the condition after each, so a condition already true
// still costs one turn. It returns false when the time is up.
bool turn_until(const std::function<bool()> &done, double seconds = 20) {
  double end = plat_seconds() + seconds;
  while (plat_seconds() < end) {
    app_turn();
    if (done()) return true;
  }
  return false;
}

// Turns for a while so that what xdotool sent has been read and passed on.
void settle(double seconds = 0.3) {
  // The condition never holds, so the app keeps turning for the full time.
  turn_until([] { return false; }, seconds);
}

// The app does not turn while xdotool runs. What it sends waits in the queue until the next
// app_turn, so calls are followed by settle() or a wait before the effect is checked.
std::string xdo(const std::string &args) { return test_run_command("xdotool " + args + " 2>&1"); }

// The browser is process-wide: one window for the suite, each test loads its own page.
struct page_input : ::testing::Test {
  // dir stays null when the display or xdotool is absent, and SetUp takes that as the sign to
  // skip.
  static test_temp_dir *dir;
  static test_http_server *http;
  static bool started;

  static void SetUpTestSuite() {
    if (!getenv("DISPLAY") || test_run_command("command -v xdotool").empty()) return;
    dir = new test_temp_dir;
    http = new test_http_server;
    // The environment must be in place before app_start, so that the app and the processes it
    // starts see the temporary folders and not the user's own.
    setenv("XDG_CONFIG_HOME", (dir->path + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir->path + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir->path.c_str(), 1);
    setenv("WICK_DPI", "96", 1);  // page pixels are window pixels
    http->route_html("/start", "<title>Start</title>");
    plat_engine_config cfg;
    cfg.broker_exe = std::string(WICK_BIN_DIR) + "/" PLAT_ENGINE_BROKER_EXE;
    webview_set_engine_config(&cfg);
    std::string start = http->url("/start");
    // argv needs writable strings, so start is a named local that lives through app_start and the
    // first page load.
    char *argv[] = {const_cast<char *>("wickpane"), start.data()};
    // -1 means the app is up and ready for its loop. With any other result started stays false,
    // and each test then fails in SetUp with the page host's message.
    if (app_start(2, argv) != -1) return;
    started = turn_until([] { return std::string(webview_get_state()->title) == "Start"; }, 40);
  }
  static void TearDownTestSuite() {
    // The app goes first, as its open page and its files still rest on the server and the folder
    // deleted below.
    if (dir && g_app.window) {
      app_running = false;
      app_shutdown();
    }
    delete http;
    delete dir;
    http = nullptr;
    dir = nullptr;
  }

  void SetUp() override {
    if (!dir) GTEST_SKIP() << "needs an X display and xdotool";
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) GTEST_SKIP() << "needs the x11 video driver";
    ASSERT_TRUE(started) << webview_get_state()->message;
    SDL_Window *w = g_app.window->sdl_window;
    SDL_RaiseWindow(w);
    // The X server grants focus with a delay, so it is asked for again each turn until SDL sees
    // it. Without the focus, xdotool's keys would go to another window.
    for (int i = 0; i < 200 && SDL_GetKeyboardFocus() != w; i++) {
      SDL_SetWindowInputFocus(w);
      app_turn();
    }
    ASSERT_EQ(SDL_GetKeyboardFocus(), w);
  }

  // Loads a page and waits for its title.
  void load(const std::string &path, const std::string &html, const std::string &title) {
    // The title tells that the new page has arrived, so give one that differs from the open
    // page's. With the same title the wait could end on the old page.
    http->route_html(path, "<!doctype html><title>" + title + "</title><style>body{margin:0}</style>" + html);
    webview_navigate(http->url(path).c_str());
    ASSERT_TRUE(turn_until([&] { return title == webview_get_state()->title && !webview_get_state()->loading; }));
    ASSERT_TRUE(turn_until([&] { return webview_frames_seen() > 0; }));
  }

  std::string eval(const std::string &script) {
    // The ids go on across tests, so a late answer to an earlier call is never taken for a new
    // one.
    static int next = 7000;
    int id = next++;
    webview_execute_script(id, script.c_str());
    std::string out = "<no answer>";
    // Only the page host runs meanwhile: the loop's page actions would take the answer, and input
    // still queued waits for the next turn.
    double end = plat_seconds() + 20;
    while (plat_seconds() < end) {
      webview_tick();
      int rid;
      char *text;
      bool mine = false;
      // Stops at the wanted answer and leaves later ones queued; earlier ones with another id are
      // freed and dropped.
      while (!mine && webview_pop_result(&rid, &text)) {
        mine = rid == id;
        if (mine) out = text;
        free(text);
      }
      if (mine) break;
      SDL_Delay(5);
    }
    return out;
  }
  // Asks again after every turn, so the script should only look and not change the page. It must
  // yield a boolean: the string 'true' would come back in quotes and not match.
  bool eventually(const std::string &script, double seconds = 10) {
    return turn_until([&] { return eval(script) == "true"; }, seconds);
  }

  // Screen coordinates of a CSS point of the page.
  std::string screen(int css_x, int css_y) {
    // Adds up the window's place, the page's place in the window and the CSS point. With the
    // window at 10,20 and the page at 0,40 in it, CSS 100,100 becomes "110 160". This holds only
    // at 96 DPI, where a CSS pixel is a window pixel.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(g_app.window->sdl_window, &wx, &wy);
    return std::to_string(wx + g_bar.page_rect[0] + css_x) + " " + std::to_string(wy + g_bar.page_rect[1] + css_y);
  }
  // The buttons are numbered as X does: 1 is the left, 2 the middle and 3 the right.
  void click(int css_x, int css_y, int button = 1) {
    xdo("mousemove " + screen(css_x, css_y) + " click " + std::to_string(button));
    settle();
  }
};
test_temp_dir *page_input::dir = nullptr;
test_http_server *page_input::http = nullptr;
bool page_input::started = false;

// The field covers 300 to 600 across and 300 to 330 down, so 400,315 hits it and 100,100 hits the
// bare page.
const char *kField = "<input id=f style='position:absolute;left:300px;top:300px;width:300px;height:30px'>";

}  // namespace

TEST_F(page_input, typing_reaches_a_page_field_after_the_address_bar_was_used) {
  load("/field", kField, "Field");
  click(400, 315);
  xdo("type --delay 20 ab");
  ASSERT_TRUE(eventually("document.getElementById('f').value === 'ab'")) << eval("document.getElementById('f').value");

  // The bar takes the keyboard and gives it back, by Esc and by a press on the page.
  xdo("key ctrl+l");
  // Esc must not be sent before the bar has the keyboard, or it would go to the page.
  ASSERT_TRUE(turn_until([] { return g_bar.field.focused; }, 5));
  xdo("key Escape");
  ASSERT_TRUE(turn_until([] { return !g_bar.field.focused; }, 5));
  click(400, 315);
  // A click puts the caret wherever it lands in the text. End moves it behind "ab", so that "cd"
  // is added and not inserted.
  xdo("key End");
  xdo("type --delay 20 cd");
  ASSERT_TRUE(eventually("document.getElementById('f').value === 'abcd'")) << eval("document.getElementById('f').value");

  xdo("key ctrl+l");
  ASSERT_TRUE(turn_until([] { return g_bar.field.focused; }, 5));
  click(400, 315);
  // No Esc was sent this time, so only the press on the page can have taken the focus from the
  // bar. click() has already let the app turn.
  ASSERT_FALSE(g_bar.field.focused);
  xdo("key End");
  xdo("type --delay 20 e");
  EXPECT_TRUE(eventually("document.getElementById('f').value === 'abcde'")) << eval("document.getElementById('f').value");
}

TEST_F(page_input, dragging_selects_text_and_moves_a_slider) {
  load("/drag",
       "<p id=p style='position:absolute;left:100px;top:200px;margin:0;font:20px sans-serif;white-space:nowrap'>"
       "Drag over these words to select them</p>"
       "<input id=r type=range min=0 max=100 value=0 style='position:absolute;left:100px;top:400px;width:400px'>",
       "Drag");
  // The press lands just inside the first letter, since the text begins at 100,200.
  xdo("mousemove " + screen(102, 212) + " mousedown 1");
  // Small steps with turns between them give the page a series of moves with the button held, as a
  // hand would, instead of one jump.
  for (int x = 130; x <= 400; x += 30) {
    xdo("mousemove " + screen(x, 212));
    settle(0.05);
  }
  xdo("mouseup 1");
  settle();
  EXPECT_TRUE(eventually("getSelection().toString().startsWith('Drag over')")) << eval("getSelection().toString()");

  // At value 0 the thumb sits at the left end, so 105 takes hold of it.
  xdo("mousemove " + screen(105, 410) + " mousedown 1");
  for (int x = 150; x <= 350; x += 50) xdo("mousemove " + screen(x, 410));
  xdo("mouseup 1");
  settle();
  // Letting go at 350 is about (350 - 100) / 400, or 62 percent of the way. The bound of 40 leaves
  // room for the thumb's width and for where it was gripped.
  EXPECT_TRUE(eventually("+document.getElementById('r').value >= 40")) << eval("document.getElementById('r').value");
}

TEST_F(page_input, drag_and_drop_inside_the_page) {
  load("/dnd", "", "Drop");
  // The source covers 600 to 660 across and the target 800 to 890. A target accepts a drop only if
  // its dragover handler prevents the default, and dlog keeps the order of events for the failure
  // message.
  eval("const d = document.createElement('div'); d.id = 'src'; d.draggable = true;"
       "d.style = 'position:absolute;left:600px;top:100px;width:60px;height:60px;background:red';"
       "const t = document.createElement('div'); t.style = 'position:absolute;left:800px;top:100px;width:90px;"
       "height:90px;background:blue'; document.body.append(d, t); window.dropped = false;"
       "t.addEventListener('dragover', e => e.preventDefault()); t.addEventListener('drop', () => dropped = true);"
       "window.dlog = []; for (const n of ['mousedown', 'dragstart', 'dragenter', 'drop', 'dragend', 'mouseup'])"
       "addEventListener(n, e => dlog.push(n + ':' + e.clientX)); 1");
  xdo("mousemove " + screen(630, 130) + " mousedown 1");
  // The last step is at 850,140, inside the target.
  for (int x = 650; x <= 850; x += 25) {
    xdo("mousemove " + screen(x, 140));
    settle(0.03);
  }
  // The engine takes a moment to hand the drag over; a person goes on moving over the target.
  for (int i = 0; i < 100 && eval("dlog.some(s => s.startsWith('dragenter'))") != "true"; ++i) {
    // Switches between 850 and 854, because a move to the place where the pointer already is would
    // send the page nothing.
    xdo("mousemove " + screen(850 + i % 2 * 4, 140));
    settle(0.05);
  }
  // Letting go before the engine has begun the drag would be a plain mouse release, with no drop.
  xdo("mouseup 1");
  settle();
  EXPECT_TRUE(eventually("dropped")) << eval("dlog.join(' ')");
}

TEST_F(page_input, space_scrolls_the_page_and_types_one_space_in_a_field) {
  load("/tall",
       std::string(kField) + "<div style='height:5000px'></div>"
                             "<script>window.ends=0;addEventListener('scrollend',()=>ends++)</script>",
       "Tall");
  click(100, 100);  // the page, not the field
  xdo("key space");
  // Counting scrollend events shows that the first scroll has come to rest before the next key
  // starts another.
  ASSERT_TRUE(eventually("ends === 1 && scrollY > 100")) << eval("scrollY");  // a smooth scroll ends
  xdo("key shift+space");
  ASSERT_TRUE(eventually("ends === 2 && scrollY === 0")) << eval("scrollY");

  click(400, 315);
  xdo("type --delay 20 'a b'");
  EXPECT_TRUE(eventually("document.getElementById('f').value === 'a b'")) << eval("document.getElementById('f').value");
  // The space typed into the field must not scroll as well, so the page is still at the top.
  EXPECT_EQ(eval("scrollY"), "0");
}

TEST_F(page_input, middle_click_on_a_link_opens_it_in_this_page) {
  // The target exists before the click, as the page may ask for it at once.
  http->route_html("/linked", "<title>Linked</title>");
  load("/links",
       "<a id=a href='/linked' style='position:absolute;left:200px;top:200px;font:30px sans-serif'>a link</a>",
       "Links");
  click(230, 215, 2);
  EXPECT_TRUE(turn_until([] { return std::string(webview_get_state()->title) == "Linked"; }, 15))
      << webview_get_state()->title;
  EXPECT_EQ(std::string(webview_get_state()->url), http->url("/linked"));

  // From a frame, the page itself goes there.
  http->route_html("/framed", "<style>body{margin:0}</style><a href='/from-frame' style='font:30px sans-serif'>in a frame</a>");
  http->route_html("/from-frame", "<title>From frame</title>");
  load("/frame-links", "<iframe src='/framed' style='position:absolute;left:100px;top:100px;border:0;width:400px;height:200px'></iframe>",
       "Frame links");
  // load() waits only for the outer page's title and loading state. The frame is of the same
  // origin, so the page's script can look inside it for the link.
  ASSERT_TRUE(eventually("!!frames[0].document.querySelector('a')"));
  // The frame starts at 100,100 without border or margin, so this is 30,15 inside it, on the
  // link's text.
  click(130, 115, 2);
  EXPECT_TRUE(turn_until([] { return std::string(webview_get_state()->title) == "From frame"; }, 15))
      << webview_get_state()->title;

  // Ctrl with the left button asks for a new tab as well.
  load("/links", "<a href='/ctrl' style='position:absolute;left:200px;top:200px;font:30px sans-serif'>a link</a>", "Links");
  http->route_html("/ctrl", "<title>Ctrl</title>");
  // Ctrl goes down and up within one xdotool call, so it cannot stay held for later input.
  xdo("mousemove " + screen(230, 215) + " keydown ctrl click 1 keyup ctrl");
  EXPECT_TRUE(turn_until([] { return std::string(webview_get_state()->title) == "Ctrl"; }, 15))
      << webview_get_state()->title;
}

namespace {
// The seen array records each event with the value at that moment, so both the order and the
// number of events can be checked. Cherry is disabled to show that the keyboard passes over it.
const char *kSelect =
    "<select id=s style='position:absolute;left:100px;top:100px;width:200px;font:16px sans-serif'>"
    "<option value=a>Apple<option value=b>Banana<option value=c disabled>Cherry<option value=d>Damson</select>"
    "<script>window.seen=[];for(const t of ['input','change'])"
    "document.getElementById('s').addEventListener(t,e=>seen.push(t+':'+e.target.value))</script>";
}  // namespace

TEST_F(page_input, a_select_list_opens_as_a_menu_and_hands_back_the_choice) {
  load("/select", kSelect, "Select");
  // By the pointer: the list opens under the control (28-unit rows after a 4-unit margin); the
  // second row (Banana) is chosen.
  int bottom = std::atoi(eval("Math.round(document.getElementById('s').getBoundingClientRect().bottom)").c_str());
  click(150, 110);
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  settle(0.5);  // the rows slide in
  // With the control's bottom at 125 the first row spans 129 to 157 and the second 157 to 185, so
  // the click goes to 171, the middle of Banana.
  click(150, bottom + 4 + 28 + 14);
  ASSERT_TRUE(eventually("document.getElementById('s').value === 'b'")) << eval("document.getElementById('s').value");
  EXPECT_FALSE(picker_menu_is_open());
  // One choice gives one input event and then one change event, as a select in the browser would.
  EXPECT_EQ(eval("seen.join(' ')"), "\"input:b change:b\"");
  EXPECT_EQ(eval("document.activeElement.id"), "\"s\"");

  // A slow press: the menu opens before the release, which stays the page's (no drag goes on).
  xdo("mousemove " + screen(150, 110) + " mousedown 1");
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  xdo("mouseup 1");
  settle();
  EXPECT_TRUE(picker_menu_is_open());
  xdo("key Escape");
  ASSERT_TRUE(turn_until([] { return !picker_menu_is_open(); }, 10));
  // held starts at -1, so 0 can only come from a real move with no button down. It would be 1 if
  // the page had missed the release.
  eval("window.held = -1; addEventListener('mousemove', e => held = e.buttons)");
  xdo("mousemove " + screen(400, 300));
  EXPECT_TRUE(eventually("held === 0")) << eval("held");

  // By the keyboard: Space opens it on the current row, Down passes the disabled row, Return takes.
  xdo("key space");
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  // The open row is Banana; Cherry is disabled, so one Down lands on Damson.
  xdo("key Down");
  xdo("key Return");
  ASSERT_TRUE(eventually("document.getElementById('s').value === 'd'")) << eval("document.getElementById('s').value");
  // Esc closes it and changes nothing; the page has the keyboard again.
  xdo("key alt+Down");
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  xdo("key Escape");
  ASSERT_TRUE(turn_until([] { return !picker_menu_is_open(); }, 10));
  // With the menu closed the page's own select takes the key, and Up goes from Damson past Cherry
  // to Banana.
  xdo("key Up");
  EXPECT_TRUE(eventually("document.getElementById('s').value === 'b'")) << eval("document.getElementById('s').value");
  // Three choices give three pairs of events. The menu closed by Esc adds none.
  EXPECT_EQ(eval("seen.join(' ')"), "\"input:b change:b input:d change:d input:b change:b\"");
}

TEST_F(page_input, a_long_select_list_is_paged_through_its_later_and_earlier_rows) {
  std::string options;
  for (int i = 0; i < 40; ++i) options += "<option value=o" + std::to_string(i) + ">Option " + std::to_string(i);
  load("/long", "<select id=s style='position:absolute;left:100px;top:100px'>" + options + "</select>", "Long");
  eval("document.getElementById('s').focus()");
  xdo("key space");
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  // Up on the first row wraps round to the last one.
  xdo("key Up Return");  // from Option 0 up to the last row: LATER
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  xdo("key Down Down Return");  // EARLIER, then the first of the later options
  // The first part holds Option 0 to Option 22 and the LATER row, so the second starts at Option
  // 23. Another number of rows in a part would change this value.
  EXPECT_TRUE(eventually("document.getElementById('s').value === 'o23'")) << eval("document.getElementById('s').value");
}

TEST_F(page_input, a_select_in_a_frame_of_the_same_site_opens_under_its_control) {
  http->route_html("/inner", "<style>body{margin:0}</style>"
                             "<select id=s style='position:absolute;left:20px;top:30px;width:150px'>"
                             "<option>One<option>Two<option>Three</select>");
  load("/outer",
       "<iframe src='/inner' style='position:absolute;left:200px;top:150px;width:400px;height:300px;"
       "border:5px solid gray'></iframe>",
       "Outer");
  ASSERT_TRUE(eventually("!!frames[0].document.getElementById('s')"));
  // The frame's place, its border and a point inside it add up to 245,190. In the frame that is
  // 40,35, within the select that starts at 20,30.
  click(200 + 5 + 40, 150 + 5 + 35);
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  // Under the control: the rectangle was carried through the frame's place and border.
  float s = g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1;
  int bottom = std::atoi(eval("Math.round(frames[0].document.getElementById('s').getBoundingClientRect().bottom)").c_str());
  // 150 is the frame's top and 5 its border; bottom is measured inside the frame. The 1.5 allows
  // for rounding.
  EXPECT_NEAR(g_bar.page_rect[1] / s + 150 + 5 + bottom, picker_menu_anchor_y(), 1.5);
  xdo("key Down Down Return");
  // The options have no value attribute, so their text is their value.
  EXPECT_TRUE(eventually("frames[0].document.getElementById('s').value === 'Three'"))
      << eval("frames[0].document.getElementById('s').value");
}

TEST_F(page_input, date_and_colour_pickers_yield_valid_values) {
  load("/pickers",
       "<input id=d type=date value=2026-02-27 style='position:absolute;left:100px;top:100px;width:200px'>"
       "<input id=c type=color value=#123456 style='position:absolute;left:100px;top:300px'>"
       "<script>window.seen=[];for(const id of ['d','c'])"
       "document.getElementById(id).addEventListener('change',e=>seen.push(e.target.value))</script>",
       "Pickers");
  eval("document.getElementById('d').focus()");
  xdo("key alt+Down");
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  xdo("key Down Down Return");  // KEEP, TODAY, +1 DAY: the picker stays open
  ASSERT_TRUE(eventually("document.getElementById('d').value === '2026-02-28'")) << eval("document.getElementById('d').value");
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  // One day after 28 February must roll over into March, as 2026 is not a leap year.
  xdo("key Down Down Return");
  ASSERT_TRUE(eventually("document.getElementById('d').value === '2026-03-01'")) << eval("document.getElementById('d').value");
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  xdo("key Escape");
  ASSERT_TRUE(turn_until([] { return !picker_menu_is_open(); }, 10));

  click(110, 310);
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  xdo("key Down Down Down Down Down Return");  // KEEP, BLACK, WHITE, GREY, SILVER, RED
  EXPECT_TRUE(eventually("document.getElementById('c').value === '#ff0000'")) << eval("document.getElementById('c').value");
  // Each choice fires one change event, and closing the date picker by Esc fires none.
  EXPECT_EQ(eval("seen.join(' ')"), "\"2026-02-28 2026-03-01 #ff0000\"");
}

TEST_F(page_input, datalist_suggestions_open_from_the_keyboard) {
  load("/list",
       "<input id=l list=fruit style='position:absolute;left:100px;top:100px;width:200px'>"
       "<datalist id=fruit><option value=Apple><option value=Apricot><option value=Banana></datalist>",
       "List");
  click(150, 110);
  // "ap" fits Apple and Apricot but not Banana, so two suggestions are left.
  xdo("type --delay 20 ap");
  xdo("key Down");
  ASSERT_TRUE(turn_until([] { return picker_menu_is_open(); }, 10));
  // Nothing is chosen when the suggestions open, so the first Down takes Apple and the second
  // Apricot.
  xdo("key Down Down Return");  // Apple, Apricot
  EXPECT_TRUE(eventually("document.getElementById('l').value === 'Apricot'")) << eval("document.getElementById('l').value");
  eval("document.getElementById('l').blur()");
  // After the blur the field must be tied to its datalist again. Without its list attribute, list
  // would be null and the script could not answer with the id.
  EXPECT_EQ(eval("document.getElementById('l').list.id"), "\"fruit\"");  // lent only while focused
}
