// Frequency analysis: an in-place radix-2 complex FFT, and the spectrum analyser that turns the latest
// block of up to 8192 mono samples into 200 band levels 0..1 on a log axis from 20 Hz to 20 kHz.
// No locks, no allocation, no global state. No dependencies.
#pragma once
#include <cstdint>

enum { WICK_SPECTRUM_BANDS = 200, WICK_SPECTRUM_N = 8192 };

// One flat object, no pointers; a user may keep state of its own behind it in the same allocation.
struct wick_spectrum {
  float bands[WICK_SPECTRUM_BANDS];  // output levels, band 0 lowest
  int64_t updates;
  float top_db;    // the loudest component relative to a full-scale sine
  float floor_db;  // top_db - 48, the level shown as 0
  float window[WICK_SPECTRUM_N];
  float re[WICK_SPECTRUM_N];
  float im[WICK_SPECTRUM_N];
  float mag[WICK_SPECTRUM_N / 2];
  float band_peak;  // slow tracker of the largest tilted band
  float bin_peak;   // slow tracker of the largest untilted band
};

// Forward transform of n complex values in place, unscaled. n must be a power of two; any other n
// (and n <= 1) leaves the arrays as they are.
void wick_fft_forward(float *re, float *im, int32_t n);

void wick_spectrum_init(wick_spectrum *s);
// n mono samples at rate; values that are not finite count as silence.
void wick_spectrum_update(wick_spectrum *s, const float *samples, int32_t n, float rate);
int32_t wick_spectrum_band_of(float hz);  // on the fixed 20 Hz..20 kHz axis
