// The page's dialogs and sign-in over the whole browser window with the real engine: each kind
// answered both ways by keys and clicks, questions one at a time, closing always possible, the
// typed credentials reaching a Basic-auth server; and fullscreen switched only by the engine.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_state.h"
#include "app/bar.h"
#include "app/host/webview.h"
#include "app/host/webview_dialogs.h"
#include "app/page_prompt.h"
#include "kit/draw/wick_window.h"
#include "test_app.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

const webview_prompt &shown() { return *webview_prompt_shown(); }

// Waits until the panel shows a question of this kind (drawn at least once); false after a while.
bool wait_question(int kind) {
  return test_app_turn_until(
      [&] {
        int x, y;
        return shown().kind == kind && page_prompt_blocks_page() && page_prompt_button_point(true, &x, &y);
      },
      20);
}

bool wait_title(const std::string &t) {
  return test_app_turn_until([&] { return test_app_title() == t; }, 20);
}

void click_button(bool ok) {
  int x = 0, y = 0;
  ASSERT_TRUE(page_prompt_button_point(ok, &x, &y));
  test_app_click(x, y);
}

struct app_session {
  test_app_profile profile;
  bool started = false;
  explicit app_session(const std::string &url) { started = test_app_start(url); }
  ~app_session() {
    if (started) app_shutdown();
  }
};

const char kDialogs[] =
    "<!doctype html><title>start</title><script>"
    "const q=new URLSearchParams(location.search).get('k');"
    "onload=()=>setTimeout(()=>{"
    "if(q==='alert'){alert('Hi there');document.title='after alert';}"
    "if(q==='confirm')document.title='confirm='+confirm('Sure?');"
    "if(q==='prompt')document.title='prompt='+prompt('Name?','Ann');"
    "},50);</script>";

}  // namespace

TEST(PagePrompt, EachDialogKindIsAnsweredBothWaysAndThePageSeesTheAnswer) {
  test_http_server http;
  http.route_html("/d", kDialogs);
  app_session app(http.url("/d"));
  ASSERT_TRUE(app.started);
  ASSERT_TRUE(wait_title("start")) << webview_get_state()->message;

  auto enter = [] { test_app_key(SDLK_RETURN); };
  auto esc = [] { test_app_key(SDLK_ESCAPE); };
  struct row {
    const char *kind_name;
    int kind;
    const char *message;
    std::function<void()> answer;
    const char *title;
  } rows[] = {
      {"alert", WEBVIEW_PROMPT_ALERT, "Hi there", enter, "after alert"},
      {"alert", WEBVIEW_PROMPT_ALERT, "Hi there", esc, "after alert"},
      {"confirm", WEBVIEW_PROMPT_CONFIRM, "Sure?", enter, "confirm=true"},
      {"confirm", WEBVIEW_PROMPT_CONFIRM, "Sure?", esc, "confirm=false"},
      {"confirm", WEBVIEW_PROMPT_CONFIRM, "Sure?", [] { test_app_key(SDLK_TAB); test_app_key(SDLK_RETURN); },
       "confirm=false"},  // Tab moves from OK to CANCEL
      {"confirm", WEBVIEW_PROMPT_CONFIRM, "Sure?", [] { click_button(true); }, "confirm=true"},
      {"confirm", WEBVIEW_PROMPT_CONFIRM, "Sure?", [] { click_button(false); }, "confirm=false"},
      {"prompt", WEBVIEW_PROMPT_PROMPT, "Name?", enter, "prompt=Ann"},
      {"prompt", WEBVIEW_PROMPT_PROMPT, "Name?", [] { test_app_text("Bob"); test_app_key(SDLK_RETURN); },
       "prompt=Bob"},  // the suggestion is selected, so typing replaces it
      {"prompt", WEBVIEW_PROMPT_PROMPT, "Name?", esc, "prompt=null"},
      {"prompt", WEBVIEW_PROMPT_PROMPT, "Name?",
       [] { test_app_key(SDLK_TAB); test_app_key(SDLK_TAB); test_app_key(SDLK_SPACE); }, "prompt=Ann"},  // OK by Space
  };
  int n = 0;
  for (const row &r : rows) {
    SCOPED_TRACE(std::string(r.kind_name) + " answered to " + r.title);
    webview_navigate(http.url("/d?k=" + std::string(r.kind_name) + "&n=" + std::to_string(++n)).c_str());
    ASSERT_TRUE(wait_question(r.kind)) << "kind " << shown().kind;
    EXPECT_STREQ(shown().message, r.message);
    EXPECT_NE(std::string(shown().origin).find("127.0.0.1"), std::string::npos) << shown().origin;
    r.answer();
    ASSERT_TRUE(wait_title(r.title)) << test_app_title();
    EXPECT_FALSE(page_prompt_blocks_page());
  }
}

