// The block list, the imprints and the page scripts through the real page host and headless Chromium,
// against pages served on 127.0.0.1 under made-up host names.
#include "app/app_state.h"
#include "app/host/blocklist.h"
#include "app/host/imprints.h"
#include "app/host/request_filter.h"
#include "app/host/siteprefs.h"
#include "app/host/webview.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_engine.h"
#include "test_http_server.h"
#include "test_support.h"
#include "test_webview.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Runs the page host with a real engine against a local server. Every test starts and shuts down
// its own engine, and the block list, imprints, downloads and profile live in one temporary
// folder. The imprints reach the page host through the two static callbacks.
struct SiteprefsHost : ::testing::Test {
  test_temp_dir dir;
  test_http_server http;
  std::string port;
  char answer[32768];

  static void set_scripts(void *, const char *const *s, size_t n, bool run_now) { webview_set_user_scripts(s, n, run_now); }
  // The id -1 never matches one that eval() waits for, since those start at 1000, so answers to
  // imprint scripts are dropped there.
  static void run_script(void *, const char *script) { webview_execute_script(-1, script); }

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    port = std::to_string(http.port);
    blocklist_set_path(dir.file("Quillmar/wickpane-block.txt"));
    imprints_set_folder(dir.file("Quillmar/wickpane-imprints"));
    imprints_sink sink{set_scripts, run_script, nullptr};
    imprints_set_sink(&sink);
    webview_event ev;
    // Events left over from an earlier test would be taken for this one's.
    while (webview_pop_event(&ev)) {
    }
    plat_engine_config cfg;
    cfg.use_broker = false;
    cfg.download_dir = dir.file("downloads");
    cfg.extra_args = {"--mute-audio", "--host-resolver-rules=MAP *.test 127.0.0.1"};
    webview_set_engine_config(&cfg);
    webview_set_bounds(0, 0, 400, 300);
    ASSERT_TRUE(webview_start(nullptr, dir.file("profile").c_str(), nullptr, true, true, false));
    // Waiting for failure as well ends a bad start at once instead of after the full 60 seconds;
    // the next line then shows the message.
    ASSERT_TRUE(pump_until([] { return webview_get_state()->ready || webview_get_state()->failed; }));
    ASSERT_TRUE(webview_get_state()->ready) << webview_get_state()->message;
    // The start page must be finished first, or its late completion could be counted by the first
    // load().
    ASSERT_TRUE(pump_until([] { return webview_completed_navigations() > 0 && !webview_get_state()->loading; }));
  }
  void TearDown() override {
    webview_shutdown();
    int id;
    char *text;
    while (webview_pop_result(&id, &text)) free(text);
    imprints_set_sink(nullptr);
    webview_set_block_list(false, nullptr);
    SDL_Quit();
  }

  static bool pump_until(const std::function<bool()> &cond, double limit = 60) {
    return test_webview_pump_until(cond, limit);
  }

  // Runs a script in the page and pumps until the answer with its id arrives; other answers are
  // freed and dropped. The answer is JSON text, so a string comes back with its quotes and the
  // number 1 as a bare 1. After the time limit the result is "<no answer>".
  std::string eval(const std::string &script) {
    static int next = 1000;
    int want = next++;
    webview_execute_script(want, script.c_str());
    std::string out = "<no answer>";
    pump_until([&] {
      int id;
      char *text;
      while (webview_pop_result(&id, &text)) {
        bool mine = id == want;
        if (mine) out = text;
        free(text);
        if (mine) return true;
      }
      return false;
    });
    return out;
  }

  void load(const std::string &url) {
    int before = webview_completed_navigations();
    webview_navigate(url.c_str());
    // A higher count alone could come from some other navigation, so the address must match as
    // well, exactly as the engine reports it.
    ASSERT_TRUE(pump_until([&] {
      return webview_completed_navigations() > before && !webview_get_state()->loading && url == webview_get_state()->url;
    })) << url << " now " << webview_get_state()->url << " loading " << (int)webview_get_state()->loading
         << " completed " << webview_completed_navigations() - before << " kind " << webview_get_state()->error_kind;
    app_set_url(webview_get_state()->url);
  }

  std::string url(const char *host, const char *path) { return std::string("http://") + host + ":" + port + path; }

  std::string cmd(const char *name, const std::string &args = "{}") {
    // The answer buffer is used again by each command; the returned string is a copy that outlives
    // the next one.
    EXPECT_TRUE(siteprefs_tool(name, args.c_str(), answer, sizeof answer));
    return answer;
  }
};

}  // namespace

