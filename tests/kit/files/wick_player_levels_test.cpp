/*
 * Checks how a clip becomes the numbers a player display moves by. Synthetic samples are wrapped
 * in a wick_clip and reduced to a normalised peak envelope; an envelope with a step in it then
 * drives the level and pulse easing, one time step per call. Separately, sine clips go through a
 * wick_spectrum to see which band answers loudest. Expected values follow from the chosen samples,
 * so a change to a rate or cap in the easing must be matched here.
 */
#include "kit/files/wick_player_levels.h"

#include "kit/audio/wick_clip.h"
#include "kit/audio/wick_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The clip borrows the vector's storage, so the vector must outlive it and must not grow
// meanwhile. The non-const reference also keeps a temporary from being passed.
wick_clip clip_of(std::vector<float> &samples, int channels, double rate) {
  wick_clip c{};
  c.channels = channels;
  c.rate = rate;
  c.frames = (int64_t)samples.size() / channels;
  c.samples = samples.data();
  return c;
}

// Writes the same half-scale wave to each channel, interleaved frame by frame as clip_of expects.
std::vector<float> sine(double hz, double rate, int frames, int channels) {
  std::vector<float> s((size_t)frames * channels);
  for (int i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++) s[(size_t)i * channels + c] = (float)(0.5 * std::sin(2 * M_PI * hz * i / rate));
  return s;
}

}  // namespace

TEST(wick_player_levels, envelope_takes_the_peak_of_each_run_normalised) {
  // Stereo, 8 frames into 4 buckets: the louder channel counts, negative samples too.
  std::vector<float> s = {0.1f, -0.2f, 0.0f, 0.05f, 0.4f, 0.1f, 0.0f, 0.0f,
                          0.0f, -0.8f, 0.3f, 0.2f,  0.0f, 0.0f, 0.1f, 0.1f};
  wick_clip c = clip_of(s, 2, 48000);
  // Each bucket covers two frames, with peaks 0.2, 0.4, 0.8 and 0.1. Divided by the largest, 0.8,
  // they give 0.25, 0.5, 1 and 0.125. The 9s would reveal a value never written.
  float v[4] = {9, 9, 9, 9};
  wick_clip_envelope(&c, v, 4);
  EXPECT_FLOAT_EQ(v[0], 0.25f);
  EXPECT_FLOAT_EQ(v[1], 0.5f);
  EXPECT_FLOAT_EQ(v[2], 1);
  EXPECT_FLOAT_EQ(v[3], 0.125f);
  // More values than frames: the empty ones read 0; a sample that is not a number counts as silence.
  std::vector<float> t = {0.5f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
  wick_clip d = clip_of(t, 1, 48000);
  float w[6];
  // Three frames over six values land at 0, 2 and 4, so w[2] is the NaN frame and w[1] an empty
  // run.
  wick_clip_envelope(&d, w, 6);
  EXPECT_FLOAT_EQ(w[0], 0.5f);
  EXPECT_FLOAT_EQ(w[1], 0);
  EXPECT_FLOAT_EQ(w[2], 0);
  EXPECT_FLOAT_EQ(w[4], 1);
  // A null clip must still clear the output, which holds 0.5 and 1 from the call before.
  wick_clip_envelope(nullptr, w, 6);
  for (float x : w) EXPECT_EQ(x, 0);
}

TEST(wick_player_levels, envelope_of_a_long_clip_has_no_overflow_in_its_buckets) {
  // frames x count passes 2^31: every frame must still land in its own run.
  const int64_t frames = 3000000;
  std::vector<float> s((size_t)frames, 0.1f);
  // The only loud sample is the last frame, so the last bucket reads 1 only if that frame is
  // placed correctly.
  s[(size_t)frames - 1] = 1.0f;
  wick_clip c = clip_of(s, 1, 48000);
  std::vector<float> v(1024);
  wick_clip_envelope(&c, v.data(), 1024);
  EXPECT_FLOAT_EQ(v[1023], 1);
  EXPECT_FLOAT_EQ(v[0], 0.1f);
  EXPECT_FLOAT_EQ(v[512], 0.1f);
}

TEST(wick_player_levels, pulse_jumps_on_an_onset_and_falls_back) {
  std::vector<float> env(1024, 0.1f);
  for (int i = 500; i < 1024; i++) env[i] = 0.4f;
  float level = 0, pulse = 0;
  wick_player_level_step(env.data(), 1024, 100.0f / 1024, 0.01f, &level, &pulse);
  EXPECT_FLOAT_EQ(pulse, 0);
  EXPECT_NEAR(level, 0.008f, 1e-6);  // eased by 8 x dt towards 0.1
  // Half a bucket past 500 keeps float rounding from choosing bucket 499, which lies before the
  // step.
  wick_player_level_step(env.data(), 1024, 500.5f / 1024, 0.01f, &level, &pulse);
  EXPECT_FLOAT_EQ(pulse, 1);  // 4 x (0.4 - 0.1), capped
  wick_player_level_step(env.data(), 1024, 520.0f / 1024, 0.1f, &level, &pulse);
  // The envelope is flat around 520, so nothing new triggers and the pulse falls by 3 x dt: 1 -
  // 0.3.
  EXPECT_NEAR(pulse, 0.7f, 1e-6);
  // Ten more steps would take off 3 in all, so the pulse has to stop at 0 and not go below.
  for (int i = 0; i < 10; i++) wick_player_level_step(env.data(), 1024, 520.0f / 1024, 0.1f, &level, &pulse);
  EXPECT_EQ(pulse, 0);
  // The first bucket reads the ones before it as itself.
  env[0] = 0.5f;
  pulse = 0;
  wick_player_level_step(env.data(), 1024, 0, 0.01f, &level, &pulse);
  EXPECT_EQ(pulse, 0);
}

TEST(wick_player_levels, band_levels_follow_the_frequency_of_the_clip) {
  auto s = std::make_unique<wick_spectrum>();
  // One initialised spectrum serves all the clips below; a result must not depend on the clip
  // measured before.
  wick_spectrum_init(s.get());
  struct row {
    double hz;
    int band;
  } rows[] = {{60, 0}, {500, 2}, {5000, 4}, {12000, 5}};
  for (const row &r : rows) {
    std::vector<float> samples = sine(r.hz, 48000, 8000, 2);
    wick_clip c = clip_of(samples, 2, 48000);
    float bands[wick_player_bands] = {};
    ASSERT_TRUE(wick_player_band_levels(s.get(), &c, 6000, bands));
    int loudest = 0;
    for (int k = 1; k < wick_player_bands; k++)
      if (bands[k] > bands[loudest]) loudest = k;
    EXPECT_EQ(loudest, r.band) << r.hz;
  }
  // Too short, or past its end: nothing measured and the levels stay.
  std::vector<float> tiny(63, 0.5f);
  wick_clip c = clip_of(tiny, 1, 48000);
  float bands[wick_player_bands] = {7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(wick_player_band_levels(s.get(), &c, 10, bands));
  std::vector<float> samples = sine(60, 48000, 1000, 1);
  c = clip_of(samples, 1, 48000);
  EXPECT_FALSE(wick_player_band_levels(s.get(), &c, 5000, bands));
  // Frame 500 lies inside this clip of 1000, which leaves the zero rate as the reason to refuse.
  c.rate = 0;
  EXPECT_FALSE(wick_player_band_levels(s.get(), &c, 500, bands));
  EXPECT_EQ(bands[0], 7);
}
