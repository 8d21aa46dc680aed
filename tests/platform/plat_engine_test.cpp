// The engine layer against real headless Chromium and pages served by the test.
#include "platform/plat_engine.h"
#include "platform/plat_engine_broker.h"
#include "platform/plat_engine_proc.h"
#include "test_engine.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>
#include <thread>

namespace {

// Collects what the callbacks report, for the tests to poll. The error and status start at -1, so
// "no navigation finished yet" differs from the 0 that means no error.
struct recorder {
  bool env = false, env_ok = false, view = false, view_ok = false;
  int completed = 0;
  int last_error = -1, last_status = -1;
  std::string title, source, failed, message;
  std::vector<std::pair<int64_t, std::string>> replies;
  std::vector<std::string> started;
};

// The lambdas capture nothing, so they convert to plain function pointers and reach the recorder
// through `user`. The recorder must therefore outlive the engine. Text is copied into strings, so
// no callback pointer is kept after the call.
plat_engine_events events_for(recorder *r) {
  plat_engine_events ev{};
  ev.user = r;
  ev.environment = [](void *u, bool ok, unsigned long) { ((recorder *)u)->env = true, ((recorder *)u)->env_ok = ok; };
  ev.view = [](void *u, bool ok, unsigned long) { ((recorder *)u)->view = true, ((recorder *)u)->view_ok = ok; };
  ev.navigation_starting = [](void *u, const char *url) { ((recorder *)u)->started.push_back(url); };
  ev.navigation_completed = [](void *u, bool, int err, int status) {
    auto *r = (recorder *)u;
    r->completed++;
    r->last_error = err;
    r->last_status = status;
  };
  ev.title_changed = [](void *u, const char *t) { ((recorder *)u)->title = t; };
  ev.source_changed = [](void *u, const char *t) { ((recorder *)u)->source = t; };
  ev.web_message = [](void *u, const char *t) { ((recorder *)u)->message = t; };
  ev.failed = [](void *u, const char *t) { ((recorder *)u)->failed = t; };
  // The tag is the number given to `plat_engine_eval`, which ties a reply to its request. The data
  // comes with a length and is copied by it, so zero bytes inside would survive.
  ev.reply = [](void *u, int, int64_t tag, bool, const char *data, size_t len) {
    ((recorder *)u)->replies.emplace_back(tag, std::string(data, len));
  };
  return ev;
}

bool pump_until(plat_engine *e, const std::function<bool()> &cond, double limit = 60) {
  return test_engine_pump_until(e, cond, limit);
}

// Owns the engine under test together with the folder, server and recorder it uses. `TearDown`
// stops the engine before these members are destroyed, so late callbacks still find the recorder.
// A test that stops the engine itself must set `e` to null, or it would be stopped twice.
struct engine_fixture : ::testing::Test {
  test_temp_dir dir;
  test_http_server http;
  recorder rec;
  plat_engine *e = nullptr;
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0); }
  void TearDown() override {
    plat_engine_stop(e);
    SDL_Quit();
  }
  // Brings the engine to the point where a page can be loaded. The order matters: start, wait for
  // the environment report, create the view, wait for the view report.
  void start(bool broker = false) {
    plat_engine_config cfg;
    cfg.user_data_dir = dir.file("profile");
    cfg.use_broker = broker;
    cfg.broker_exe = "-";
    cfg.download_dir = dir.file("downloads");
    // The resolver rule sends each host name ending in .test to this machine, so a page can be
    // served under such a name without DNS.
    cfg.extra_args = {"--mute-audio", "--host-resolver-rules=MAP *.test 127.0.0.1"};
    plat_engine_events ev = events_for(&rec);
    unsigned long code = 0;
    e = plat_engine_start(&cfg, &ev, &code);
    ASSERT_NE(e, nullptr) << std::hex << code;
    ASSERT_TRUE(pump_until(e, [&] { return rec.env; }));
    ASSERT_TRUE(rec.env_ok);
    ASSERT_TRUE(plat_engine_create_view(e, false));
    ASSERT_TRUE(pump_until(e, [&] { return rec.view; }));
    ASSERT_TRUE(rec.view_ok);
  }
};

TEST(plat_engine, missing_binary_fails_at_once_with_a_code) {
  test_temp_dir dir;
  plat_engine_config cfg;
  cfg.user_data_dir = dir.file("p");
  cfg.binary = dir.file("no-such-chromium");
  unsigned long code = 0;
  // The failure comes back from the start call itself, with a null engine and a code, so no events
  // and no pumping are needed to learn of it.
  EXPECT_EQ(plat_engine_start(&cfg, nullptr, &code), nullptr);
  EXPECT_EQ(code, 0x80070002ul);
}

TEST(plat_engine, net_errors_map_to_web_error_statuses) {
  // Two rows guard the edges: an empty name means no error and gives 0, and a name the table does
  // not know falls back to 15 instead of passing as success.
  struct { const char *net; int status; } cases[] = {
      {"net::ERR_CERT_AUTHORITY_INVALID", 5}, {"net::ERR_CERT_DATE_INVALID", 2}, {"net::ERR_NAME_NOT_RESOLVED", 13},
      {"net::ERR_CONNECTION_REFUSED", 12},    {"net::ERR_TIMED_OUT", 7},         {"net::ERR_INTERNET_DISCONNECTED", 11},
      {"net::ERR_ABORTED", 14},               {"", 0},                           {"net::ERR_SOMETHING_NEW", 15},
  };
  for (auto &c : cases) EXPECT_EQ(plat_engine_web_error_of(c.net), c.status) << c.net;
}

