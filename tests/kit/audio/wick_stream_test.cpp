// The link stream player: the ring and mixer driven directly (states, the resume threshold, seeks,
// channels, volume), then real streams over loopback HTTP and HTTPS through the audio device on SDL's
// disk driver: first audio against the ffmpeg tool's decode, the end, seeks, and the refusals.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kit/audio/wick_audio_out.h"
#include "kit/audio/wick_stream.h"
#include "platform/plat_media.h"
#include "test_audio.h"
#include "test_http_server.h"
#include "test_support.h"

namespace {

// A stream record with no reader thread: the test plays the reader.
std::unique_ptr<wick_stream> bare(double rate) {
  std::unique_ptr<wick_stream> s(new wick_stream());
  s->rate.store(rate);
  s->length.store(1000000);
  s->opened.store(1);
  s->volume.store(1.0f);
  s->playing.store(1);
  s->state.store(WICK_STREAM_BUFFERING);
  return s;
}

void push_ramp(wick_stream *s, int from, int count, int channels) {
  std::vector<float> f;
  for (int i = 0; i < count; i++)
    for (int c = 0; c < channels; c++) f.push_back(c == 0 ? (float)(from + i) : c == 1 ? -(float)(from + i) : 99.0f);
  wick_stream_ring_push(s, f.data(), count, channels);
}

}  // namespace

TEST(StreamMixer, BuffersPlaysSeeksAndEnds) {
  auto s = bare(48000);
  std::vector<float> l(64), r(64);
  push_ramp(s.get(), 0, 4095, 6);  // the first two of six channels
  wick_stream_mix(s.get(), l.data(), r.data(), 64, 48000);
  EXPECT_EQ(l[0], 0.0f);  // not past 4095 buffered frames yet
  EXPECT_EQ(wick_stream_state(s.get()), WICK_STREAM_BUFFERING);
  push_ramp(s.get(), 4095, 10, 6);
  wick_stream_mix(s.get(), l.data(), r.data(), 64, 48000);
  EXPECT_EQ(wick_stream_state(s.get()), WICK_STREAM_PLAYING);
  EXPECT_EQ(l[5], 5.0f);
  EXPECT_EQ(r[5], -5.0f);
  EXPECT_DOUBLE_EQ(wick_stream_position(s.get()), 64 / 48000.0);

  // A seek performed by the reader drops what was buffered and continues at its frame.
  s->jump_index.store(s->write_index.load());
  s->frames_after_seek.store(24000);
  s->seek_generation.fetch_add(1);
  push_ramp(s.get(), 500000, 5000, 1);  // mono: both sides
  std::fill(l.begin(), l.end(), 0.0f);
  std::fill(r.begin(), r.end(), 0.0f);
  wick_stream_set_volume(s.get(), 0.5f);
  wick_stream_mix(s.get(), l.data(), r.data(), 64, 48000);
  EXPECT_EQ(l[0], 250000.0f);
  EXPECT_EQ(r[0], 250000.0f);
  EXPECT_DOUBLE_EQ(wick_stream_position(s.get()), 24064 / 48000.0);

  // Half the device rate: linear steps between frames.
  s->rate.store(24000);
  std::fill(l.begin(), l.end(), 0.0f);
  wick_stream_set_volume(s.get(), 1.0f);
  wick_stream_mix(s.get(), l.data(), r.data(), 4, 48000);
  EXPECT_EQ(l[0], 500064.0f);
  EXPECT_EQ(l[1], 500064.5f);
  EXPECT_EQ(l[2], 500065.0f);

  // Drained after the end: ENDED and stopped, unless a seek is on its way.
  s->end_of_stream.store(1);
  std::vector<float> big(8192);
  while (((s->write_index.load() - s->read_index.load()) & WICK_STREAM_MASK) >= 2) {
    ASSERT_TRUE(wick_stream_is_playing(s.get()));
    wick_stream_mix(s.get(), big.data(), big.data(), 8192, 48000);
  }
  s->seek_request.store(1);
  wick_stream_mix(s.get(), big.data(), big.data(), 64, 48000);
  EXPECT_EQ(wick_stream_state(s.get()), WICK_STREAM_BUFFERING);
  EXPECT_TRUE(wick_stream_is_playing(s.get()));
  s->seek_request.store(0);
  wick_stream_mix(s.get(), big.data(), big.data(), 64, 48000);
  EXPECT_EQ(wick_stream_state(s.get()), WICK_STREAM_ENDED);
  EXPECT_FALSE(wick_stream_is_playing(s.get()));
}

