// The page host against real headless Chromium and pages served on 127.0.0.1 by the test.
#include "app/host/request_filter.h"
#include "app/host/webview.h"
#include "app/host/webview_dialogs.h"
#include "platform/plat_engine.h"
#include "test_http_server.h"
#include "test_support.h"
#include "test_webview.h"
#include "webview_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(webview_classify, follows_the_table) {
  struct { bool ok; int web, http, kind; } cases[] = {
      {true, 0, 404, 1}, {false, 12, 410, 1}, {true, 0, 503, 2}, {true, 0, 200, 0},  {false, 14, 0, 0},
      {false, 0, 0, 0},  {false, 1, 0, 7},    {false, 5, 0, 7},  {false, 3, 0, 0},   {false, 13, 0, 3},
      {false, 12, 0, 4}, {false, 9, 0, 4},    {false, 7, 0, 5},  {false, 11, 0, 6},  {false, 15, 0, 0},
  };
  for (auto &c : cases) EXPECT_EQ(webview_classify(c.ok, c.web, c.http), c.kind) << c.web << " " << c.http;
}

TEST(webview_rings, event_ring_keeps_fifteen_and_result_ring_sixty_three) {
  webview_event ev;
  while (webview_pop_event(&ev)) {
  }
  // Sixteen shortcut keys in one turn: the sixteenth is lost.
  for (int i = 0; i < 16; ++i) webview_filter_accelerator('L', 1);
  int n = 0;
  while (webview_pop_event(&ev)) {
    EXPECT_EQ(ev.kind, WEBVIEW_EVENT_KEY);
    EXPECT_EQ(ev.value, 'L');
    EXPECT_EQ(ev.mods, 1);
    ++n;
  }
  EXPECT_EQ(n, 15);
  for (int i = 0; i < 70; ++i) webview_post_result(i, i == 3 ? nullptr : "x");
  webview_post_result(-1, "dropped");
  int id;
  char *text;
  n = 0;
  while (webview_pop_result(&id, &text)) {
    EXPECT_EQ(id, n);
    EXPECT_STREQ(text, n == 3 ? "null" : "x");
    free(text);
    ++n;
  }
  EXPECT_EQ(n, 63);
}

TEST(webview_accelerators, only_the_browser_shortcuts_are_kept_from_the_page) {
  struct { int vk, mods; bool handled, pushed; } cases[] = {
      {0x70, 0, true, true},  {0x75, 0, true, true},  {'L', 1, true, true},  {0xBC, 1, true, true},
      {'N', 3, true, true},   {'B', 3, true, true},   {'D', 4, true, true},  {0x1B, 0, false, true},
      {'W', 3, false, false}, {'L', 0, false, false}, {0x70, 1, false, false}, {0x1B, 2, false, false},
  };
  for (auto &c : cases) {
    webview_event ev;
    while (webview_pop_event(&ev)) {
    }
    EXPECT_EQ(webview_filter_accelerator(c.vk, c.mods), c.handled) << c.vk << " " << c.mods;
    EXPECT_EQ(webview_pop_event(&ev), c.pushed) << c.vk << " " << c.mods;
  }
}

TEST_F(host_fixture, calls_without_a_view_answer_at_once) {
  webview_execute_script(1, "1+1");
  webview_call_cdp(2, "Runtime.evaluate", "");
  webview_capture_png(3, dir.file("x.png").c_str());
  const char *want[] = {"null", "{\"error\":\"no page\"}", "false"};
  for (int i = 0; i < 3; ++i) {
    int id;
    char *text;
    ASSERT_TRUE(webview_pop_result(&id, &text));
    EXPECT_EQ(id, i + 1);
    EXPECT_STREQ(text, want[i]);
    free(text);
  }
}

