/*
 * Windows a block, transforms it, takes the strongest bin of each band and scales it against a
 * slowly decaying peak. The window table and both peaks live in the caller's wick_spectrum, so
 * wick_spectrum_init must run before the first update. Between updates just the peaks and the
 * counter carry over; the work arrays are refilled each time.
 */
#include "kit/audio/wick_fft.h"

#include <cmath>
#include <cstring>

void wick_fft_forward(float *re, float *im, int32_t n) {
  if (!re || !im || n <= 1 || (n & (n - 1)) != 0) return;
  // Puts the values in bit-reversed order, adding one to j from its top bit down. With n = 8, i =
  // 1 gives j = 4 and i = 3 gives j = 6. The i < j test swaps a pair once; a second swap would
  // undo it.
  for (int32_t i = 1, j = 0; i < n; i++) {
    int32_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      float t = re[i];
      re[i] = re[j];
      re[j] = t;
      t = im[i];
      im[i] = im[j];
      im[j] = t;
    }
  }
  for (int32_t len = 2; len <= n; len <<= 1) {
    float theta = -6.2831855f / (float)len;
    float wr_step = cosf(theta), wi_step = sinf(theta);
    int32_t half = len >> 1;
    // The twiddle of step j is the same in every block, so j runs outside: the recurrence advances
    // once per step instead of once per step and block, with the same values.
    float wr = 1.0f, wi = 0.0f;
    for (int32_t j = 0; j < half; j++) {
      for (int32_t k = 0; k < n; k += len) {
        int32_t a = k + j, b = a + half;
        float tr = re[b] * wr - im[b] * wi;
        float ti = im[b] * wr + re[b] * wi;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
      float nr = wr * wr_step - wi * wi_step;
      wi = wr * wi_step + wi * wr_step;
      wr = nr;
    }
  }
}

void wick_spectrum_init(wick_spectrum *s) {
  if (!s) return;
  memset(s->bands, 0, sizeof s->bands);
  s->updates = 0;
  memset(s->re, 0, sizeof s->re);
  memset(s->im, 0, sizeof s->im);
  memset(s->mag, 0, sizeof s->mag);
  s->top_db = 0;
  s->floor_db = -48;
  s->band_peak = 0.01f;
  s->bin_peak = 0.01f;
  for (int i = 0; i < WICK_SPECTRUM_N; i++)
    s->window[i] = (float)((1.0 - cos(2.0 * M_PI * i / (WICK_SPECTRUM_N - 1))) * 0.5);
}

static float track(float peak, float v) {
  if (v > peak) return v;
  peak *= 0.9993f;
  // The floor keeps near silence from being scaled up to full height.
  return peak < 4e-4f ? 4e-4f : peak;
}

void wick_spectrum_update(wick_spectrum *s, const float *samples, int32_t n, float rate) {
  if (!s || !samples || n <= 0 || !(rate > 0) || !std::isfinite(rate)) return;
  const int N = WICK_SPECTRUM_N;
  float top = fminf(20000.0f, 0.5f * rate);
  int32_t c = n < N ? n : N;
  for (int k = 0; k < N; k++) {
    float x = k < c ? samples[k] : 0.0f;
    s->re[k] = std::isfinite(x) ? x * s->window[k] : 0.0f;
    s->im[k] = 0.0f;
  }
  wick_fft_forward(s->re, s->im, N);
  for (int k = 0; k < N / 2; k++) s->mag[k] = sqrtf(s->re[k] * s->re[k] + s->im[k] * s->im[k]) * (1.0f / 8192.0f);
  double r = top / 20.0;
  float u[WICK_SPECTRUM_BANDS];
  float g = 0, h = 0;
  for (int i = 0; i < WICK_SPECTRUM_BANDS; i++) {
    double f0 = 20.0 * pow(r, i / 200.0), f1 = 20.0 * pow(r, (i + 1) / 200.0);
    int lo = (int)(f0 * N / rate);
    if (lo < 0) lo = 0;
    int hi = (int)(f1 * N / rate);
    // A low band can be narrower than one bin, so it takes at least one. At 48 kHz band 0 spans 20
    // to 20.7 Hz and reads bin 3 alone.
    if (hi <= lo) hi = lo + 1;
    if (hi > N / 2) hi = N / 2;
    float v = 0;
    for (int k = lo; k < hi; k++) v = s->mag[k] > v ? s->mag[k] : v;
    double fc = 20.0 * pow(r, (i + 0.5) / 200.0);
    float tilt = (float)pow(10.0, 4.5 * log2(fc / 1000.0) / 20.0);
    u[i] = v * tilt;
    g = v > g ? v : g;
    h = u[i] > h ? u[i] : h;
  }
  s->band_peak = track(s->band_peak, h);
  s->bin_peak = track(s->bin_peak, g);
  // A full-scale sine through this window peaks near 0.25 in mag, so the factor 4 puts it at 0 dB.
  s->top_db = 20.0f * log10f(fmaxf(1e-5f, 4.0f * s->bin_peak));
  s->floor_db = s->top_db - 48.0f;
  float ref = fmaxf(s->band_peak, 4e-4f);
  for (int i = 0; i < WICK_SPECTRUM_BANDS; i++) {
    // A band equal to ref gives 1, one 24 dB below it 0.5, and one 48 dB or more below it 0.
    float level = (20.0f * log10f(fmaxf(1e-5f, u[i] / ref)) + 48.0f) / 48.0f;
    s->bands[i] = level < 0 ? 0 : level > 1 ? 1 : level;
  }
  s->updates++;
}

int32_t wick_spectrum_band_of(float hz) {
  if (!(hz > 0)) return 0;
  float b = floorf(200.0f * logf(hz / 20.0f) / logf(1000.0f));
  if (!(b >= 0)) return 0;
  return b > 199 ? 199 : (int32_t)b;
}