TEST(plat_engine, browser_wide_methods_are_refused) {
  EXPECT_TRUE(plat_engine_method_allowed("Runtime.evaluate"));
  EXPECT_TRUE(plat_engine_method_allowed("DOM.getDocument"));
  // Besides calls that reach past the window's own page, malformed names are refused: an empty
  // one, one without a dot, and one with a quote, which cannot stand raw inside a JSON string.
  for (const char *m : {"Browser.close", "Target.disposeBrowserContext", "Target.closeTarget", "Page.close", "Page.crash", "",
                        "Runtime", "A.b\"c"})
    EXPECT_FALSE(plat_engine_method_allowed(m)) << m;
}

TEST_F(engine_fixture, page_loads_runs_script_and_sends_frames) {
  http.route_html("/a", "<!doctype html><title>Alpha page</title><body style='background:#f00'>hello</body>");
  start();
  plat_engine_set_bounds(e, 320, 200, 1.0f);
  plat_engine_navigate(e, http.url("/a").c_str());
  // Completion, title and source arrive through separate callbacks, and the test assumes no order
  // between them, so it waits for all three before checking values.
  ASSERT_TRUE(pump_until(e, [&] { return rec.completed > 0 && rec.title == "Alpha page" && !rec.source.empty(); })) << "failed: " << rec.failed << " title: " << rec.title << " completed: " << rec.completed;
  EXPECT_EQ(rec.last_status, 200);
  EXPECT_EQ(rec.last_error, 0);
  EXPECT_EQ(rec.source, http.url("/a"));
  // The expression joins "hello" and 1 to hello1. The reply carries the value as JSON, hence the
  // quotes in the expected text.
  ASSERT_TRUE(plat_engine_eval(e, 7, "document.body.textContent + 1", true));
  ASSERT_TRUE(pump_until(e, [&] { return !rec.replies.empty(); }));
  EXPECT_EQ(rec.replies[0].first, 7);
  EXPECT_EQ(rec.replies[0].second, "\"hello1\"");
  // A software renderer draws into this surface, so textures can be made without a window. The
  // surface has to outlive the renderer, which is destroyed first below.
  SDL_Surface *target = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer *r = SDL_CreateSoftwareRenderer(target);
  int tw = 0, th = 0;
  // Frames of the view's blank page may come first; the document's own is the one drawn.
  EXPECT_TRUE(pump_until(e, [&] { return plat_engine_texture(e, r, &tw, &th) != nullptr; }));
  EXPECT_GT(plat_engine_frame_count(e), 0u);
  // The engine sends at most the view's size.
  EXPECT_GT(tw, 0);
  // The bounds were 320 x 200 at scale 1, so a larger frame would mean the size or the scale was
  // not applied.
  EXPECT_LE(tw, 320);
  EXPECT_LE(th, 200);
  plat_engine_stop(e);  // before the renderer that owns the texture
  e = nullptr;
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}

TEST_F(engine_fixture, two_windows_share_one_engine_through_the_broker) {
  http.route_html("/one", "<title>one</title>");
  http.route_html("/two", "<title>two</title>");
  std::string profile = dir.file("profile");
  std::string bin = plat_engine_find_binary("");
  ASSERT_FALSE(bin.empty());
  std::thread broker([&] {
    plat_engine_broker_run(profile, bin, {"--mute-audio"});
  });
  // The broker listens once its engine is launched.
  std::string sock = plat_engine_socket_path(profile);
  // Connecting serves only to learn that the broker listens. It is tried up to 400 times, 25 ms
  // apart.
  int fd = -1;
  for (int i = 0; i < 400 && fd < 0; ++i) {
    fd = plat_engine_connect(sock);
    if (fd < 0) SDL_Delay(25);
  }
  ASSERT_GE(fd, 0);
  // The broker has to stay up after this first connection ends, because both windows connect
  // later.
  close(fd);
  // The fixture uses the same "profile" folder as the broker. The socket path is derived from that
  // folder, so this is how the two meet.
  start(true);
  recorder rec2;
  plat_engine_config cfg;
  cfg.user_data_dir = profile;
  cfg.use_broker = true;
  cfg.broker_exe = "-";
  // The second window gets its own recorder, so an event delivered to the wrong window shows up as
  // a wrong title.
  plat_engine_events ev2 = events_for(&rec2);
  plat_engine *e2 = plat_engine_start(&cfg, &ev2, nullptr);
  ASSERT_NE(e2, nullptr);
  ASSERT_TRUE(pump_until(e2, [&] { return rec2.env; }));
  // The second view is private while the fixture's is not, so the test covers both kinds on one
  // engine.
  ASSERT_TRUE(plat_engine_create_view(e2, true));
  ASSERT_TRUE(pump_until(e2, [&] { return rec2.view; }));
  ASSERT_TRUE(rec2.view_ok);
  EXPECT_STREQ(plat_engine_version(e), plat_engine_version(e2));
  plat_engine_navigate(e, http.url("/one").c_str());
  plat_engine_navigate(e2, http.url("/two").c_str());
  // Each wait pumps one engine only. The first engine is pumped once more after the second page
  // has loaded, to let a stray "two" title arrive before the check.
  ASSERT_TRUE(pump_until(e, [&] { return rec.title == "one"; }));
  ASSERT_TRUE(pump_until(e2, [&] { return rec2.title == "two"; }));
  // Each window sees only its own page.
  plat_engine_pump(e);
  EXPECT_EQ(rec.title, "one");
  plat_engine_stop(e2);
  plat_engine_stop(e);
  e = nullptr;
  broker.join();  // ends after its last window left
  // Once the broker has returned, nothing may accept on its socket path any more.
  EXPECT_LT(plat_engine_connect(sock), 0);
}

}  // namespace