TEST_F(host_fixture, missing_engine_binary_fails_with_the_runtime_message) {
  plat_engine_config cfg = config();
  cfg.binary = dir.file("no-such-engine");
  webview_set_engine_config(&cfg);
  EXPECT_FALSE(webview_start(nullptr, dir.file("profile").c_str(), nullptr, true, true, false));
  EXPECT_TRUE(webview_get_state()->failed);
  EXPECT_STREQ(webview_get_state()->message, "NO WEBVIEW2 RUNTIME 0x80070002");
}

TEST_F(host_fixture, an_engine_that_dies_at_once_fails_after_three_retries) {
  plat_engine_config cfg = config();
  cfg.binary = "/bin/false";
  webview_set_engine_config(&cfg);
  ASSERT_TRUE(webview_start(nullptr, dir.file("profile").c_str(), nullptr, true, true, false));
  ASSERT_TRUE(pump_until([] { return webview_get_state()->failed; }));
  EXPECT_STREQ(webview_get_state()->message, "NO WEBVIEW2 RUNTIME 0x80004005");
  EXPECT_FALSE(webview_get_state()->ready);
}

TEST_F(host_fixture, page_title_and_address_reach_the_state_block) {
  http.route_html("/first", "<!doctype html><title>First</title>one");
  http.route_html("/second", "<!doctype html><title>Second &amp; more</title>two");
  // An address given before the view exists replaces the first address; an empty one changes nothing.
  plat_engine_config cfg = config();
  webview_set_engine_config(&cfg);
  webview_set_bounds(0, 0, 400, 300);
  ASSERT_TRUE(webview_start(nullptr, dir.file("profile").c_str(), http.url("/never").c_str(), true, true, false));
  webview_navigate(http.url("/first").c_str());
  webview_navigate("");
  ASSERT_TRUE(pump_until([] { return std::string(webview_get_state()->title) == "First"; }));
  EXPECT_EQ(http.hits("/never"), 0);
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/first"));
  LOAD(http.url("/second"));
  ASSERT_TRUE(pump_until([] { return std::string(webview_get_state()->title) == "Second & more"; }));
  EXPECT_EQ(webview_get_state()->http_status, 200);
  EXPECT_EQ(webview_get_state()->error_kind, 0);
  ASSERT_TRUE(pump_until([] { return webview_get_state()->can_go_back; }));
  webview_go_back();
  ASSERT_TRUE(pump_until([] { return std::string(webview_get_state()->title) == "First"; }));
  // Frames of the page arrive for the page texture.
  ASSERT_TRUE(pump_until([] { return webview_frames_seen() > 0; }));
  // A title the page's script changes long after its load follows.
  http.route_html("/later", "<!doctype html><title>Before</title><script>setTimeout(function(){"
                            "document.title='After \\u00e9 & <more>'},300)</script>");
  LOAD(http.url("/later"));
  ASSERT_TRUE(pump_until([] { return std::string(webview_get_state()->title) == "After \u00e9 & <more>"; }));
}

TEST_F(host_fixture, failed_navigations_are_classified) {
  http.route("/gone", test_http_response{404, "text/html", "<title>own 404 page</title>sorry", {}});
  http.route("/broken", test_http_response{500, "text/html", "<title>oops</title>", {}});
  start();
  struct { std::string url; int kind; } cases[] = {
      {http.url("/gone"), 1},
      {http.url("/broken"), 2},
      {"http://127.0.0.1:" + std::to_string(test_unused_port()) + "/", 4},
      {"http://nosuch.invalid/", 3},
  };
  int failures = webview_get_state()->failure_count;
  for (auto &c : cases) {
    LOAD(c.url);
    EXPECT_EQ(webview_get_state()->error_kind, c.kind) << c.url;
    EXPECT_EQ(std::string(webview_get_state()->failed_url), c.url);
    EXPECT_EQ(webview_get_state()->failure_count, ++failures);
  }
  EXPECT_EQ(webview_get_state()->http_status, 0);
}

