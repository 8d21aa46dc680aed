// Page media in the real engine: without a media window to take it, audio and video play in the
// page (started by a click, as a person does); with the hand-over on, the page reports them instead.
#include "app/host/webview.h"
#include "test_http_server.h"
#include "test_support.h"
#include "webview_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Two seconds of a 440 Hz tone as 16-bit mono PCM WAV.
std::string tone_wav() {
  const int rate = 8000, samples = rate * 2;
  std::string out;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out += (char)((v >> (8 * i)) & 0xFF); };
  auto u16 = [&](uint16_t v) { out += (char)(v & 0xFF); out += (char)(v >> 8); };
  out += "RIFF";
  u32(36 + samples * 2);
  out += "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  out += "data";
  u32(samples * 2);
  for (int i = 0; i < samples; ++i) u16((uint16_t)(int16_t)(8000 * std::sin(2 * M_PI * 440 * i / rate)));
  return out;
}

// A media file made by ffmpeg from its own test sources ("" when ffmpeg is absent or fails).
std::string ffmpeg_make(const test_temp_dir &dir, const std::string &name, const std::string &args) {
  std::string path = dir.file(name);
  test_run_command("ffmpeg -v error -y " + args + " '" + path + "' 2>/dev/null");
  return test_read_file(path);
}

struct media_case {
  const char *name, *type, *element;
  std::string body;
};

struct media_fixture : host_fixture {
  void SetUp() override {
    host_fixture::SetUp();
    webview_set_media_hand_over(false);
  }

  // A page with the media and a button that plays it; the button is pressed with the pointer.
  void serve_player(const media_case &c) {
    http.route(std::string("/") + c.name, test_http_response{200, c.type, c.body, {}});
    http.route_html("/player", std::string("<!doctype html><title>Player</title><style>body{margin:0}</style>"
                                           "<button id=b style='position:absolute;left:0;top:0;width:200px;height:100px'"
                                           " onclick=\"document.getElementById('m').play()\">play</button><") +
                                   c.element + " id=m src='/" + c.name + "'></" + c.element + ">");
  }

  void click_play() {
    SDL_Event down{}, up{};
    down.type = SDL_MOUSEBUTTONDOWN;
    up.type = SDL_MOUSEBUTTONUP;
    for (SDL_Event *e : {&down, &up}) {
      e->button.button = SDL_BUTTON_LEFT;
      e->button.clicks = 1;
      e->button.x = 50;
      e->button.y = 50;
      ASSERT_TRUE(webview_page_input(e));
    }
  }

  // The next event other than the pointer's cursor reports.
  static bool pop_media_event(webview_event *ev) {
    while (webview_pop_event(ev))
      if (ev->kind != WEBVIEW_EVENT_CURSOR) return true;
    return false;
  }

  bool plays(const char *element_expr) {
    std::string check = std::string("(() => { const m = ") + element_expr +
                        "; return !!m && !m.paused && m.currentTime > 0.3 && !m.error; })()";
    return pump_until([&] { return eval(check.c_str()) == "true"; }, 20);
  }
};

TEST_F(media_fixture, audio_and_video_play_in_the_page) {
  test_temp_dir media;
  std::vector<media_case> cases = {{"tone.wav", "audio/wav", "audio", tone_wav()}};
  std::string ogg = ffmpeg_make(media, "tone.ogg", "-f lavfi -i sine=frequency=440:duration=2 -c:a libvorbis");
  std::string webm = ffmpeg_make(media, "clip.webm",
                                 "-f lavfi -i testsrc=size=160x120:rate=10:duration=2 -f lavfi -i sine=duration=2 "
                                 "-c:v libvpx -c:a libopus -shortest");
  if (!ogg.empty()) cases.push_back({"tone.ogg", "audio/ogg", "audio", ogg});
  if (!webm.empty()) cases.push_back({"clip.webm", "video/webm", "video", webm});
  if (cases.size() == 1) std::printf("ffmpeg is not installed: only the WAV case runs\n");
  start();
  for (const media_case &c : cases) {
    serve_player(c);
    LOAD(http.url("/player"));
    click_play();
    EXPECT_TRUE(plays("document.getElementById('m')"))
        << c.name << ": " << eval("(() => { const m = document.getElementById('m'); return [m.paused, m.currentTime, m.error && m.error.code, m.readyState]; })()");
    if (std::string(c.element) == "video") {
      EXPECT_EQ(eval("document.getElementById('m').videoWidth"), "160") << c.name;
    }
    webview_event ev;
    EXPECT_FALSE(pop_media_event(&ev)) << c.name << " reported " << ev.text;
  }
  // A link straight to a sound file opens it as a document that plays where it is.
  LOAD(http.url("/tone.wav"));
  EXPECT_TRUE(plays("document.querySelector('video,audio')"));
  eval("1");
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/tone.wav"));
}

TEST_F(media_fixture, with_the_hand_over_on_the_page_reports_its_media) {
  media_case wav{"tone.wav", "audio/wav", "audio", tone_wav()};
  serve_player(wav);
  start();
  webview_set_media_hand_over(true);
  LOAD(http.url("/player"));
  click_play();
  webview_event ev{};
  ASSERT_TRUE(pump_until([&] { return pop_media_event(&ev); }));
  EXPECT_EQ(ev.kind, WEBVIEW_EVENT_MEDIA);
  EXPECT_EQ(std::string(ev.text), http.url("/tone.wav"));
  EXPECT_EQ(eval("document.getElementById('m').paused"), "true");
  // The media window did not take it: the page plays it after all.
  webview_resume_page_media();
  EXPECT_TRUE(plays("document.getElementById('m')"));
  // A media document is reported as one.
  LOAD(http.url("/tone.wav"));
  ASSERT_TRUE(pump_until([&] { return pop_media_event(&ev); }));
  EXPECT_EQ(ev.kind, WEBVIEW_EVENT_MEDIA_DOC);
  EXPECT_EQ(std::string(ev.text), http.url("/tone.wav"));
  // Off again: the next document keeps its media.
  webview_set_media_hand_over(false);
  LOAD(http.url("/player"));
  click_play();
  EXPECT_TRUE(plays("document.getElementById('m')"));
  EXPECT_FALSE(pop_media_event(&ev)) << ev.text;
}

}  // namespace
