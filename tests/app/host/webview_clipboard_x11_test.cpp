// The page's copy, cut and paste with the desktop clipboard (X11's CLIPBOARD, read and written by
// xclip), against real Chromium with a page on 127.0.0.1.
#include "test_webview.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using host_fixture = webview_host_fixture;

SDL_Event key_down(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod) {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.keysym.scancode = sc;
  ev.key.keysym.sym = sym;
  ev.key.keysym.mod = mod;
  return ev;
}

void press_keys(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod) {
  SDL_Event down = key_down(sc, sym, mod), up = down;
  up.type = SDL_KEYUP;
  webview_page_input(&down);
  webview_page_input(&up);
}

void click(int x, int y) { test_webview_click(x, y); }

struct clipboard_fixture : host_fixture {
  void SetUp() override {
    if (!getenv("DISPLAY") || test_run_command("command -v xclip").empty()) GTEST_SKIP() << "needs an X display and xclip";
    host_fixture::SetUp();
  }
  // What another program reads from the clipboard; SDL answers it while the loop runs.
  std::string desktop_clipboard() {
    std::string out = dir.file("xclip-out"), done = dir.file("xclip-done");
    unlink(done.c_str());
    test_run_command("(xclip -o -selection clipboard > '" + out + "' 2>/dev/null; touch '" + done + "') >/dev/null 2>&1 &");
    pump_until([&] { return access(done.c_str(), F_OK) == 0; }, 20);
    return test_read_file(out);
  }
  // The clipboard as another program reads it once it shows `want` (the copy travels through the
  // page first), or what it holds when it never does.
  std::string desktop_clipboard_becomes(const std::string &want) {
    std::string got;
    for (int i = 0; i < 50 && (got = desktop_clipboard()) != want; ++i) pump_until([] { return false; }, 0.1);
    return got;
  }
  void desktop_copies(const std::string &text) {
    test_write_file(dir.file("xclip-in"), text);
    test_run_command("xclip -i -selection clipboard '" + dir.file("xclip-in") + "' >/dev/null 2>&1");
  }
};

TEST_F(clipboard_fixture, text_moves_between_the_page_and_the_desktop_both_ways) {
  http.route_html("/clip", "<!doctype html><style>body{margin:0}*{position:absolute;left:0;width:300px;height:30px}</style>"
                           "<textarea id=t style='top:0'></textarea><p id=p style='top:50px;margin:0'>Copy this text</p>"
                           "<div id=own style='top:100px'>custom</div>"
                           "<button id=b style='top:150px' onclick=\"navigator.clipboard.writeText('from a button')\">copy</button>"
                           "<script>window.pasted='';t.onpaste=e=>pasted=e.clipboardData.getData('text/plain');"
                           "own.oncopy=e=>{e.preventDefault();e.clipboardData.setData('text/plain','made by the page')}</script>");
  start();
  WEBVIEW_LOAD(http.url("/clip"));

  // A click on the field, and the page has taken it (clicks travel apart from scripts).
  auto click_field = [&] {
    click(100, 15);
    ASSERT_TRUE(pump_until([&] { return eval("document.activeElement===t") == "true"; }, 20));
  };
  // Paste: the desktop's text goes into the field, and the page's paste event sees it.
  desktop_copies("from the desktop é");
  click_field();
  press_keys(SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL);
  ASSERT_TRUE(pump_until([&] { return eval("t.value==='from the desktop é'") == "true"; }, 20)) << eval("t.value");
  EXPECT_EQ(eval("pasted==='from the desktop é'"), "true");

  // Copy: the page's selection reaches the desktop.
  eval("document.activeElement.blur();getSelection().selectAllChildren(p);1");
  press_keys(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(desktop_clipboard_becomes("Copy this text"), "Copy this text");

  // A page that fills the clipboard itself has the last word.
  eval("getSelection().selectAllChildren(own);1");
  press_keys(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(desktop_clipboard_becomes("made by the page"), "made by the page");

  // A copy button that writes the clipboard itself.
  click(100, 165);
  EXPECT_EQ(desktop_clipboard_becomes("from a button"), "from a button");

  // Cut from the field through the edit commands the context menu uses.
  click_field();
  webview_edit_command(WEBVIEW_EDIT_SELECT_ALL);
  webview_edit_command(WEBVIEW_EDIT_CUT);
  ASSERT_TRUE(pump_until([&] { return eval("t.value") == "\"\""; }, 20)) << eval("t.value");
  EXPECT_EQ(desktop_clipboard_becomes("from the desktop é"), "from the desktop é");

  // A copy the page makes with no user action behind it stays off the desktop (its report, if
  // any, comes before the script's answer).
  eval("getSelection().selectAllChildren(p);document.execCommand('copy');1");
  EXPECT_EQ(desktop_clipboard(), "from the desktop é");
  click_field();
  webview_edit_command(WEBVIEW_EDIT_PASTE);
  ASSERT_TRUE(pump_until([&] { return eval("t.value==='from the desktop é'") == "true"; }, 20)) << eval("t.value");
}

}  // namespace
