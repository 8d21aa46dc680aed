// A page closed from outside the window (here: another client of the broker closing the window's
// target) reports "PAGE CLOSED", and plat_engine_renew_view brings a working page back.
#include "platform/plat_cdp_json.h"
#include "platform/plat_cdp_link.h"
#include "platform/plat_engine.h"
#include "platform/plat_engine_broker.h"
#include "platform/plat_engine_proc.h"
#include "test_engine.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// The engine's callbacks write here through the `user` pointer, and the test polls it while
// pumping. `view` and `title` are cleared between the two halves, but `views` runs on, so it
// counts page reports over the whole test.
struct seen {
  bool env = false, view = false, view_ok = false;
  int views = 0;
  std::string failed, title;
};

bool pump_until(plat_engine *e, const std::function<bool()> &cond) { return test_engine_pump_until(e, cond); }

// One request on a raw client link; the reply's text ("" when none came).
std::string ask(cdp_link *link, int id, const std::string &method, const std::string &params) {
  // `params` goes in as raw JSON, so the caller passes a complete object, "{}" when there is
  // nothing to say.
  cdp_link_send(link, "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params + "}");
  for (int i = 0; i < 400; ++i) {
    std::string msg;
    // Events and replies to other ids are popped and dropped. A message without an id reads as -1,
    // which matches neither of the ids used here, 1 and 2.
    while (cdp_link_pop(link, &msg))
      if (cdp_int(msg, "id", -1) == id) return msg;
    cdp_link_wait(link, 0.05);
  }
  return "";
}

TEST(plat_engine_renew, a_page_closed_from_outside_comes_back_renewed) {
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
  test_temp_dir dir;
  test_http_server http;
  http.route_html("/x", "<title>x page</title>x");
  std::string profile = dir.file("profile");
  std::string bin = plat_engine_find_binary("");
  ASSERT_FALSE(bin.empty());
  std::thread broker([&] { plat_engine_broker_run(profile, bin, {"--mute-audio"}); });
  std::string sock = plat_engine_socket_path(profile);
  int fd = -1;
  // The broker thread needs time before its socket accepts, so connecting is retried up to 400
  // times with 25 ms between tries, about 10 seconds.
  for (int i = 0; i < 400 && fd < 0; ++i)
    if ((fd = plat_engine_connect(sock)) < 0) SDL_Delay(25);
  ASSERT_GE(fd, 0);
  cdp_link *other = cdp_link_open(fd, fd, 0, cdp_link_hook{});

  seen s;
  plat_engine_events ev{};
  ev.user = &s;
  ev.environment = [](void *u, bool, unsigned long) { ((seen *)u)->env = true; };
  ev.view = [](void *u, bool ok, unsigned long) { ((seen *)u)->view = true, ((seen *)u)->view_ok = ok, ((seen *)u)->views++; };
  ev.failed = [](void *u, const char *m) { ((seen *)u)->failed = m; };
  ev.title_changed = [](void *u, const char *t) { ((seen *)u)->title = t; };
  plat_engine_config cfg;
  cfg.user_data_dir = profile;
  cfg.use_broker = true;
  cfg.broker_exe = "-";
  cfg.download_dir = dir.file("downloads");
  plat_engine *e = plat_engine_start(&cfg, &ev, nullptr);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(pump_until(e, [&] { return s.env; }));
  ASSERT_TRUE(plat_engine_create_view(e, true));  // a private context, which the new page must keep
  ASSERT_TRUE(pump_until(e, [&] { return s.view; }));
  plat_engine_navigate(e, http.url("/x").c_str());
  ASSERT_TRUE(pump_until(e, [&] { return s.title == "x page"; }));

  // The raw link sees the window's page as one of the broker's targets. It is picked out by its
  // URL, which is why the page had to be loaded first.
  std::string targets = ask(other, 1, "Target.getTargets", "{}");
  std::string target;
  cdp_span infos = cdp_json_get(targets, "result.targetInfos");
  for (size_t i = 0; i < cdp_json_count(infos); ++i)
    if (cdp_str(cdp_json_at(infos, i), "url") == http.url("/x")) target = cdp_str(cdp_json_at(infos, i), "targetId");
  ASSERT_FALSE(target.empty()) << targets;
  // The reply is not looked at; the proof is the `failed` callback that the window's own engine
  // delivers on the next pumps.
  ask(other, 2, "Target.closeTarget", "{\"targetId\":\"" + target + "\"}");
  ASSERT_TRUE(pump_until(e, [&] { return !s.failed.empty(); }));
  EXPECT_EQ(s.failed, "PAGE CLOSED");
  // Only the page is gone and the engine still lives, which is the state renewing starts from.
  EXPECT_FALSE(plat_engine_has_view(e));
  EXPECT_TRUE(plat_engine_alive(e));

  // The renewed page is sent to the same URL and gets the same title. Without clearing these two,
  // both waits below would pass on the old values.
  s.view = false;
  s.title.clear();
  ASSERT_TRUE(plat_engine_renew_view(e));
  ASSERT_TRUE(pump_until(e, [&] { return s.view; }));
  EXPECT_TRUE(s.view_ok);
  // One report came from creating the view and one from renewing it, so renewal goes through the
  // same `view` callback, once.
  EXPECT_EQ(s.views, 2);
  plat_engine_navigate(e, http.url("/x").c_str());
  ASSERT_TRUE(pump_until(e, [&] { return s.title == "x page"; }));

  // The raw link is a client of the broker too. Both clients leave before the join, because the
  // broker runs on until they have gone.
  cdp_link_close(other);
  plat_engine_stop(e);
  broker.join();
  SDL_Quit();
}

}  // namespace
