// Tempo of click tracks, key of synthetic chord progressions, and the analysis's guards.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/audio/wick_tempo.h"

namespace {

// A stereo click track: 5 ms decaying noise-free bursts of 2 kHz at each beat from offset seconds.
std::vector<float> clicks(double bpm, double offset, double seconds, double rate) {
  std::vector<float> s((size_t)(seconds * rate) * 2, 0.0f);
  for (double b = offset; b < seconds; b += 60.0 / bpm) {
    int64_t at = (int64_t)(b * rate);
    for (int64_t k = 0; k < (int64_t)(0.005 * rate) && (size_t)(at + k) * 2 + 1 < s.size(); k++) {
      float v = (float)(0.8 * sin(2 * M_PI * 2000 * k / rate) * exp(-k / (0.001 * rate)));
      s[(size_t)(at + k) * 2] = v;
      s[(size_t)(at + k) * 2 + 1] = v;
    }
  }
  return s;
}

// Triads of sines, two seconds each, mono.
std::vector<float> chords(const std::vector<std::vector<int>> &progression, double rate) {
  std::vector<float> s;
  for (const auto &notes : progression)
    for (int64_t i = 0; i < (int64_t)(2 * rate); i++) {
      double v = 0;
      for (int midi : notes) v += sin(2 * M_PI * 440 * pow(2, (midi - 69) / 12.0) * i / rate);
      s.push_back((float)(0.2 * v));
    }
  return s;
}

wick_tempo_result analyse(const std::vector<float> &s, int channels, double rate) {
  static wick_tempo t;  // zero before its first begin
  wick_tempo_begin(&t, s.data(), channels, (int64_t)(s.size() / channels), rate);
  while (!wick_tempo_step(&t, 96)) EXPECT_LE(wick_tempo_progress(&t), 1.0f);
  EXPECT_EQ(wick_tempo_progress(&t), 1.0f);
  return t.result;
}

}  // namespace

TEST(Tempo, ClickTracks) {
  struct row {
    double bpm, offset, found;
  } rows[] = {
      {90, 0.3, 90},
      {120, 0.1, 120},
      // The prior around 120 BPM weighs half time more than 174: the estimate is the octave below.
      {174, 0.05, 87},
  };
  for (const row &r : rows) {
    wick_tempo_result res = analyse(clicks(r.bpm, r.offset, 20, 48000), 2, 48000);
    // The tempo lies on a grid of 0.02 hops; the first beat on a click (within a window's reach).
    EXPECT_NEAR(res.bpm, r.found, 0.25) << r.bpm;
    double beat = 60 / r.bpm, off = fmod(res.first_beat_s - r.offset + beat / 2, beat) - beat / 2;
    EXPECT_NEAR(off, 0, 0.012) << r.bpm;
    EXPECT_LT(res.first_beat_s, 60 / res.bpm) << r.bpm;
    EXPECT_GT(res.confidence, 0.5f) << r.bpm;
  }
}

TEST(Tempo, KeysOfChordProgressions) {
  struct row {
    std::vector<std::vector<int>> progression;
    int key;
  } rows[] = {
      {{{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {60, 64, 67}}, 0},   // C F G C
      {{{57, 60, 64}, {62, 65, 69}, {64, 68, 71}, {57, 60, 64}}, 21},  // Am Dm E Am
      {{{67, 71, 74}, {60, 64, 67}, {62, 66, 69}, {67, 71, 74}}, 7},   // G C D G
  };
  for (const row &r : rows) {
    wick_tempo_result res = analyse(chords(r.progression, 16000), 1, 16000);
    EXPECT_EQ(res.key, r.key) << wick_tempo_key_name(res.key);
    EXPECT_GE(res.key_strength, 0.55f);
  }
}

TEST(Tempo, GuardsAndLimits) {
  std::vector<float> s(16000 * 2, 0.0f);
  struct row {
    const float *samples;
    int channels;
    int64_t frames;
    double rate;
  } rows[] = {{s.data(), 1, 1023, 8000}, {s.data(), 1, 10000, 7999}, {s.data(), 0, 10000, 8000},
              {nullptr, 1, 10000, 8000}, {s.data(), 1, 10000, std::nan("")},
              {s.data(), 1, 10000, HUGE_VAL}};
  for (const row &r : rows) {
    wick_tempo t = {};
    wick_tempo_begin(&t, r.samples, r.channels, r.frames, r.rate);
    EXPECT_EQ(wick_tempo_step(&t, 1), 1) << r.rate;
    EXPECT_EQ(wick_tempo_progress(&t), 1.0f);
    EXPECT_EQ(t.result.key, -1);
    EXPECT_EQ(t.result.bpm, 0.0f);
  }
  // Silence: no tempo, no confidence, no key.
  wick_tempo_result quiet = analyse(std::vector<float>(8000 * 10, 0.0f), 1, 8000);
  EXPECT_EQ(quiet.bpm, 0.0f);
  EXPECT_EQ(quiet.confidence, 0.0f);
  EXPECT_EQ(quiet.key, -1);
  // Under 8192 frames: no chroma, so no key.
  std::vector<float> short_chord = chords({{60, 64, 67}}, 8000);
  short_chord.resize(8191);
  EXPECT_EQ(analyse(short_chord, 1, 8000).key, -1);
  // Longer than 600 s is cut to 600 s.
  std::vector<float> long_quiet(8000 * 601, 0.0f);
  wick_tempo t = {};
  wick_tempo_begin(&t, long_quiet.data(), 1, (int64_t)long_quiet.size(), 8000);
  EXPECT_EQ(t.frames, 8000 * 600);
  EXPECT_EQ(t.hops_total, 8000 * 600 / 512);
  EXPECT_EQ(wick_tempo_step(&t, 0), 0);
  wick_tempo_free(&t);
  EXPECT_EQ(wick_tempo_step(&t, 1), 0);  // freed while running: reads as zeroed
  EXPECT_STREQ(wick_tempo_key_name(21), "A MIN");
  EXPECT_STREQ(wick_tempo_key_name(-1), "");
  EXPECT_STREQ(wick_tempo_key_name(24), "");
}
