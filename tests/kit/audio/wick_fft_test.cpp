// The FFT against a direct DFT, and the spectrum analyser's scale, bands and guards.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "kit/audio/wick_fft.h"

// Checks the transform against a slow reference sum, then the analyser built for display on known
// signals. One spectrum object is carried through a loud tone, silence, bad samples and refused
// calls in that order, because its peak trackers and update count persist between updates. The
// last test pins the frequency scale that the tone test relies on.
TEST(Fft, MatchesADirectDft) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int n : {8, 1024}) {
    std::vector<float> re(n), im(n);
    for (int i = 0; i < n; i++) re[i] = u(rng), im[i] = u(rng);
    // The transform works in place, so it gets copies and the untouched input feeds the reference
    // sum.
    std::vector<float> r = re, m = im;
    wick_fft_forward(r.data(), m.data(), n);
    double worst = 0;
    for (int k = 0; k < n; k++) {
      std::complex<double> x = 0;
      for (int j = 0; j < n; j++) x += std::complex<double>(re[j], im[j]) * std::polar(1.0, -2 * M_PI * k * j / n);
      worst = std::max(worst, std::abs(x - std::complex<double>(r[k], m[k])));
    }
    EXPECT_LT(worst, n == 8 ? 1e-5 : 2e-3) << n;  // single precision with a twiddle recurrence
  }
  // A single 1 at index 0 contributes 1 to every bin and the zeros add nothing, so exact equality
  // holds.
  float re[4] = {1, 0, 0, 0}, im[4] = {};
  wick_fft_forward(re, im, 4);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(re[k], 1.0f);
    EXPECT_EQ(im[k], 0.0f);
  }
  float odd[6] = {1, 2, 3, 4, 5, 6}, z[6] = {};
  wick_fft_forward(odd, z, 6);  // not a power of two: left alone
  EXPECT_EQ(odd[5], 6.0f);
  wick_fft_forward(odd, z, 1);
}

TEST(Spectrum, FullScaleSineAndGuards) {
  auto s = std::make_unique<wick_spectrum>();
  wick_spectrum_init(s.get());
  std::vector<float> x(8192);
  for (int i = 0; i < 8192; i++) x[i] = (float)sin(2 * M_PI * 1000.0 * i / 48000.0);
  wick_spectrum_update(s.get(), x.data(), 8192, 48000);
  // Band 113 is where 1000 Hz falls in BandOfTable; the first 60 bands end near 159 Hz, far below
  // the tone.
  EXPECT_EQ(s->bands[113], 1.0f);
  EXPECT_NEAR(s->top_db, 0.0f, 1.5f);
  EXPECT_EQ(s->updates, 1);
  for (int i = 0; i < 60; i++) EXPECT_LT(s->bands[i], 0.5f) << i;

  // Silence: all zero, and the trackers decay by 0.9993 an update and stop at their floor.
  std::vector<float> quiet(1000, 0.0f);
  float was = s->bin_peak;
  wick_spectrum_update(s.get(), quiet.data(), 1000, 48000);
  for (float b : s->bands) EXPECT_EQ(b, 0.0f);
  EXPECT_FLOAT_EQ(s->bin_peak, was * 0.9993f);
  // Just above the floor: 4.001e-4 * 0.9993 is about 3.998e-4, so one silent update must clamp
  // both trackers to 4e-4.
  s->band_peak = s->bin_peak = 4.001e-4f;
  wick_spectrum_update(s.get(), quiet.data(), 1000, 48000);
  EXPECT_EQ(s->band_peak, 4e-4f);
  EXPECT_EQ(s->bin_peak, 4e-4f);
  // Not-a-number input is silence, not a poisoned display.
  std::vector<float> bad(512, std::nanf(""));
  wick_spectrum_update(s.get(), bad.data(), 512, 48000);
  for (float b : s->bands) EXPECT_EQ(b, 0.0f);
  int64_t before = s->updates;
  wick_spectrum_update(s.get(), nullptr, 10, 48000);
  wick_spectrum_update(s.get(), x.data(), 0, 48000);
  wick_spectrum_update(s.get(), x.data(), 10, 0);
  wick_spectrum_update(s.get(), x.data(), 10, std::nanf(""));
  wick_spectrum_update(nullptr, x.data(), 10, 48000);
  EXPECT_EQ(s->updates, before);
}

// The rows fit 200 logarithmic bands from 20 Hz to 20 kHz: 200 * log10(1000 / 20) / 3 is 113.26,
// cut to 113. Lower input and NaN go to band 0, higher input to 199.
TEST(Spectrum, BandOfTable) {
  struct row {
    float hz;
    int band;
  } rows[] = {{20, 0}, {19, 0}, {0, 0}, {-5, 0}, {std::nanf(""), 0}, {20000, 199}, {100, 46},
              {1000, 113}, {10000, 179}, {1e30f, 199}};
  for (const row &r : rows) EXPECT_EQ(wick_spectrum_band_of(r.hz), r.band) << r.hz;
}