TEST(PagePrompt, LeavingAPageThatAsksIsTheUsersChoice) {
  test_http_server http;
  http.route_html("/leave",
                  "<!doctype html><title>armed</title><a href='/left' style='position:fixed;inset:0;display:block'>go</a>"
                  "<script>onbeforeunload=(e)=>{e.preventDefault();e.returnValue='';};</script>");
  http.route_html("/left", "<!doctype html><title>Left</title>gone");
  app_session app(http.url("/leave"));
  ASSERT_TRUE(app.started);
  ASSERT_TRUE(wait_title("armed"));
  // A link click gives the page the user's gesture the engine wants before it asks.
  int cx = (int)(g_app.window->width * g_app.window->dpi_scale / 2), cy = (int)(g_app.window->height * g_app.window->dpi_scale / 2);
  test_app_click(cx, cy);
  ASSERT_TRUE(wait_question(WEBVIEW_PROMPT_LEAVE));
  test_app_key(SDLK_ESCAPE);  // stay
  ASSERT_TRUE(test_app_turn_until([] { return !page_prompt_blocks_page(); }, 10));
  webview_execute_script(-1, "document.title='still here'");
  ASSERT_TRUE(wait_title("still here"));
  EXPECT_NE(std::string(webview_get_state()->url).find("/leave"), std::string::npos);

  test_app_click(cx, cy);
  ASSERT_TRUE(wait_question(WEBVIEW_PROMPT_LEAVE));
  click_button(true);  // leave
  ASSERT_TRUE(wait_title("Left"));
}

TEST(PagePrompt, QuestionsWaitTheirTurnAndClosingTheWindowAlwaysWorks) {
  test_http_server http;
  // The frame from another site runs in its own renderer, so its alert comes while the page's own
  // is still open.
  http.route_html("/child", "<!doctype html><script>alert('from the frame')</script>");
  http.route_html("/stack", "<!doctype html><title>stack</title><iframe src='" + http.url("/child", "localhost") +
                                "'></iframe><script>onload=()=>{for(let i=1;i<=3;i++)alert('n'+i);"
                                "document.title='all done';};</script>");
  app_session app(http.url("/stack"));
  ASSERT_TRUE(app.started);
  std::set<std::string> seen;
  uint32_t last_serial = 0;
  while (seen.size() < 4) {
    ASSERT_TRUE(test_app_turn_until([&] { return shown().kind == WEBVIEW_PROMPT_ALERT && shown().serial != last_serial; }, 20))
        << "seen " << seen.size();
    ASSERT_TRUE(wait_question(WEBVIEW_PROMPT_ALERT));
    last_serial = shown().serial;
    EXPECT_TRUE(seen.insert(shown().message).second) << "shown twice: " << shown().message;
    test_app_key(SDLK_RETURN);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"n1", "n2", "n3", "from the frame"}));
  ASSERT_TRUE(wait_title("all done"));

  // Going elsewhere while a question is shown withdraws it.
  http.route_html("/ask", "<!doctype html><script>onload=()=>setTimeout(()=>confirm('Stay?'),50)</script>");
  http.route_html("/elsewhere", "<!doctype html><title>elsewhere</title>");
  webview_navigate(http.url("/ask").c_str());
  ASSERT_TRUE(wait_question(WEBVIEW_PROMPT_CONFIRM));
  webview_navigate(http.url("/elsewhere").c_str());
  ASSERT_TRUE(wait_title("elsewhere"));
  ASSERT_TRUE(test_app_turn_until([] { return !page_prompt_blocks_page(); }, 10));
  EXPECT_EQ(shown().kind, WEBVIEW_PROMPT_NONE);

  // A page that asks without end never keeps the window open.
  webview_execute_script(-1, "setTimeout(()=>{for(;;)alert('again')},0)");
  ASSERT_TRUE(wait_question(WEBVIEW_PROMPT_ALERT));
  test_app_key(SDLK_w, KMOD_LCTRL);
  ASSERT_TRUE(test_app_turn_until([] { return !app_running; }, 10));
}

