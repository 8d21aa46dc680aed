// The video players on files made by the ffmpeg tool: the track-list rule heard through the mix,
// the end, positions against ffprobe, seeks, refusals (files, protocols, demuxers), a URL over
// loopback HTTP, and the libvlc fallback on a file the primary player refuses.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/vantrel_tracks.h"
#include "platform/plat_video.h"
#include "test_audio.h"
#include "test_http_server.h"
#include "test_support.h"

namespace {

const double kTones[3] = {440, 1000, 2500};  // one per audio stream, in file order

struct fixtures {
  test_temp_dir dir;
  std::string three, plain, raw, audio_only, garbage;
  bool ok = false;
};
fixtures *g_fix = nullptr;

fixtures *fix() {
  if (g_fix) return g_fix;
  g_fix = new fixtures;
  fixtures &f = *g_fix;
  f.three = f.dir.file("three.mp4");
  f.plain = f.dir.file("plain.mkv");
  f.raw = f.dir.file("raw.h264");
  f.audio_only = f.dir.file("tone.m4a");
  f.garbage = f.dir.file("garbage.mp4");
  std::string video = "-f lavfi -i testsrc=size=160x120:rate=30:duration=2 ";
  std::string tones;
  for (double t : kTones) tones += "-f lavfi -i sine=frequency=" + std::to_string((int)t) + ":duration=2 ";
  std::string red = "-f lavfi -i color=c=red:size=160x120:rate=30:duration=2 ";  // a picture whose colour shows
  f.ok = test_ffmpeg(video + tones + "-map 0:v -map 1:a -map 2:a -map 3:a -c:v libx264 -preset ultrafast -c:a aac",
                     f.three) &&
         test_ffmpeg(red + "-c:v mpeg4", f.plain) && test_ffmpeg(red + "-c:v libx264 -preset ultrafast", f.raw) &&
         test_ffmpeg("-f lavfi -i sine=duration=1 -c:a aac", f.audio_only) &&
         test_write_file(f.garbage, std::string(20000, '\x5a'));
  return g_fix;
}

double probe(const std::string &what, const std::string &path) {
  return atof(test_run_command("ffprobe -v error " + what + " -of csv=p=0 '" + path + "'").c_str());
}

// A software renderer standing in for the media window, and a pump that plays the audio device.
struct screen {
  SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture *tex = nullptr;
  int pictures = 0;
  ~screen() {
    if (tex) SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  // Runs for ms of wall time (or until done says so); with heard, acts as a 48 kHz device in
  // 480-frame pulls and keeps what it mixed.
  template <typename F>
  void run(plat_video *v, int ms, std::vector<float> *heard, F done) {
    for (int t = 0; t < ms && !done(); t += 10) {
      if (plat_video_update_texture(v, renderer, &tex)) pictures++;
      if (heard) {
        std::vector<float> block(960, 0.0f);
        plat_video_mix(v, block.data(), 480);
        heard->insert(heard->end(), block.begin(), block.end());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void run(plat_video *v, int ms, std::vector<float> *heard = nullptr) {
    run(v, ms, heard, [] { return false; });
  }
  // The picture drawn over the whole target, read back at its centre.
  bool is_red() {
    SDL_RenderCopy(renderer, tex, nullptr, nullptr);
    Uint8 px[4] = {};
    SDL_Rect at = {32, 32, 1, 1};
    SDL_RenderReadPixels(renderer, &at, SDL_PIXELFORMAT_RGBA32, px, 4);
    return px[0] > 200 && px[1] < 60 && px[2] < 60;
  }
};

// The level of one frequency in the left channel (Goertzel), over the whole buffer.
double tone_level(const std::vector<float> &stereo, double hz) {
  double w = 2 * M_PI * hz / 48000, c = 2 * cos(w), s1 = 0, s2 = 0;
  size_t n = stereo.size() / 2;
  for (size_t i = 0; i < n; i++) {
    double s0 = stereo[i * 2] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return n ? sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / (double)n : 0;
}

std::unique_ptr<plat_video, void (*)(plat_video *)> open(const std::string &path, const plat_video_options *o,
                                                        std::string *err = nullptr, bool vlc = false) {
  char buf[256];
  plat_video *v = vlc ? plat_video_open_vlc(path.c_str(), o, buf, sizeof buf) : plat_video_open(path.c_str(), o, buf, sizeof buf);
  if (err) *err = buf;
  return {v, plat_video_close};
}

class Video : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    if (!fix()->ok) GTEST_SKIP() << "the ffmpeg tool could not make the fixtures";
  }
  void TearDown() override { SDL_Quit(); }
};

}  // namespace

TEST_F(Video, TrackListChoosesTheMixedStreams) {
  struct row {
    const char *list;  // the track list beside the video, or nullptr
    bool heard[3];
  } rows[] = {
      {"[{\"kind\":\"stem\"},{\"kind\":\"mix\"},{\"kind\":\"voice\"}]", {true, true, false}},  // the last stream off
      {"[{\"kind\":\"mix\"},{\"kind\":\"stem\"},{\"kind\":\"stem\"}]", {false, false, true}},
      {"[{\"kind\":\"stem\"},{\"kind\":\"mix\"}]", {true, false, false}},  // count mismatch: the default
      {nullptr, {true, false, false}},
  };
  for (const row &r : rows) {
    std::string media = fix()->dir.file(std::string("tracks") + std::to_string(&r - rows) + ".mp4");
    ASSERT_TRUE(test_run_command("cp '" + fix()->three + "' '" + media + "' && echo ok").find("ok") == 0);
    if (r.list) {
      ASSERT_TRUE(test_write_file(media + ".tracks.json", r.list));
    }
    unsigned char tracks[32], streams[32];
    int n = vantrel_read_tracks(media.c_str(), tracks, 32);
    vantrel_tracks_to_streams(tracks, n, streams);
    plat_video_options o = {n ? streams : nullptr, n, false, 48000};
    auto v = open(media, &o);
    ASSERT_TRUE(v);
    screen s;
    std::vector<float> heard;
    s.run(v.get(), 1200, &heard);
    ASSERT_GT(heard.size(), 48000u);
    std::vector<float> middle(heard.begin() + 19200, heard.end());  // past the start
    for (int k = 0; k < 3; k++) {
      double level = tone_level(middle, kTones[k]);
      if (r.heard[k]) {
        EXPECT_GT(level, 0.02) << (r.list ? r.list : "none") << " stream " << k;
      } else {
        EXPECT_LT(level, 0.01) << (r.list ? r.list : "none") << " stream " << k;
      }
    }
  }
}

TEST_F(Video, PlaysToTheEndThenStopsAndStartsAgain) {
  plat_video_options o = {nullptr, 0, false, 48000};
  auto v = open(fix()->plain, &o);
  ASSERT_TRUE(v);
  int w = 0, h = 0;
  ASSERT_TRUE(plat_video_size(v.get(), &w, &h));
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  EXPECT_NEAR(plat_video_duration(v.get()), probe("-show_entries format=duration", fix()->plain), 0.01);
  EXPECT_EQ(plat_video_state(v.get()), PLAT_VIDEO_PLAYING);
  screen s;
  s.run(v.get(), 5000, nullptr, [&] { return plat_video_state(v.get()) != PLAT_VIDEO_PLAYING; });
  EXPECT_EQ(plat_video_state(v.get()), PLAT_VIDEO_STOPPED);  // no device pulls: wall clock
  EXPECT_EQ(plat_video_error(v.get()), 0);
  EXPECT_GE(s.pictures, 30);  // most of 60 frames at 30 fps, pumped every 10 ms
  EXPECT_TRUE(s.is_red());
  EXPECT_EQ(plat_video_position(v.get()), 0.0);

  plat_video_play(v.get());  // from STOPPED: again from 0
  EXPECT_EQ(plat_video_state(v.get()), PLAT_VIDEO_PLAYING);
  s.run(v.get(), 300);
  double t = plat_video_position(v.get());
  EXPECT_GT(t, 0.1);
  EXPECT_LT(t, 1.5);
}

TEST_F(Video, PausesSeeksAndStopsWithTheAudioClock) {
  plat_video_options o = {nullptr, 0, false, 48000};
  auto v = open(fix()->three, &o);
  ASSERT_TRUE(v);
  EXPECT_NEAR(plat_video_duration(v.get()), probe("-show_entries format=duration", fix()->three), 0.01);
  screen s;
  std::vector<float> heard;
  s.run(v.get(), 300, &heard);
  // The audio clock is what the device took: position moves by the sound pulled.
  double from = plat_video_position(v.get());
  EXPECT_GT(from, 0.1);
  heard.clear();
  s.run(v.get(), 400, &heard);
  double pulled = heard.size() / 2 / 48000.0;
  EXPECT_NEAR(plat_video_position(v.get()) - from, pulled, 0.011);

  plat_video_pause(v.get());
  EXPECT_EQ(plat_video_state(v.get()), PLAT_VIDEO_PAUSED);
  double held = plat_video_position(v.get());
  s.run(v.get(), 200, &heard);
  EXPECT_DOUBLE_EQ(plat_video_position(v.get()), held);

  ASSERT_TRUE(plat_video_seek(v.get(), 1.5));
  s.run(v.get(), 200, &heard);
  EXPECT_NEAR(plat_video_position(v.get()), 1.5, 0.001);  // paused at the target
  int before = s.pictures;
  plat_video_play(v.get());
  heard.clear();
  s.run(v.get(), 300, &heard);
  EXPECT_GT(plat_video_position(v.get()), 1.5);
  EXPECT_GT(s.pictures, before);
  EXPECT_GT(tone_level(heard, kTones[0]), 0.02);  // sound after the seek

  // The end while the device pulls comes once the sound has played out.
  ASSERT_TRUE(plat_video_seek(v.get(), 1.6));
  s.run(v.get(), 3000, &heard, [&] { return plat_video_state(v.get()) == PLAT_VIDEO_STOPPED; });
  EXPECT_EQ(plat_video_state(v.get()), PLAT_VIDEO_STOPPED);
  plat_video_play(v.get());

  plat_video_stop(v.get());
  EXPECT_EQ(plat_video_state(v.get()), PLAT_VIDEO_STOPPED);
  EXPECT_EQ(plat_video_position(v.get()), 0.0);
  EXPECT_FALSE(plat_video_seek(v.get(), -1));
  plat_video_set_volume(v.get(), 0);
  plat_video_play(v.get());
  heard.clear();
  s.run(v.get(), 300, &heard);
  EXPECT_LT(tone_level(heard, kTones[0]), 1e-6);  // volume 0 mixes nothing
  EXPECT_EQ(plat_video_state(nullptr), PLAT_VIDEO_EMPTY);
}

TEST_F(Video, RefusesAtOnceWithAReason) {
  struct row {
    std::string path;
    bool remote;
    const char *reason;
  } rows[] = {
      {fix()->dir.file("missing.mp4"), false, "not a readable file"},
      {fix()->dir.path, false, "not a readable file"},
      {fix()->audio_only, false, "no video stream"},
      {fix()->garbage, false, "cannot open"},
      {fix()->raw, false, "cannot open"},  // a raw elementary stream is not among the containers
      {"file://" + fix()->plain, true, "only http and https"},
      {"ftp://127.0.0.1/a.mp4", false, "only http and https"},
      {fix()->plain, true, "only http and https"},  // a path handed over as from the web
  };
  for (const row &r : rows) {
    plat_video_options o = {nullptr, 0, r.remote, 48000};
    std::string err;
    auto v = open(r.path, &o, &err);
    EXPECT_FALSE(v) << r.path;
    EXPECT_NE(err.find(r.reason), std::string::npos) << r.path << ": " << err;
  }
}

TEST_F(Video, PlaysAUrlOverLoopbackAndRefusesAPlaylist) {
  test_temp_dir root;
  ASSERT_TRUE(test_run_command("cp '" + fix()->plain + "' '" + root.file("clip.mkv") + "' && echo ok").find("ok") == 0);
  // A playlist naming a local file: the web must not reach files through a playlist demuxer.
  ASSERT_TRUE(test_write_file(root.file("list.m3u8"),
                              "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nfile://" + fix()->plain + "\n#EXT-X-ENDLIST\n"));
  test_media_server server(root.path, "-", "-", "");
  ASSERT_NE(server.port, 0);
  plat_video_options o = {nullptr, 0, true, 48000};
  std::string err;
  auto v = open(server.url("clip.mkv"), &o, &err);
  ASSERT_TRUE(v) << err;
  screen s;
  s.run(v.get(), 3000, nullptr, [&] { return s.pictures >= 10; });
  EXPECT_GE(s.pictures, 10);
  EXPECT_EQ(plat_video_error(v.get()), 0);
  EXPECT_FALSE(open(server.url("list.m3u8"), &o, &err));
  EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
}

TEST_F(Video, AConnectionCutMidwayEndsAsAnError) {
  test_http_server server;
  ASSERT_NE(server.port, 0);
  std::string bytes = test_read_file(fix()->plain);
  test_http_response cut{200, "video/x-matroska", bytes, {}};
  cut.cut_after = bytes.size() * 2 / 3;
  server.route("/cut.mkv", cut);
  plat_video_options o = {nullptr, 0, true, 48000};
  std::string err;
  auto v = open(server.url("/cut.mkv"), &o, &err);
  ASSERT_TRUE(v) << err;
  screen s;
  s.run(v.get(), 6000, nullptr, [&] { return plat_video_state(v.get()) == PLAT_VIDEO_STOPPED; });
  EXPECT_EQ(plat_video_state(v.get()), PLAT_VIDEO_STOPPED);
  EXPECT_NE(plat_video_error(v.get()), 0);  // not a normal end
}

TEST_F(Video, FallbackPlaysWhatThePrimaryRefuses) {
  if (!plat_video_vlc_available()) GTEST_SKIP() << "libvlc.so.5 (Debian libvlc5, vlc-plugin-base) is not installed";
  plat_video_options o = {nullptr, 0, false, 48000};
  ASSERT_FALSE(open(fix()->raw, &o));
  std::string err;
  auto v = open(fix()->raw, &o, &err, true);
  ASSERT_TRUE(v) << err;
  screen s;
  s.run(v.get(), 5000, nullptr, [&] { return s.pictures >= 5; });
  EXPECT_GE(s.pictures, 5);
  EXPECT_TRUE(s.is_red());
  int w = 0, h = 0;
  EXPECT_TRUE(plat_video_size(v.get(), &w, &h));
  EXPECT_EQ(w, 160);
  plat_video_pause(v.get());
  EXPECT_EQ(plat_video_state(v.get()), PLAT_VIDEO_PAUSED);
  plat_video_play(v.get());
  s.run(v.get(), 8000, nullptr, [&] { return plat_video_state(v.get()) == PLAT_VIDEO_STOPPED; });
  EXPECT_EQ(plat_video_state(v.get()), PLAT_VIDEO_STOPPED);  // the end
  EXPECT_EQ(plat_video_error(v.get()), 0);

  // By location, over loopback HTTP.
  test_temp_dir root;
  ASSERT_TRUE(test_run_command("cp '" + fix()->raw + "' '" + root.file("raw.h264") + "' && echo ok").find("ok") == 0);
  test_media_server server(root.path, "-", "-", "");
  ASSERT_NE(server.port, 0);
  plat_video_options web = {nullptr, 0, true, 48000};
  ASSERT_FALSE(open(server.url("raw.h264"), &web));
  auto remote = open(server.url("raw.h264"), &web, &err, true);
  ASSERT_TRUE(remote) << err;
  screen rs;
  rs.run(remote.get(), 5000, nullptr, [&] { return rs.pictures >= 5; });
  EXPECT_GE(rs.pictures, 5);
  EXPECT_TRUE(rs.is_red());

  // An address it cannot open puts libvlc in its error state, which reports an error.
  std::string dead = "http://127.0.0.1:" + std::to_string(test_unused_port()) + "/clip.webm";
  auto bad = open(dead, &o, &err, true);
  ASSERT_TRUE(bad) << err;
  s.run(bad.get(), 8000, nullptr, [&] { return plat_video_error(bad.get()) != 0; });
  EXPECT_NE(plat_video_error(bad.get()), 0);
  EXPECT_EQ(plat_video_state(bad.get()), PLAT_VIDEO_STOPPED);
}