TEST_F(SiteprefsHost, BlockListFileGuardsRealPagesAndSeenReportsThem) {
  // Of the page's three images, x.ads.test falls under this entry, cdn.news.test belongs to the
  // page's own site and img.other.test is another site that is not listed.
  ASSERT_TRUE(test_write_file(blocklist_path(), "# mine\nads.test\n"));
  ASSERT_TRUE(blocklist_load(true));
  http.route_html("/page", "<!doctype html><title>P</title><img src='" + url("x.ads.test", "/pixel.gif") + "'><img src='" +
                               url("cdn.news.test", "/logo.gif") + "'><img src='" + url("img.other.test", "/logo.gif") + "'>");
  http.route("/pixel.gif", test_http_response{200, "image/gif", "GIF89a", {}});
  http.route("/logo.gif", test_http_response{200, "image/gif", "GIF89a", {}});
  load(url("www.news.test", "/page"));
  ASSERT_TRUE(pump_until([&] { return http.hits("/logo.gif") >= 2; }));
  // One more round trip through the page gives a stray pixel request time to show up before the
  // zero is checked.
  eval("1");
  EXPECT_EQ(http.hits("/pixel.gif"), 0);
  // cdn.news.test is not among the others, because it shares news.test with the page.
  EXPECT_EQ(cmd("block.seen"), "{\"ok\":true,\"page\":\"" + url("www.news.test", "/page") +
                                   "\",\"blocked\":1,\"others\":[{\"host\":\"img.other.test\",\"n\":1,\"blocked\":false},"
                                   "{\"host\":\"x.ads.test\",\"n\":1,\"blocked\":true}]}");

  // Removing the host through the command lets the next page's request out.
  EXPECT_NE(cmd("block.remove", "{\"host\":\"ads.test\"}").find("\"changed\":true"), std::string::npos);
  // The new query makes the address differ from the open page's, so load() cannot be satisfied by
  // the old one.
  load(url("www.news.test", "/page?again"));
  ASSERT_TRUE(pump_until([&] { return http.hits("/pixel.gif") > 0; }));
  EXPECT_EQ(webview_blocked_count(), 0);
}

TEST_F(SiteprefsHost, ImprintsApplyByHostAndAtOnce) {
  http.route_html("/p", "<!doctype html><title>I</title><p id=p>text</p>");
  const std::string color = "getComputedStyle(document.getElementById('p')).color";
  // The site covers names below it, such as live.news.test. othernews.test merely ends in the same
  // letters, without a dot before them, and must stay untouched.
  cmd("imprint.set", "{\"site\":\"news.test\",\"css\":\"#p{color:rgb(1, 2, 3)}\"}");
  // Counts its own runs in the page. A new document starts without the counter, so 1 is right
  // after each load and 2 would mean a repeat.
  cmd("imprint.set", "{\"site\":\"*\",\"js\":\"window.__runs=(window.__runs||0)+1\"}");
  load(url("live.news.test", "/p"));
  EXPECT_EQ(eval(color), "\"rgb(1, 2, 3)\"");
  EXPECT_EQ(eval("window.__runs"), "1");
  load(url("othernews.test", "/p"));
  EXPECT_NE(eval(color), "\"rgb(1, 2, 3)\"");

  // A change applies to the open page at once; the script imprint that already ran is not repeated.
  cmd("imprint.set", "{\"site\":\"othernews.test\",\"css\":\"#p{color:rgb(7, 8, 9)}\"}");
  ASSERT_TRUE(pump_until([&] { return eval(color) == "\"rgb(7, 8, 9)\""; }));
  EXPECT_EQ(eval("window.__runs"), "1");
  // An empty style takes the imprint away, and the open page loses the colour without a reload.
  cmd("imprint.set", "{\"site\":\"othernews.test\",\"css\":\"\"}");
  ASSERT_TRUE(pump_until([&] { return eval(color) != "\"rgb(7, 8, 9)\""; }));
}

TEST_F(SiteprefsHost, MediaDocumentAndCursorMessagesReachTheRing) {
  // The bytes need not be playable: the audio type alone makes the engine open the address as a
  // media document.
  http.route("/song.mp3", test_http_response{200, "audio/mpeg", std::string(4096, '\0'), {}});
  http.route_html("/c", "<!doctype html><div id=d style='cursor:pointer;width:300px;height:200px'>x</div>");
  load(url("a.test", "/c"));
  webview_event ev;
  while (webview_pop_event(&ev)) {
  }
  // The made-up mouseover bubbles up from an element with a pointer cursor, which the page reports
  // as code 1.
  eval("document.getElementById('d').dispatchEvent(new MouseEvent('mouseover',{bubbles:true})); 1");
  ev = {};
  ASSERT_TRUE(pump_until([&] { return webview_pop_event(&ev); }));
  EXPECT_EQ(ev.kind, WEBVIEW_EVENT_CURSOR);
  EXPECT_EQ(ev.value, 1);

  // Media documents are reported while the page hands media over (with a media window to take them).
  webview_set_media_hand_over(true);
  std::string song = url("a.test", "/song.mp3");
  webview_navigate(song.c_str());
  // Events of other kinds are popped and dropped on the way, so only the media document ends the
  // wait.
  bool got = pump_until([&] {
    webview_event e{};
    while (webview_pop_event(&e))
      if (e.kind == WEBVIEW_EVENT_MEDIA_DOC) return ev = e, true;
    return false;
  });
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(ev.text), song);
  // The round trip gives a second message time to arrive before the ring is emptied.
  eval("1");
  webview_event more{};
  while (webview_pop_event(&more)) EXPECT_NE(more.kind, WEBVIEW_EVENT_MEDIA_DOC) << "a second media document message";
  // TearDown does not reset this switch, so it is turned off here for the tests that follow.
  webview_set_media_hand_over(false);
}