TEST(PagePrompt, SignInSendsTheTypedCredentialsAndCancelCancels) {
  test_http_server http;
  http.route_html("/secret", "<!doctype html><title>Welcome</title>in");
  http.require_basic_auth("/secret", "ann:s3cret pw", "Members", "<!doctype html><title>Denied</title>no");
  http.route_html("/start", "<!doctype html><title>start</title>");
  app_session app(http.url("/start"));
  ASSERT_TRUE(app.started);
  ASSERT_TRUE(wait_title("start"));

  webview_navigate(http.url("/secret?try=1").c_str());
  ASSERT_TRUE(wait_question(WEBVIEW_PROMPT_SIGN_IN));
  EXPECT_STREQ(shown().realm, "Members");
  EXPECT_NE(std::string(shown().origin).find("127.0.0.1"), std::string::npos);
  EXPECT_FALSE(shown().proxy);
  // Wrong credentials: the server asks again, and the person is asked again.
  uint32_t first = shown().serial;
  test_app_text("ann");
  test_app_key(SDLK_TAB);
  test_app_text("wrong");
  test_app_key(SDLK_RETURN);
  ASSERT_TRUE(test_app_turn_until([&] { return shown().kind == WEBVIEW_PROMPT_SIGN_IN && shown().serial != first; }, 20));
  ASSERT_TRUE(wait_question(WEBVIEW_PROMPT_SIGN_IN));
  click_button(false);  // cancel: the page gets the server's refusal
  ASSERT_TRUE(wait_title("Denied"));

  webview_navigate(http.url("/secret?try=2").c_str());
  ASSERT_TRUE(wait_question(WEBVIEW_PROMPT_SIGN_IN));
  test_app_text("ann");
  test_app_key(SDLK_TAB);
  test_app_text("s3cret pw");
  test_app_key(SDLK_RETURN);
  ASSERT_TRUE(wait_title("Welcome")) << [&] {
    std::string seen = test_app_title() + " kind " + std::to_string(shown().kind);
    for (const test_http_request &r : http.requests()) seen += "\n" + r.path + " [" + r.authorization + "]";
    return seen;
  }();
  bool sent = false;
  for (const test_http_request &r : http.requests())
    if (r.path == "/secret?try=2" && r.authorization == "Basic YW5uOnMzY3JldCBwdw==") sent = true;
  EXPECT_TRUE(sent);

  // Two pictures behind one challenge ask once; the answer lets both in.
  static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                            "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;";
  for (const char *path : {"/pics/a.gif", "/pics/b.gif"}) {
    http.route(path, test_http_response{200, "image/gif", std::string(gif, sizeof gif - 1), {}});
    http.require_basic_auth(path, "bo:pw", "Pictures", "no");
  }
  http.route_html("/gallery", "<!doctype html><title>gallery</title><script>let n=0;const done=()=>{if(++n===2)"
                              "document.title='loaded '+[...document.images].map(i=>i.naturalWidth).join(',');};</script>"
                              "<img src='/pics/a.gif' onload='done()' onerror='done()'>"
                              "<img src='/pics/b.gif' onload='done()' onerror='done()'>");
  webview_navigate(http.url("/gallery").c_str());
  ASSERT_TRUE(wait_question(WEBVIEW_PROMPT_SIGN_IN));
  EXPECT_STREQ(shown().realm, "Pictures");
  uint32_t asked = shown().serial;
  // Both refused once, so both challenges wait behind the one question.
  ASSERT_TRUE(test_app_turn_until([&] { return http.hits("/pics/a.gif") >= 1 && http.hits("/pics/b.gif") >= 1; }, 20));
  for (int i = 0; i < 30; ++i) app_turn();
  test_app_text("bo");
  test_app_key(SDLK_TAB);
  test_app_text("pw");
  test_app_key(SDLK_RETURN);
  ASSERT_TRUE(wait_title("loaded 1,1")) << [&] {
    std::string seen = test_app_title() + " kind " + std::to_string(shown().kind) + " realm " + shown().realm;
    for (const test_http_request &r : http.requests()) seen += "\n" + r.path + " [" + r.authorization + "]";
    return seen;
  }();
  EXPECT_TRUE(shown().kind == WEBVIEW_PROMPT_NONE || shown().serial == asked) << "asked again for the same realm";

  // Esc is a cancel as well.
  webview_navigate(http.url("/secret?try=3", "localhost").c_str());
  ASSERT_TRUE(wait_question(WEBVIEW_PROMPT_SIGN_IN));
  test_app_key(SDLK_ESCAPE);
  ASSERT_TRUE(wait_title("Denied"));
}