TEST_F(host_fixture, self_signed_https_is_not_safe) {
  std::string cert = dir.file("c.pem"), key = dir.file("k.pem");
  std::string gen = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                    " -days 1 -subj /CN=localhost >/dev/null 2>&1";
  if (system(gen.c_str()) != 0) GTEST_SKIP() << "openssl could not make a certificate";
  int port = test_unused_port();
  std::string serve = "openssl s_server -quiet -accept " + std::to_string(port) + " -cert " + cert + " -key " + key +
                      " -www >/dev/null 2>&1 & echo $! > " + dir.file("pid");
  ASSERT_EQ(system(serve.c_str()), 0);
  start();
  // The server needs a moment to listen; a refused first try is retried.
  for (int i = 0; i < 20; ++i) {
    LOAD("https://127.0.0.1:" + std::to_string(port) + "/");
    if (webview_get_state()->error_kind != 4) break;
    SDL_Delay(100);
  }
  EXPECT_EQ(webview_get_state()->error_kind, 7);
  system(("kill $(cat " + dir.file("pid") + ") 2>/dev/null").c_str());
}

TEST_F(host_fixture, scripts_devtools_and_capture_answer_on_the_ring) {
  http.route_html("/s", "<!doctype html><title>S</title><body>hello</body>");
  start();
  LOAD(http.url("/s"));
  EXPECT_EQ(eval("document.body.textContent.toUpperCase()"), "\"HELLO\"");
  EXPECT_EQ(eval("({a:[1,2],b:null})"), "{\"a\":[1,2],\"b\":null}");
  EXPECT_EQ(eval("undefined"), "null");
  EXPECT_EQ(eval("throw new Error('x')"), "null");
  // Dialogs of a script wait for the person's answers, one after the other, and the script goes on
  // with them.
  webview_execute_script(50, "alert('hi'); confirm('sure?') ? 1 : 2");
  ASSERT_TRUE(pump_until([] { return webview_prompt_shown()->kind == WEBVIEW_PROMPT_ALERT; }));
  EXPECT_STREQ(webview_prompt_shown()->message, "hi");
  webview_prompt_answer(true, "");
  ASSERT_TRUE(pump_until([] { return webview_prompt_shown()->kind == WEBVIEW_PROMPT_CONFIRM; }));
  webview_prompt_answer(false, "");
  EXPECT_EQ(result_of(50), "2");

  webview_call_cdp(7, "Page.getNavigationHistory", "");
  std::string hist = result_of(7);
  EXPECT_NE(hist.find("\"entries\""), std::string::npos) << hist;
  webview_call_cdp(8, "Browser.close", "{}");
  EXPECT_EQ(result_of(8), "{\"error\":\"refused\"}");
  webview_call_cdp(9, "No.suchMethod", "{}");
  EXPECT_EQ(result_of(9), "{\"error\":\"refused\"}");
  webview_call_cdp(10, "Runtime.evaluate", "{not json");
  EXPECT_EQ(result_of(10), "{\"error\":\"refused\"}");
  // An agent disabling the network filter on its session does not touch the host's own.
  webview_call_cdp(11, "Fetch.disable", "");
  EXPECT_EQ(result_of(11), "{}");

  std::string png = dir.file("shot.png");
  webview_capture_png(12, png.c_str());
  EXPECT_EQ(result_of(12), "true");
  EXPECT_EQ(test_read_file(png).substr(0, 4), "\x89PNG");
  webview_capture_png(13, dir.file("missing/folder/shot.png").c_str());
  EXPECT_EQ(result_of(13), "false");
}

