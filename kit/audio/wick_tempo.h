// Tempo, first beat and key of a decoded buffer, analysed incrementally: each step does a bounded
// number of 512-sample hops (spectral-flux onsets, and chroma every 16 hops), and the step after the
// last hop estimates tempo (autocorrelation over 70..180 BPM weighted toward 120, then a comb search
// for lag and phase) and key (Krumhansl-Kessler profiles), then frees its buffers.
// Runs on the caller's thread. Depends on wick_fft.
#pragma once
#include <cstdint>

struct wick_tempo_result {
  int32_t done;          // finished, or failed to start
  float bpm;             // 0 when no tempo was found
  double first_beat_s;   // 0 when no tempo was found
  float confidence;      // 0..1
  int32_t key;           // 0..11 major C..B, 12..23 minor C..B, -1 none
  float key_strength;    // correlation of the best key, at least 0
};

// Zero before the first begin.
struct wick_tempo {
  const float *samples;  // not owned; must stay valid while running
  int32_t channels;
  int64_t frames;        // after clamping to 600 s
  double rate;
  int64_t hops_done;
  int64_t hops_total;
  float *onset;          // hops_total + 1
  float *prev_log;       // 512
  float *fft_re, *fft_im;  // 8192 each
  float *hann_short;     // 1024
  float *hann_long;      // 8192
  double chroma[12];
  int32_t running;
  wick_tempo_result result;
};

void wick_tempo_begin(wick_tempo *t, const float *samples, int32_t channels, int64_t frames, double rate);
int32_t wick_tempo_step(wick_tempo *t, int32_t hops);  // 1 when finished
float wick_tempo_progress(const wick_tempo *t);
void wick_tempo_free(wick_tempo *t);  // keeps the result
const char *wick_tempo_key_name(int32_t key);  // "" outside 0..23

void wick_tempo_estimate_tempo(wick_tempo *t);
void wick_tempo_estimate_key(wick_tempo *t);
double wick_tempo_comb_mean(const float *e, int64_t n, double step, double start);
