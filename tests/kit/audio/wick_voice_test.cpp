// The playback voice: the render called directly on ramps (each sample's value is its frame, so the
// output shows where the playhead read), a two-thread stress run, and the voice through a real SDL
// audio device on the disk driver, compared sample by sample.
#include <gtest/gtest.h>

#include <SDL.h>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kit/audio/wick_audio_out.h"
#include "kit/audio/wick_decode.h"
#include "kit/audio/wick_voice.h"
#include "test_audio.h"
#include "test_support.h"

namespace {

wick_clip *ramp(int64_t frames, int channels = 2, double rate = 48000) {
  wick_clip *c = wick_voice_clip_new();
  c->channels = channels;
  c->rate = rate;
  c->frames = frames;
  c->samples = (float *)malloc(sizeof(float) * (size_t)(frames * channels));
  for (int64_t i = 0; i < frames; i++)
    for (int ch = 0; ch < channels; ch++) c->samples[i * channels + ch] = ch ? -(float)i : (float)i;
  return c;
}

struct voice_fixture {
  wick_voice v;
  std::vector<float> l, r;
  voice_fixture() { wick_voice_init(&v); }
  ~voice_fixture() {
    wick_clip *a = nullptr, *b = nullptr;
    wick_voice_detach(&v, &a, &b);
    wick_voice_clip_destroy(a);
    wick_voice_clip_destroy(b);
  }
  void render(int n, double rate = 48000) {
    l.assign((size_t)n, 0.0f);
    r.assign((size_t)n, 0.0f);
    wick_voice_render(&v, l.data(), r.data(), n, rate);
  }
};

}  // namespace

TEST(Voice, RegionRepeatCrossfadesIntoItsStart) {
  voice_fixture f;
  wick_voice_load(&f.v, ramp(1000), true);
  wick_voice_set_repeat(&f.v, true);
  wick_voice_set_region(&f.v, 0.25, 0.5, true);
  wick_voice_seek(&f.v, 0.25);
  f.render(300);
  // g = min(250 / 4, 10 ms of 48000) = 62: frames 438..498 fade into 250.., and the wrap lands at 311.
  EXPECT_EQ(f.l[0], 250.0f);
  EXPECT_EQ(f.l[188], 438.0f);
  EXPECT_FLOAT_EQ(f.l[219], 469.0f * 0.5f + 281.0f * 0.5f);
  EXPECT_FLOAT_EQ(f.r[219], -(469.0f * 0.5f + 281.0f * 0.5f));
  EXPECT_EQ(f.l[249], 311.0f);
  EXPECT_EQ(f.l[250], 312.0f);
  EXPECT_EQ(f.v.published.load(), 362);  // the playhead after the last frame
}

TEST(Voice, EndsSeeksAndPlays) {
  voice_fixture f;
  wick_clip *first = ramp(100);
  wick_voice_load(&f.v, first, false);
  wick_voice_load(&f.v, ramp(1000, 1), true);  // the first, never rendered, is freed here
  wick_voice_seek(&f.v, 0.5);                  // lands in the new clip
  f.render(4);
  EXPECT_EQ(f.l[0], 500.0f);
  EXPECT_EQ(f.r[0], 500.0f);  // mono on both sides

  wick_voice_seek(&f.v, 1.0);
  f.render(4);
  EXPECT_EQ(f.l[0], 0.0f);  // frames - 1 is already the end: nothing added
  EXPECT_TRUE(f.v.ended.load());
  EXPECT_FALSE(wick_voice_is_playing(&f.v));
  EXPECT_EQ(f.v.published.load(), 1000);
  EXPECT_FLOAT_EQ(wick_voice_progress(&f.v), 1.0f);

  wick_voice_play(&f.v);  // after an end: from 0
  f.render(2);
  EXPECT_EQ(f.l[0], 0.0f);
  EXPECT_EQ(f.l[1], 1.0f);
  wick_voice_set_region(&f.v, 0.4, 0.41, true);  // used at once, wherever the playhead is
  wick_voice_seek(&f.v, 0.405);
  f.render(20);
  EXPECT_EQ(f.l[0], 405.0f);
  EXPECT_TRUE(f.v.ended.load());
  wick_voice_play(&f.v);  // after an end with a region: from its start
  f.render(1);
  EXPECT_EQ(f.l[0], 400.0f);

  // A seek more than half a frame outside the region makes the voice ignore it.
  wick_voice_seek(&f.v, 0.7);
  EXPECT_FALSE(wick_voice_region_active(&f.v));
  f.render(30);
  EXPECT_EQ(f.l[29], 729.0f);
  EXPECT_DOUBLE_EQ(wick_voice_duration(&f.v), 1000 / 48000.0);
}