TEST_F(host_fixture, two_quick_user_script_sets_leave_each_script_once) {
  http.route_html("/u", "<!doctype html><title>U</title>");
  start();
  const char *scripts[] = {"window.__u1=(window.__u1||0)+1", "window.__u2=(window.__u2||0)+1"};
  webview_set_user_scripts(scripts, 2, false);
  webview_set_user_scripts(scripts, 2, false);
  ASSERT_TRUE(pump_until([] { return webview_user_script_registrations() == 2; }));
  LOAD(http.url("/u"));
  EXPECT_EQ(eval("[window.__u1, window.__u2]"), "[1,1]");
  // Run now: the current document gets them at once as well.
  const char *one[] = {"window.__u3=(window.__u3||0)+1"};
  webview_set_user_scripts(one, 1, true);
  EXPECT_EQ(eval("[window.__u1, window.__u3]"), "[1,1]");
  LOAD(http.url("/u"));
  EXPECT_EQ(eval("[window.__u1 === undefined, window.__u3]"), "[true,1]");
}

TEST_F(host_fixture, page_messages_reach_the_event_ring_from_the_top_frame_only) {
  http.route_html("/frame", "<!doctype html><script>chrome.webview.postMessage(JSON.stringify({t:'media',url:'http://127.0.0.1/from-frame.mp3'}))</script>");
  http.route_html("/m", "<!doctype html><title>M</title><iframe src='/frame'></iframe>");
  start();
  LOAD(http.url("/m"));
  ASSERT_TRUE(pump_until([] { return std::string(webview_get_state()->title) == "M"; }));
  eval("chrome.webview.postMessage(JSON.stringify({t:'media',url:'http://127.0.0.1/a.mp3'})); "
       "chrome.webview.postMessage({t:'media',url:'http://127.0.0.1/object.mp3'}); 1");
  webview_event ev{};
  ASSERT_TRUE(pump_until([&] { return webview_pop_event(&ev); }));
  EXPECT_EQ(ev.kind, WEBVIEW_EVENT_MEDIA);
  EXPECT_STREQ(ev.text, "http://127.0.0.1/a.mp3");
  eval("1");  // one more round trip: nothing else may have arrived
  EXPECT_FALSE(webview_pop_event(&ev)) << ev.text;
  // Cursor reports in a row wait as one (the last), and never crowd out what follows.
  for (int i = 0; i < 20; ++i)
    webview_execute_script(-1, ("chrome.webview.postMessage('{\"t\":\"cur\",\"k\":\"" + std::to_string(i % 9) + "\"}')").c_str());
  eval("chrome.webview.postMessage(JSON.stringify({t:'cur',k:7})); 1");
  int cursors = 0;
  while (webview_pop_event(&ev)) {
    EXPECT_EQ(ev.kind, WEBVIEW_EVENT_CURSOR);
    ++cursors;
  }
  EXPECT_EQ(cursors, 1);
  EXPECT_EQ(ev.value, 0);  // a number where a digit string belongs reads as 0
}

TEST_F(host_fixture, listed_tracker_on_another_site_gets_403_but_loads_when_visited) {
  std::string port = std::to_string(http.port);
  http.route_html("/page", "<!doctype html><title>P</title><img src='http://x.ads.test:" + port +
                               "/pixel.gif'><img src='http://cdn.site.test:" + port + "/logo.gif'>");
  http.route_html("/self", "<!doctype html><title>Ads home</title><img src='/pixel.gif'>");
  http.route("/pixel.gif", test_http_response{200, "image/gif", "GIF89a", {}});
  http.route("/logo.gif", test_http_response{200, "image/gif", "GIF89a", {}});
  start();
  webview_set_block_list(true, "ads.test\n");
  LOAD("http://www.site.test:" + port + "/page");
  ASSERT_TRUE(pump_until([&] { return http.hits("/logo.gif") > 0; }));
  EXPECT_EQ(eval("1"), "1");
  EXPECT_EQ(http.hits("/pixel.gif"), 0);
  EXPECT_EQ(webview_blocked_count(), 1);
  LOAD("http://ads.test:" + port + "/self");
  ASSERT_TRUE(pump_until([] { return std::string(webview_get_state()->title) == "Ads home"; }));
  ASSERT_TRUE(pump_until([&] { return http.hits("/pixel.gif") > 0; }));
  EXPECT_EQ(webview_blocked_count(), 0);
  webview_set_block_list(false, nullptr);
}

