// Media a page plays, handed over to the browser: fetched into the page-media cache for that page
// and opened in the media window; leaving the page ends a fetch that never finishes, so the next
// page's media still arrives.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "media/media_dl.h"
#include "media/vantrel.h"
#include "media/vantrel_internal.h"
#include "test_app.h"
#include "test_audio.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string player_page(const char *title, const char *media, const char *link) {
  return std::string("<!doctype html><title>") + title + "</title><body style='margin:0'>" +
         "<button style='display:block;width:300px;height:100px' onclick=\"document.getElementById('m').play()\">"
         "play</button><a href='" + link + "' style='display:block;width:300px;height:100px'>next</a>"
         "<audio id=m src='" + media + "'></audio>";
}

}  // namespace

TEST(PageMedia, LeavingThePageEndsAnEndlessFetch) {
  test_app_profile profile;
  test_temp_dir site;
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=660 -t 2", site.file("short.mp3")));
  std::string tone = test_read_file(site.file("short.mp3"));
  test_http_server server;
  server.route_html("/radio", player_page("radio", "live.mp3", "/next"));
  server.route_html("/next", player_page("next", "short.mp3", "/radio"));
  // A live mount: the body goes on far longer than the test.
  test_http_response live{200, "audio/mpeg", tone + std::string(64 << 20, '\0'), {}};
  live.pause_ms = 200;
  server.route("/live.mp3", live);
  server.route("/short.mp3", test_http_response{200, "audio/mpeg", tone, {}});
  ASSERT_TRUE(test_app_start(server.url("/radio")));
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "radio"; }, 30));
  ASSERT_NE(g_app.media, nullptr);
  vantrel_window *v = g_app.media;

  test_app_click(150, 50);
  ASSERT_TRUE(test_app_turn_until([&] { return server.hits("/live.mp3") > 0; }, 20));
  test_app_click(150, 150);  // to the next page, mid-fetch
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "next"; }, 20));
  test_app_click(150, 50);
  std::string cached = media_dl_url_dir(server.url("/short.mp3").c_str()) + "/short.mp3";
  ASSERT_TRUE(test_app_turn_until([&] { return vantrel_is_open(v) && std::string(v->current) == cached; }, 30))
      << v->current;
  // The endless fetch left nothing behind.
  EXPECT_EQ(test_run_command("ls -A '" + media_dl_url_dir(server.url("/live.mp3").c_str()) + "' 2>/dev/null"), "");
  EXPECT_EQ(app_shutdown(), 0);
}