TEST(StreamMixer, FailedStaysFailedAndGetters) {
  auto s = bare(48000);
  push_ramp(s.get(), 0, 6000, 2);
  snprintf(s->error, sizeof s->error, "THE LINK STOPPED");
  EXPECT_STREQ(wick_stream_error(s.get()), "");  // the text shows only while FAILED
  s->state.store(WICK_STREAM_FAILED);
  std::vector<float> l(64), r(64);
  wick_stream_mix(s.get(), l.data(), r.data(), 64, 48000);
  EXPECT_EQ(wick_stream_state(s.get()), WICK_STREAM_FAILED);
  EXPECT_STREQ(wick_stream_error(s.get()), "THE LINK STOPPED");
  EXPECT_EQ(l[10], 0.0f);
  for (float v : {-1.0f, std::nanf("")}) {
    wick_stream_set_volume(s.get(), v);
    EXPECT_EQ(s->volume.load(), 0.0f);
  }
  EXPECT_STREQ(wick_stream_state_name(7), "FAILED");
  EXPECT_STREQ(wick_stream_state_name(2), "BUFFERING");
  EXPECT_EQ(wick_stream_state(nullptr), WICK_STREAM_FAILED);
  EXPECT_STREQ(wick_stream_error(nullptr), "");
  EXPECT_EQ(wick_stream_open(""), nullptr);
  EXPECT_EQ(wick_stream_open(nullptr), nullptr);
  EXPECT_EQ(wick_stream_open(("http://127.0.0.1/" + std::string(2100, 'a')).c_str()), nullptr);
  wick_stream_seek(nullptr, 0.5);
  wick_stream_stop(nullptr);
}

namespace {

struct device_fixture {
  test_temp_dir dir;
  wick_audio_out *out = new wick_audio_out();
  bool ok = false;
  device_fixture() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.file("mix.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "2", 1);
    ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && wick_audio_out_open(out, nullptr);
    if (ok) wick_audio_out_start(out);
  }
  ~device_fixture() {
    wick_audio_out_close(out);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete out;
  }
  // Plays a stream until it leaves OPENING/BUFFERING/PLAYING; returns its final state.
  int play(wick_stream *s) {
    wick_audio_out_set_stream(out, s);
    int st;
    while ((st = wick_stream_state(s)) == WICK_STREAM_OPENING || st == WICK_STREAM_BUFFERING ||
           st == WICK_STREAM_PLAYING)
      SDL_Delay(2);
    return st;
  }
  void let_go(wick_stream *s) {
    wick_audio_out_set_stream(out, nullptr);
    wick_stream_stop(s);
  }
};

}  // namespace