// The reader thread judges subresource requests: a page's images load while the UI thread is busy.
TEST_F(host_fixture, images_load_and_listed_ones_are_blocked_while_the_ui_thread_is_busy) {
  std::string port = std::to_string(http.port);
  http.route_html("/many", "<!doctype html><title>Many</title>");
  http.route("/pixel.gif", test_http_response{200, "image/gif", "GIF89a", {}});
  http.route("/logo.gif", test_http_response{200, "image/gif", "GIF89a", {}});
  http.route("/own.gif", test_http_response{200, "image/gif", "GIF89a", {}});
  start();
  webview_set_block_list(true, "ads.test\n");
  LOAD("http://www.site.test:" + port + "/many");
  const int n = 60;
  std::string add = "setTimeout(() => { for (let i = 0; i < " + std::to_string(n) +
                    "; ++i) for (const u of ['http://x.ads.test:" + port + "/pixel.gif', 'http://cdn.other.test:" + port +
                    "/logo.gif', '/own.gif']) { const img = new Image(); img.src = u + '?i=' + i; "
                    "document.body.appendChild(img); } }, 0); 1";
  ASSERT_EQ(eval(add.c_str()), "1");
  // No pumping from here: only the reader thread can let the requests through.
  uint32_t until = SDL_GetTicks() + 60000;
  while (http.hits("/logo.gif") + http.hits("/own.gif") < 2 * n && !SDL_TICKS_PASSED(SDL_GetTicks(), until)) SDL_Delay(20);
  EXPECT_EQ(http.hits("/logo.gif"), n);
  EXPECT_EQ(http.hits("/own.gif"), n);
  EXPECT_EQ(http.hits("/pixel.gif"), 0);
  // The UI thread then records what was answered, as if it had judged each request itself.
  ASSERT_TRUE(pump_until([&] { return webview_blocked_count() == n; }));
  char hosts[4096];
  webview_hosts_json(hosts, sizeof hosts);
  EXPECT_EQ(std::string(hosts), "[{\"host\":\"cdn.other.test\",\"n\":" + std::to_string(n) +
                                    ",\"blocked\":false},{\"host\":\"x.ads.test\",\"n\":" + std::to_string(n) +
                                    ",\"blocked\":true}]");
  webview_set_block_list(false, nullptr);
}

TEST_F(host_fixture, window_open_without_an_address_keeps_the_page) {
  http.route_html("/opener", "<!doctype html><title>Opener</title>");
  http.route_html("/target", "<!doctype html><title>Target</title>");
  start();
  LOAD(http.url("/opener"));
  eval("window.open(); window.open('about:blank'); 1");
  eval("1");
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/opener"));
  EXPECT_EQ(eval("document.title"), "\"Opener\"");
  eval(("window.open('" + http.url("/target") + "'); 1").c_str());
  ASSERT_TRUE(pump_until([] { return std::string(webview_get_state()->title) == "Target"; }));
}

TEST_F(host_fixture, the_start_page_has_no_back_entry_and_an_untitled_page_no_title) {
  http.route_html("/first", "<!doctype html><title>First</title>one");
  http.route_html("/untitled", "<!doctype html><p>no title here</p>");
  start(http.url("/first").c_str());
  ASSERT_TRUE(pump_until([] { return std::string(webview_get_state()->title) == "First"; }));
  eval("1");  // the history answer of the first page has arrived
  EXPECT_FALSE(webview_get_state()->can_go_back);
  webview_go_back();
  eval("1");
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/first"));

  LOAD(http.url("/untitled"));
  ASSERT_TRUE(pump_until([] { return webview_get_state()->title[0] == 0; })) << webview_get_state()->title;
  ASSERT_TRUE(pump_until([] { return webview_get_state()->can_go_back; }));
  webview_go_back();
  ASSERT_TRUE(pump_until([] { return std::string(webview_get_state()->title) == "First"; }));
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/first"));
  ASSERT_TRUE(pump_until([] { return webview_get_state()->can_go_forward; }));
  EXPECT_FALSE(webview_get_state()->can_go_back);
}