TEST(Voice, HostileNumbersAndTinyBounds) {
  voice_fixture f;
  wick_voice_load(&f.v, ramp(1000), true);
  // Not-a-number fractions never index outside the clip.
  wick_voice_seek(&f.v, std::nan(""));
  f.render(2);
  EXPECT_EQ(f.l[0], 0.0f);
  EXPECT_EQ(f.l[1], 1.0f);
  wick_voice_set_region(&f.v, std::nan(""), 0.5, true);
  EXPECT_FALSE(wick_voice_region_active(&f.v));
  wick_voice_set_gain(&f.v, std::nanf(""));
  f.render(2);
  EXPECT_EQ(f.l[0], 0.0f);
  wick_voice_set_gain(&f.v, 1.0f);
  f.render(1, std::nan(""));
  f.render(1, 0);

  // A tiny region far behind the playhead wraps in one step, into the region.
  wick_voice_set_repeat(&f.v, true);
  wick_voice_seek(&f.v, 0.99);
  wick_voice_set_region(&f.v, 0.0, 0.003, true);
  f.render(64);
  for (float x : f.l) EXPECT_TRUE(x >= 0.0f && x < 3.0f) << x;

  // Bounds shorter than 3 frames never wrap; a reversed region is empty and ends at once.
  wick_voice_set_region(&f.v, 0.5, 0.502, true);
  wick_voice_seek(&f.v, 0.5);
  f.render(8);
  EXPECT_EQ(f.l[0], 500.0f);
  EXPECT_EQ(f.l[1], 0.0f);
  EXPECT_TRUE(f.v.ended.load());
  wick_voice_set_region(&f.v, 0.6, 0.3, true);
  EXPECT_EQ(f.v.region_end.load(), f.v.region_start.load());
  wick_voice_play(&f.v);
  f.render(4);
  EXPECT_EQ(f.l[0], 0.0f);
  EXPECT_TRUE(f.v.ended.load());
}

// Loads faster than the UI takes clips back, with a render thread hammering the voice and detaches in
// between: under ASan and LeakSanitizer every clip is freed exactly once and none is read after.
TEST(Voice, StressEveryClipFreedOnce) {
  voice_fixture f;
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    float l[256], r[256];
    while (!stop.load()) wick_voice_render(&f.v, l, r, 256, 48000);
  });
  for (int i = 0; i < 20000; i++) {
    wick_voice_load(&f.v, ramp(64 + i % 7, 1 + i % 2), true);
    if (i % 3 == 0) wick_voice_clip_destroy(wick_voice_take_retired(&f.v));
    if (i % 5 == 0) wick_voice_seek(&f.v, (i % 10) / 10.0);
    if (i % 97 == 0) {
      wick_clip *a = nullptr, *b = nullptr;
      wick_voice_detach(&f.v, &a, &b);
      EXPECT_FALSE(wick_voice_has_clip(&f.v));
      wick_voice_clip_destroy(a);
      wick_voice_clip_destroy(b);
    }
  }
  stop.store(true);
  audio.join();
  EXPECT_EQ(f.v.load_count.load(), 20000);
}

// A ramp at 44.1 kHz, a decoded WAV and a decoded mp3 through the device: what it wrote is what the
// render makes of the same clip, sample for sample.
TEST(Voice, PlaysThroughTheAudioDevice) {
  test_temp_dir dir;
  std::string wav = dir.file("tone.wav"), mp3 = dir.file("tone.mp3");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 -ac 2 -c:a pcm_s16le", wav));
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 -ac 2 -c:a libmp3lame", mp3));
  auto decoded = [](const std::string &path) {
    wick_clip *c = wick_voice_clip_new();
    EXPECT_EQ(wick_audio_decode(path.c_str(), c, nullptr, nullptr, 0), 0) << path;
    return c;
  };
  std::function<wick_clip *()> sources[] = {[] { return ramp(20000, 2, 44100); }, [&] { return decoded(wav); },
                                            [&] { return decoded(mp3); }};
  for (auto &make : sources) {
    std::string out_file = dir.file("mix.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out_file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    wick_voice v;
    wick_voice_init(&v);
    static wick_audio_out out;
    ASSERT_TRUE(wick_audio_out_open(&out, &v)) << SDL_GetError();
    EXPECT_EQ(out.rate, 48000);
    wick_voice_load(&v, make(), true);
    wick_voice_set_gain(&v, 0.5f);
    wick_audio_out_start(&out);
    while (!v.ended.load()) SDL_Delay(1);
    wick_audio_out_close(&out);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    voice_fixture ref;
    wick_voice_load(&ref.v, make(), true);
    wick_voice_set_gain(&ref.v, 0.5f);
    ref.render(48000);
    // The device wrote silence while it was paused: line both up at their first sound.
    std::string raw = test_read_file(out_file);
    const float *mix = (const float *)raw.data();
    size_t total = raw.size() / 8, lead = 0, ref_lead = 0;
    while (lead < total && mix[2 * lead] == 0) lead++;
    while (ref_lead < ref.l.size() && ref.l[ref_lead] == 0) ref_lead++;
    size_t n = std::min(total - lead, ref.l.size() - ref_lead);
    ASSERT_GT(n, 20000u);
    for (size_t i = 0; i < n; i++) {
      ASSERT_EQ(mix[2 * (lead + i)], ref.l[ref_lead + i]) << i;
      ASSERT_EQ(mix[2 * (lead + i) + 1], ref.r[ref_lead + i]) << i;
    }
    wick_clip *a = nullptr, *b = nullptr;
    wick_voice_detach(&v, &a, &b);
    wick_voice_clip_destroy(a);
    wick_voice_clip_destroy(b);
  }
}