TEST(StreamLink, PlaysAnHttpSourceToItsEnd) {
  device_fixture dev;
  ASSERT_TRUE(dev.ok) << SDL_GetError();
  std::string mp3 = dev.dir.file("tone.mp3");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 2 -c:a libmp3lame", mp3));
  test_media_server server(dev.dir.path, "-", "-", "file://" + mp3);
  ASSERT_GT(server.port, 0);
  wick_stream *s = wick_stream_open(server.url("tone.mp3").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(dev.play(s), WICK_STREAM_ENDED);
  EXPECT_FALSE(wick_stream_is_live(s));
  EXPECT_NEAR(wick_stream_duration(s), 2.0, 0.1);
  EXPECT_NEAR(wick_stream_position(s), 2.0, 0.1);
  // Play after the end starts again from the beginning.
  wick_stream_play(s);
  while (wick_stream_position(s) > 1.0) ASSERT_NE(wick_stream_state(s), WICK_STREAM_FAILED);
  dev.let_go(s);
  wick_audio_out_close(dev.out);

  // What reached the device is the tool's decode, sample for sample, from the first audio on.
  std::string raw = test_read_file(dev.dir.file("mix.raw"));
  const float *mix = (const float *)raw.data();
  size_t total = raw.size() / 4, lead = 0;
  while (lead < total && mix[lead] == 0) lead++;
  std::vector<float> want = test_ffmpeg_f32(mp3, true);
  size_t first = 0;
  while (first < want.size() && want[first] == 0) first++;
  ASSERT_LT(lead + 20000, total);
  for (size_t i = 0; i < 20000; i++) ASSERT_NEAR(mix[lead + i], want[first + i], 1e-6) << i;
}

TEST(StreamLink, SeeksOnARangeServer) {
  device_fixture dev;
  ASSERT_TRUE(dev.ok) << SDL_GetError();
  std::string flac = dev.dir.file("long.flac");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=300:sample_rate=48000:duration=60 -c:a flac", flac));
  test_media_server server(dev.dir.path, "-", "-", "-");
  wick_stream *s = wick_stream_open(server.url("long.flac").c_str());
  ASSERT_NE(s, nullptr);
  wick_audio_out_set_stream(dev.out, s);
  while (wick_stream_state(s) != WICK_STREAM_PLAYING) ASSERT_NE(wick_stream_state(s), WICK_STREAM_FAILED);
  EXPECT_NEAR(wick_stream_duration(s), 60.0, 0.01);
  wick_stream_seek(s, 0.5);
  while (s->seek_generation.load() == 0 || s->mixer_generation != s->seek_generation.load()) SDL_Delay(1);
  EXPECT_NEAR(wick_stream_position(s), 30.0, 0.1);
  dev.let_go(s);
}

TEST(StreamLink, RefusalsEndFailed) {
  device_fixture dev;
  ASSERT_TRUE(dev.ok) << SDL_GetError();
  ASSERT_TRUE(test_make_certificate(dev.dir.path)) << "the openssl tool is needed";
  std::string mp3 = dev.dir.file("tone.mp3");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -c:a libmp3lame", mp3));
  test_media_server plain(dev.dir.path, "-", "-", "file://" + mp3);
  test_media_server tls(dev.dir.path, dev.dir.file("cert.pem"), dev.dir.file("key.pem"), "-");
  ASSERT_GT(plain.port, 0);
  ASSERT_GT(tls.port, 0);
  struct row {
    std::string url;
    const char *error;
  } rows[] = {
      {"http://127.0.0.1:" + std::to_string(test_unused_port()) + "/x.mp3", "COULD NOT OPEN"},
      {plain.url("redirect/x.mp3"), "COULD NOT OPEN"},  // a redirect to file: is not followed
      {"file://" + mp3, "COULD NOT OPEN"},
      {tls.url("tone.mp3", true), "COULD NOT OPEN"},  // a certificate nobody vouches for
      {plain.url("missing.mp3"), "COULD NOT OPEN"},
  };
  for (const row &r : rows) {
    wick_stream *s = wick_stream_open(r.url.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dev.play(s), WICK_STREAM_FAILED) << r.url;
    EXPECT_STREQ(wick_stream_error(s), r.error) << r.url;
    dev.let_go(s);
  }
  // The same server with its certificate trusted plays.
  plat_media_set_ca_file(dev.dir.file("cert.pem").c_str());
  wick_stream *s = wick_stream_open(tls.url("tone.mp3", true).c_str());
  EXPECT_EQ(dev.play(s), WICK_STREAM_ENDED);
  dev.let_go(s);
  plat_media_set_ca_file(nullptr);
}