TEST_F(host_fixture, a_stopped_load_leaves_the_shown_page_address) {
  http.route_html("/shown", "<!doctype html><title>Shown</title>here");
  http.route("/slow", test_http_response{200, "text/html", "", {}, true});
  start();
  LOAD(http.url("/shown"));
  webview_navigate(http.url("/slow").c_str());
  ASSERT_TRUE(pump_until([&] { return webview_get_state()->loading && http.hits("/slow") > 0; }));
  webview_stop();
  ASSERT_TRUE(pump_until([] { return !webview_get_state()->loading; }));
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/shown"));
  EXPECT_EQ(std::string(webview_get_state()->title), "Shown");
  EXPECT_EQ(webview_get_state()->error_kind, 0);
}

// What the person sees of the page: the host's drawing into a software renderer, one pixel read back.
struct drawn_page {
  SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 400, 300, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(surface);
  ~drawn_page() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  // Red, green and blue of the pixel at (x, y) after drawing the page over magenta.
  uint32_t pixel(int x, int y) {
    SDL_SetRenderDrawColor(renderer, 255, 0, 255, 255);
    SDL_RenderClear(renderer);
    webview_draw(renderer);
    SDL_RenderPresent(renderer);
    return ((uint32_t *)surface->pixels)[y * (surface->pitch / 4) + x] & 0xFFFFFF;
  }
};

TEST_F(host_fixture, pages_without_a_background_are_drawn_on_the_normal_canvas) {
  http.route_html("/plain", "<!doctype html><title>Plain</title><p style='margin:100px'>black text</p>");
  http.route_html("/dark", "<!doctype html><meta name=color-scheme content=dark><title>Dark</title><p>light text</p>");
  start();
  drawn_page view;
  ASSERT_TRUE(view.renderer);
  // The view's own blank page is never drawn: the dark default shows, not a white flash.
  ASSERT_TRUE(pump_until([] { return webview_frames_seen() > 0; }));
  EXPECT_EQ(view.pixel(200, 150), 0x0C0C0Du);
  LOAD(http.url("/plain"));
  ASSERT_TRUE(pump_until([&] { return view.pixel(10, 10) == 0xFFFFFFu; })) << std::hex << view.pixel(10, 10);
  // A page that asks for a dark scheme gets the engine's dark canvas.
  LOAD(http.url("/dark"));
  ASSERT_TRUE(pump_until([&] {
    uint32_t p = view.pixel(10, 10);
    return p != 0xFFFFFFu && (p & 0xFF) < 0x40 && (p >> 16) < 0x40;
  })) << std::hex << view.pixel(10, 10);
  LOAD("about:blank");
  EXPECT_TRUE(pump_until([&] { return view.pixel(200, 150) == 0x0C0C0Du; })) << std::hex << view.pixel(200, 150);
}

// A hidden view (a minimised window) has the engine send no frames of an animated page; shown
// again, the frames come back.
TEST_F(host_fixture, a_hidden_view_gets_no_frames_until_it_is_shown_again) {
  http.route_html("/spin", "<!doctype html><style>@keyframes c{to{background:#c04020}}"
                           "body{height:100vh;animation:c .5s linear infinite alternate}</style><body>");
  start();
  LOAD(http.url("/spin"));
  uint64_t seen = webview_frames_seen();
  ASSERT_TRUE(pump_until([&] { return webview_frames_seen() > seen + 5; })) << "an animated page sends frames";
  webview_set_visible(false);
  pump_until([] { return false; }, 0.5);  // frames already on their way are let through
  seen = webview_frames_seen();
  pump_until([] { return false; }, 1.0);
  EXPECT_LE(webview_frames_seen(), seen + 1) << "hidden, the page sent frames";
  webview_set_visible(true);
  EXPECT_TRUE(pump_until([&] { return webview_frames_seen() > seen + 5; }));
}

}  // namespace

