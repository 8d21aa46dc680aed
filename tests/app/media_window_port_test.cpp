// Links to media in a page served on 127.0.0.1, clicked in the whole browser with the real engine:
// a video link and an audio link open the media window, which plays them.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/host/webview.h"
#include "kit/audio/wick_stream.h"
#include "kit/audio/wick_voice.h"
#include "media/media_dl.h"
#include "media/vantrel.h"
#include "media/vantrel_internal.h"
#include "media/vantrel_video.h"
#include "platform/plat_video.h"
#include "test_app.h"
#include "test_audio.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char *kPage =
    "<!doctype html><title>media links</title><body style='margin:0'>"
    "<a href='clip.mp4' style='display:block;width:300px;height:100px'>video</a>"
    "<a href='tone.mp3' style='display:block;width:300px;height:100px'>audio</a>";

}  // namespace

TEST(MediaWindow, LinksToVideoAndAudioOpenAndPlay) {
  test_app_profile profile;
  test_temp_dir site;
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 3 "
                          "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest",
                          site.file("clip.mp4")));
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=660 -t 3", site.file("tone.mp3")));
  test_http_server server;
  server.route_html("/", kPage);
  server.route_html("/again", kPage);
  server.route("/clip.mp4", test_http_response{200, "video/mp4", test_read_file(site.file("clip.mp4")), {}});
  server.route("/tone.mp3", test_http_response{200, "audio/mpeg", test_read_file(site.file("tone.mp3")), {}});
  ASSERT_TRUE(test_app_start(server.url("/")));
  ASSERT_TRUE(test_app_turn_until([] { return test_app_title() == "media links"; }, 30));
  ASSERT_NE(g_app.media, nullptr);
  vantrel_window *v = g_app.media;

  test_app_click(150, 50);
  ASSERT_TRUE(test_app_turn_until([&] { return vantrel_is_open(v) && v->kind == VANTREL_VIDEO; }, 20));
  EXPECT_EQ(std::string(v->current), server.url("/clip.mp4"));
  if (v->video.load()) {
    // It plays: the picture arrives and the clock moves.
    EXPECT_TRUE(test_app_turn_until([&] { return vantrel_mfplay_state(v) == PLAT_VIDEO_PLAYING; }, 10));
    EXPECT_TRUE(test_app_turn_until([&] { return v->video_tex && vantrel_mfplay_time(v, false) > 0.5; }, 10));
    // LOOP starts the link over at its end (by opening it again: this server cannot seek).
    vantrel_flip_loop(v);
    EXPECT_TRUE(test_app_turn_until([&] { return vantrel_mfplay_time(v, false) > 2.5; }, 10));
    EXPECT_TRUE(test_app_turn_until(
        [&] { return v->video.load() && v->video_started && vantrel_mfplay_time(v, false) < 1.5; }, 10));
    EXPECT_TRUE(v->video_playing);
  } else {
    EXPECT_STRNE(v->video_error, "");  // CAN'T PLAY says why
  }
  vantrel_stop(v);
  vantrel_set_open(v, false);
  // A page of its own address, so the wait is for the new document and never for the old one.
  webview_navigate(server.url("/again").c_str());
  ASSERT_TRUE(test_app_turn_until(
      [&] {
        return std::string(webview_shown_url()) == server.url("/again") && !webview_get_state()->loading &&
               test_app_title() == "media links";
      },
      20))
      << test_app_title();

  test_app_click(150, 150);
  std::string cached = media_dl_url_dir(server.url("/tone.mp3").c_str()) + "/tone.mp3";
  ASSERT_TRUE(test_app_turn_until([&] { return vantrel_is_open(v) && v->kind == VANTREL_AUDIO; }, 20)) << v->kind;
  EXPECT_EQ(std::string(v->current), cached);
  EXPECT_EQ(test_read_file(cached), test_read_file(site.file("tone.mp3")));
  EXPECT_TRUE(test_app_turn_until([&] { return wick_voice_is_playing(&v->voice); }, 10));
  EXPECT_EQ(app_shutdown(), 0);
}

TEST(MediaWindow, ALocalFileNamedOnTheCommandLineOpensInIt) {
  test_app_profile profile;
  test_temp_dir site;
  std::string path = site.file("my tone #1.mp3");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=550 -t 3", path));
  ASSERT_TRUE(test_app_start(path));  // as a file manager hands a file over
  ASSERT_NE(g_app.media, nullptr);
  vantrel_window *v = g_app.media;
  ASSERT_TRUE(test_app_turn_until([&] { return vantrel_is_open(v) && v->kind == VANTREL_AUDIO; }, 30)) << v->kind;
  EXPECT_EQ(std::string(v->current), path);
  EXPECT_EQ(app_shutdown(), 0);
}
