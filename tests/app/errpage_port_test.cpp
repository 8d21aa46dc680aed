#include "app/errpage.h"

#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_state.h"
#include "app/dispatch.h"
#include "app/host/webview.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_engine.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {
template <class F> bool turn_until(F cond, double seconds = 20) {
  uint32_t until = SDL_GetTicks() + (uint32_t)(seconds * 1000);
  while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
    app_turn();
    if (cond()) return true;
  }
  return cond();
}

bool valid_json(const char *text) {
  wick_json_value root;
  return wick_json_parse(text, std::strlen(text), &root, nullptr, 0);
}
}  // namespace

TEST(ErrorPage, ButtonsFollowTheKindAndTheAddress) {
  struct row {
    int kind;
    bool back, whole;
    std::vector<int32_t> ids;
  } rows[] = {
      {1, true, true, {0, 1, 2, 3}}, {1, false, true, {0, 2, 3}}, {2, false, true, {0, 3}}, {3, true, true, {0, 1, 2}},
      {4, false, true, {0}},         {5, true, true, {0, 1}},     {6, false, true, {0}},    {7, false, true, {0, 3}},
      {4, false, false, {}},  // a cut address is never tried again: it would load another page
  };
  for (const row &r : rows) {
    int32_t ids[4];
    int n = errpage_buttons(r.kind, r.back, r.whole, ids);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + n), r.ids) << "kind " << r.kind;
  }
}

TEST(ErrorPage, SearchTextIsTheAddressWords) {
  struct row {
    const char *url, *text;
  } rows[] = {
      {"https://www.Example.org/a-b/c?q=1#top", "Example org a b c ?"},
      {"http://site.test/path/", "site test path ?"},
      {"https://WWW.x.y", "x y ?"},
      {"ftp://", "?"},
      {"https://caf\xC3\xA9.test/men\xC3\xBC", "caf\xC3\xA9 test men\xC3\xBC ?"},
      {"no-scheme/at_all", "no scheme at all ?"},
  };
  for (const row &r : rows) EXPECT_EQ(errpage_search_text(r.url), r.text) << r.url;
  // Long addresses are cut below 400 bytes at a whole character.
  std::string long_url = "https://a.test/" + std::string(600, 'x') + "\xC3\xA9";
  std::string t = errpage_search_text(long_url.c_str());
  EXPECT_LT(t.size(), 400u);
  std::string many = "https://a.test/" + std::string(394, 'b') + "\xE2\x82\xAC\xE2\x82\xAC";
  t = errpage_search_text(many.c_str());
  EXPECT_LT(t.size(), 400u);
  EXPECT_EQ(t.substr(t.size() - 2), " ?");
  EXPECT_NE((unsigned char)t[t.size() - 3], 0xE2);  // no half euro sign before the question mark
}

// The page takes a failure of the engine, shows it with its line, answers error.say, hides on
// error.dismiss and comes back for the next failure, even of the same address.
TEST(ErrorPage, ShowsFailuresSaysLinesAndDismisses) {
  test_temp_dir dir;
  setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
  test_http_server http;
  http.route_html("/ok", "<!doctype html><title>fine</title>fine");
  plat_engine_config cfg;
  cfg.broker_exe = std::string(WICK_BIN_DIR) + "/wickpane";
  webview_set_engine_config(&cfg);
  std::string missing = http.url("/missing");
  char *argv[] = {const_cast<char *>("wickpane"), missing.data()};
  ASSERT_EQ(app_start(2, argv), -1);
  ASSERT_TRUE(turn_until([] { return errpage_shown(); })) << "no error page for a 404";
  const webview_state *s = webview_get_state();
  EXPECT_EQ(s->error_kind, 1);
  EXPECT_EQ(s->http_status, 404);
  EXPECT_EQ(errpage_pool_of(errpage_line()), 1);

  char out[2048];
  const char *answer = app_dispatch("error.say", "{}", out, sizeof out);
  EXPECT_TRUE(valid_json(answer)) << answer;
  EXPECT_NE(std::strstr(answer, "\"ok\":true,\"line\":\""), nullptr) << answer;
  EXPECT_STREQ(app_dispatch("error.dismiss", "{}", out, sizeof out), "{\"ok\":true}");
  ASSERT_TRUE(turn_until([] { return !errpage_shown(); }));
  EXPECT_STREQ(app_dispatch("error.say", "{}", out, sizeof out), "{\"ok\":false,\"error\":\"no failed page is showing\"}");
  EXPECT_STREQ(app_dispatch("error.dismiss", "{}", out, sizeof out), "{\"ok\":false}");

  // The same address failing again is a new failure.
  int before = s->failure_count;
  webview_reload();
  ASSERT_TRUE(turn_until([&] { return s->failure_count > before && errpage_shown(); }));

  // A page that loads lifts it; a closed port is COULD NOT CONNECT.
  webview_navigate(http.url("/ok").c_str());
  ASSERT_TRUE(turn_until([&] { return !errpage_shown() && std::strcmp(s->title, "fine") == 0; }));
  std::string closed;
  {
    test_http_server gone;  // a port that was just listened on and is closed again: refused
    closed = gone.url("/closed");
  }
  webview_navigate(closed.c_str());
  ASSERT_TRUE(turn_until([&] { return errpage_shown(); }));
  EXPECT_EQ(s->error_kind, 4);
  EXPECT_EQ(errpage_pool_of(errpage_line()), 4);

  // A server error and a name that resolves nowhere.
  http.route("/broken", test_http_response{500, "text/html", "<title>oops</title>oops", {}});
  struct failure {
    std::string url;
    int kind;
  } failures[] = {{http.url("/broken"), 2}, {"http://no-such-place.invalid/", 3}};
  for (const failure &f : failures) {
    int seen = s->failure_count;
    webview_navigate(f.url.c_str());
    ASSERT_TRUE(turn_until([&] { return s->failure_count > seen && errpage_shown(); })) << f.url;
    EXPECT_EQ(s->error_kind, f.kind) << f.url;
    // The page, already up for the last failure, takes the new one in the next drawn frame.
    EXPECT_TRUE(turn_until([&] { return errpage_pool_of(errpage_line()) == f.kind; }, 5)) << f.url;
  }

  // Pokes change the line, about two times in five to a generic one, never to the same one.
  errpage_seed(7);
  int generic = 0;
  for (int i = 0; i < 200; ++i) {
    const char *was = errpage_line();
    errpage_pick_line(true);
    EXPECT_NE(errpage_line(), was);
    generic += errpage_pool_of(errpage_line()) == 0;
  }
  EXPECT_GT(generic, 50);
  EXPECT_LT(generic, 110);

  app_running = false;
  EXPECT_EQ(app_shutdown(), 0);
}