namespace {

TEST_F(host_fixture, clicks_and_typing_reach_the_page_and_shortcuts_stay_with_the_browser) {
  http.route_html("/form", "<!doctype html><title>F</title><style>body{margin:0}</style>"
                           "<input id=i style='position:absolute;left:10px;top:10px;width:200px;height:30px'>"
                           "<script>window.keys=[];addEventListener('keydown',e=>keys.push(e.key))</script>");
  start();
  LOAD(http.url("/form"));
  SDL_Event down = test_webview_button(SDL_MOUSEBUTTONDOWN, 50, 25), up = test_webview_button(SDL_MOUSEBUTTONUP, 50, 25);
  EXPECT_TRUE(webview_page_input(&down));
  EXPECT_TRUE(webview_page_input(&up));
  EXPECT_TRUE(webview_has_focus());
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  snprintf(text.text.text, sizeof text.text.text, "%s", "héllo");
  EXPECT_TRUE(webview_page_input(&text));
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_L;
  key.key.keysym.sym = SDLK_l;
  key.key.keysym.mod = KMOD_LCTRL;
  EXPECT_TRUE(webview_page_input(&key));  // Ctrl+L: the browser's, the page never sees it
  key.key.keysym.mod = KMOD_NONE;
  key.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
  key.key.keysym.sym = SDLK_BACKSPACE;
  EXPECT_TRUE(webview_page_input(&key));
  EXPECT_TRUE(pump_until([&] { return eval("document.getElementById('i').value === 'h\\u00e9ll'") == "true"; }, 5))
      << eval("document.getElementById('i').value") << " focus " << eval("document.activeElement.id");
  EXPECT_EQ(eval("keys.join(',')"), "\"Backspace\"");
  webview_event ev;
  ASSERT_TRUE(webview_pop_event(&ev));
  EXPECT_EQ(ev.value, 'L');
  EXPECT_EQ(ev.mods, 1);
  // A press outside the view is not the page's.
  SDL_Event outside = test_webview_button(SDL_MOUSEBUTTONDOWN, 500, 500);
  EXPECT_FALSE(webview_page_input(&outside));
}

TEST_F(host_fixture, sign_in_requests_and_dialogs_wait_for_the_persons_answer) {
  http.route("/auth", test_http_response{401, "text/html", "<title>locked</title>", {"WWW-Authenticate: Basic realm=\"x\""}});
  start();
  webview_navigate(http.url("/auth").c_str());
  ASSERT_TRUE(pump_until([] { return webview_prompt_shown()->kind == WEBVIEW_PROMPT_SIGN_IN; }));
  EXPECT_STREQ(webview_prompt_shown()->realm, "x");
  webview_prompt_sign_in(nullptr, nullptr);  // cancel: the page gets the refusal
  ASSERT_TRUE(pump_until([] { return !webview_get_state()->loading && webview_get_state()->http_status == 401; }));
  EXPECT_EQ(webview_prompt_shown()->kind, WEBVIEW_PROMPT_NONE);

  webview_execute_script(51, "prompt('name?', 'x')");
  ASSERT_TRUE(pump_until([] { return webview_prompt_shown()->kind == WEBVIEW_PROMPT_PROMPT; }));
  EXPECT_STREQ(webview_prompt_shown()->default_text, "x");
  webview_prompt_answer(true, "typed \"here\"");
  EXPECT_EQ(result_of(51), "\"typed \\\"here\\\"\"");
  // Answers with nothing shown go nowhere.
  webview_prompt_answer(true, "");
  webview_prompt_sign_in("a", "b");
  EXPECT_EQ(eval("1+1"), "2");
}

}  // namespace