TEST(PageFullscreen, OnlyTheEnginesOwnEventSwitchesAndEscReachesThePage) {
  test_http_server http;
  http.route_html("/fs",
                  "<!doctype html><title>fs</title>"
                  "<button style='position:fixed;inset:0' onclick='document.documentElement.requestFullscreen()'>go</button>"
                  "<script>let n=0;document.addEventListener('keydown',(e)=>{if(e.key==='Escape')document.title='esc '+(++n);});"
                  "onload=()=>{chrome.webview.postMessage(JSON.stringify({t:'fullscreen',on:true}));"
                  "document.dispatchEvent(new Event('fullscreenchange'));document.title='posted';};</script>");
  app_session app(http.url("/fs"));
  ASSERT_TRUE(app.started);
  ASSERT_TRUE(wait_title("posted"));
  for (int i = 0; i < 20; ++i) app_turn();
  EXPECT_FALSE(g_loop.page_fullscreen) << "a page's own message or event switched the window";

  // Not fullscreen: Esc opens the bar, and the page sees the key as well.
  test_app_key(SDLK_ESCAPE);
  ASSERT_TRUE(wait_title("esc 1"));
  EXPECT_TRUE(g_bar.field.focused);
  test_app_key(SDLK_ESCAPE);  // back to the page
  ASSERT_TRUE(test_app_turn_until([] { return !g_bar.field.focused && webview_has_focus(); }, 5));

  int cx = (int)(g_app.window->width * g_app.window->dpi_scale / 2), cy = (int)(g_app.window->height * g_app.window->dpi_scale / 2);
  test_app_click(cx, cy);
  ASSERT_TRUE(test_app_turn_until([] { return g_loop.page_fullscreen; }, 20));
  // Fullscreen: Esc is the engine's way out, and the bar stays closed.
  test_app_key(SDLK_ESCAPE);
  ASSERT_TRUE(test_app_turn_until([] { return !g_loop.page_fullscreen; }, 20));
  EXPECT_FALSE(g_bar.field.focused);
}
