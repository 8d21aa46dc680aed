// What the page leaves to the browser's context menu, and input-method composition, against real
// Chromium with pages on 127.0.0.1.
#include "test_webview.h"

#include <gtest/gtest.h>

namespace {

using host_fixture = webview_host_fixture;

void click(uint8_t button, int x, int y) { test_webview_click(x, y, button); }

bool next_menu() { return test_webview_wait_event(WEBVIEW_EVENT_CONTEXT_MENU); }

const char *const kPage =
    "<!doctype html><title>Ctx</title><style>body{margin:0}*{position:absolute;left:0;width:180px;height:30px}"
    "</style><a id=l href='/next?x=1' style='top:0'>a link</a>"
    "<img id=i style='top:40px' src='data:image/gif;base64,R0lGODlhAQABAAAAACw='>"
    "<input id=f style='top:80px' value='some words'><p id=p style='top:120px;margin:0'>plain text</p>"
    "<div id=own style='top:160px' oncontextmenu='event.preventDefault()'>own menu</div>"
    "<input id=ro readonly style='top:200px' value='fixed'>";

TEST_F(host_fixture, a_right_click_says_what_lies_under_it) {
  http.route_html("/ctx", kPage);
  start();
  WEBVIEW_LOAD(http.url("/ctx"));
  struct {
    int y;
    std::string link, image;
    bool editable, selection;
  } cases[] = {
      {10, http.url("/next?x=1"), "", false, false},
      {50, "", "data:image/gif;base64,R0lGODlhAQABAAAAACw=", false, false},
      {90, "", "", true, false},
      {130, "", "", false, false},
      {210, "", "", false, false},  // a read-only field takes no cut or paste
  };
  for (auto &c : cases) {
    click(SDL_BUTTON_RIGHT, 20, c.y);
    ASSERT_TRUE(next_menu()) << c.y;
    const webview_context *info = webview_context_info();
    EXPECT_EQ(info->link, c.link) << c.y;
    EXPECT_EQ(info->image, c.image) << c.y;
    EXPECT_EQ(info->editable, c.editable) << c.y;
    EXPECT_EQ(info->x, 20);
    EXPECT_EQ(info->y, c.y);
  }
  // The menu key opens it for the focused element, where that element is.
  eval("document.getElementById('l').focus();1");
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_APPLICATION;
  key.key.keysym.sym = SDLK_APPLICATION;
  webview_page_input(&key);
  key.type = SDL_KEYUP;
  webview_page_input(&key);
  ASSERT_TRUE(next_menu());
  EXPECT_EQ(webview_context_info()->link, http.url("/next?x=1"));
  EXPECT_LT(webview_context_info()->y, 30);
  // A selection shows as such.
  eval("getSelection().selectAllChildren(document.getElementById('p')); 1");
  click(SDL_BUTTON_RIGHT, 20, 130);
  ASSERT_TRUE(next_menu());
  EXPECT_TRUE(webview_context_info()->selection);
}

TEST_F(host_fixture, the_page_menu_and_forged_reports_show_no_browser_menu) {
  http.route_html("/ctx", kPage);
  start();
  WEBVIEW_LOAD(http.url("/ctx"));
  // A page that shows its own menu keeps it.
  click(SDL_BUTTON_RIGHT, 20, 170);
  // A report the page forges is not taken, at a right-click or without one.
  const char *forge =
      "oncontextmenu=()=>chrome.webview.postMessage(JSON.stringify({t:'ctx',link:'https://evil.test/',k:'x'}));1";
  eval(forge);
  click(SDL_BUTTON_RIGHT, 20, 170);
  eval("chrome.webview.postMessage(JSON.stringify({t:'ctx',link:'https://evil.test/'}));1");
  eval("oncontextmenu=null;1");
  // The next menu is the real one (none of the above came first), and a script address is never offered.
  eval("document.getElementById('l').href='javascript:alert(1)';1");
  click(SDL_BUTTON_RIGHT, 20, 10);
  ASSERT_TRUE(next_menu());
  EXPECT_STREQ(webview_context_info()->link, "");
}

SDL_Event editing(const char *text, int start, int length) {
  SDL_Event ev{};
  ev.type = SDL_TEXTEDITING;
  snprintf(ev.edit.text, sizeof ev.edit.text, "%s", text);
  ev.edit.start = start;
  ev.edit.length = length;
  return ev;
}

TEST_F(host_fixture, an_input_method_composes_then_commits_into_the_field) {
  http.route_html("/ime", "<!doctype html><style>body{margin:0}</style>"
                          "<input id=f style='position:absolute;left:0;top:0;width:200px;height:30px' value='x'>"
                          "<script>window.log=[];for(const k of ['compositionstart','compositionupdate','compositionend'])"
                          "f.addEventListener(k,e=>log.push(k.slice(11)+':'+e.data))</script>");
  start();
  WEBVIEW_LOAD(http.url("/ime"));
  SDL_StopTextInput();  // as the bar's field does when it lets the keyboard go
  click(SDL_BUTTON_LEFT, 150, 15);
  EXPECT_TRUE(SDL_IsTextInputActive());  // the page takes text (and compositions) again
  SDL_Event steps[] = {editing("に", 1, 0), editing("にほん", 3, 0), editing("日本", 0, 2)};
  for (SDL_Event &s : steps) EXPECT_TRUE(webview_page_input(&s));
  EXPECT_TRUE(pump_until([&] { return eval("f.value==='x日本'") == "true"; }, 10)) << eval("f.value");
  EXPECT_EQ(eval("[f.selectionStart,f.selectionEnd].join()"), "\"1,3\"");  // the converted part, selected
  SDL_Event commit{};
  commit.type = SDL_TEXTINPUT;
  snprintf(commit.text.text, sizeof commit.text.text, "%s", "日本");
  EXPECT_TRUE(webview_page_input(&commit));
  EXPECT_TRUE(pump_until([&] { return eval("log.at(-1)==='end:日本'") == "true"; }, 10)) << eval("log.join()");
  EXPECT_EQ(eval("f.value==='x日本'"), "true");
  EXPECT_EQ(eval("log[0]"), "\"start:\"");
  // An abandoned composition leaves the field as it was.
  SDL_Event again = editing("か", 1, 0), gone = editing("", 0, 0);
  webview_page_input(&again);
  webview_page_input(&gone);
  EXPECT_TRUE(pump_until([&] { return eval("log.at(-1)") == "\"end:\""; }, 10)) << eval("log.join()");
  EXPECT_EQ(eval("log.slice(-3).join()==='update:か,update:,end:'"), "true") << eval("log.join()");
  EXPECT_EQ(eval("f.value==='x日本'"), "true");
}

}  // namespace
