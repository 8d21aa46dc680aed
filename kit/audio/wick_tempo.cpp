/*
 * Estimates the tempo, first beat and key of borrowed samples, a few hops at a time.
 * wick_tempo_begin allocates the work buffers and sets running; wick_tempo_step then calls hop,
 * which fills onset and chroma, and after the last hop runs both estimators before the buffers are
 * released. Weak evidence leaves bpm at 0 and key at -1. Begin frees whatever the struct points
 * to, so the struct must be zeroed before its first use.
 */
#include "kit/audio/wick_tempo.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/audio/wick_fft.h"

namespace {

constexpr int kHop = 512, kShort = 1024, kLong = 8192;
constexpr double kMaxSeconds = 600;

// Krumhansl-Kessler probe-tone profiles, from the tonic.
const double kMajor[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
const double kMinor[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

const char *const kKeyNames[24] = {"C MAJ", "C# MAJ", "D MAJ", "D# MAJ", "E MAJ", "F MAJ", "F# MAJ", "G MAJ",
                                   "G# MAJ", "A MAJ", "A# MAJ", "B MAJ", "C MIN", "C# MIN", "D MIN", "D# MIN",
                                   "E MIN", "F MIN", "F# MIN", "G MIN", "G# MIN", "A MIN", "A# MIN", "B MIN"};

// Indexes outside the buffer read as silence, which zero-pads the last short window. Channels
// after the second are ignored.
float mono(const wick_tempo *t, int64_t i) {
  if (i < 0 || i >= t->frames) return 0.0f;
  const float *f = t->samples + i * t->channels;
  return t->channels == 1 ? f[0] : (f[0] + f[1]) * 0.5f;
}

void hop(wick_tempo *t, int64_t h) {
  int64_t start = h * kHop;
  for (int k = 0; k < kShort; k++) {
    t->fft_re[k] = mono(t, start + k) * t->hann_short[k];
    t->fft_im[k] = 0;
  }
  wick_fft_forward(t->fft_re, t->fft_im, kShort);
  float flux = 0;
  for (int k = 1; k < kShort / 2; k++) {
    float mag = sqrtf(t->fft_re[k] * t->fft_re[k] + t->fft_im[k] * t->fft_im[k]);
    float l = logf(1.0f + mag * 200.0f / 512.0f);
    if (l - t->prev_log[k] > 0) flux += l - t->prev_log[k];
    t->prev_log[k] = l;
  }
  // Hop 0 has only zeros to compare with, so its flux would be a false onset.
  t->onset[h] = h == 0 ? 0.0f : flux;
  // 16 hops are 8192 samples, so long windows sit end to end. They overwrite the FFT buffers, so
  // the flux must be taken first.
  if (h % 16 == 0 && start + kLong <= t->frames) {
    double df = t->rate / kLong;
    for (int k = 0; k < kLong; k++) {
      t->fft_re[k] = mono(t, start + k) * t->hann_long[k];
      t->fft_im[k] = 0;
    }
    wick_fft_forward(t->fft_re, t->fft_im, kLong);
    int64_t lo = (int64_t)(55 / df) + 1, hi = (int64_t)(2000 / df);
    for (int64_t k = lo; k < hi && k < kLong / 2; k++) {
      double f = (double)k * df;
      int64_t p = (int64_t)floor(12 * log2(f / 440) + 69 + 0.5);
      int c = (int)(((p % 12) + 12) % 12);
      t->chroma[c] += sqrt((double)t->fft_re[k] * t->fft_re[k] + (double)t->fft_im[k] * t->fft_im[k]);
    }
  }
  t->hops_done++;
}

void release(wick_tempo *t) {
  float **owned[] = {&t->onset, &t->prev_log, &t->fft_re, &t->fft_im, &t->hann_short, &t->hann_long};
  for (float **p : owned) {
    free(*p);
    *p = nullptr;
  }
}

}  // namespace

void wick_tempo_free(wick_tempo *t) {
  if (!t) return;
  release(t);
  t->running = 0;
  t->samples = nullptr;
}

void wick_tempo_begin(wick_tempo *t, const float *samples, int32_t channels, int64_t frames, double rate) {
  if (!t) return;
  // Free before the memset, which would lose the old pointers.
  release(t);
  memset(t, 0, sizeof *t);
  t->result.key = -1;
  // !(rate >= 8000) also refuses a rate that is not a number; an infinite one is refused too, so
  // neither reaches the conversions below.
  if (!samples || channels < 1 || frames < kShort || !(rate >= 8000) || !std::isfinite(rate)) {
    t->result.done = 1;
    return;
  }
  if ((double)frames > rate * kMaxSeconds) frames = (int64_t)(rate * kMaxSeconds);
  t->samples = samples;
  t->channels = channels;
  t->frames = frames;
  t->rate = rate;
  t->hops_total = frames / kHop;
  t->onset = (float *)calloc((size_t)t->hops_total + 1, sizeof(float));
  t->prev_log = (float *)calloc(kHop, sizeof(float));
  t->fft_re = (float *)malloc(sizeof(float) * kLong);
  t->fft_im = (float *)malloc(sizeof(float) * kLong);
  t->hann_short = (float *)malloc(sizeof(float) * kShort);
  t->hann_long = (float *)malloc(sizeof(float) * kLong);
  if (!t->onset || !t->prev_log || !t->fft_re || !t->fft_im || !t->hann_short || !t->hann_long) {
    release(t);
    t->samples = nullptr;
    t->result.done = 1;
    return;
  }
  for (int i = 0; i < kShort; i++) t->hann_short[i] = (float)(0.5 - 0.5 * cos(2 * M_PI * i / (kShort - 1)));
  for (int i = 0; i < kLong; i++) t->hann_long[i] = (float)(0.5 - 0.5 * cos(2 * M_PI * i / (kLong - 1)));
  t->running = 1;
}

// The call that completes the last hop also runs the estimators, so it costs more than the others.
// Later calls just return done.
int32_t wick_tempo_step(wick_tempo *t, int32_t hops) {
  if (!t) return 0;
  if (!t->running) return t->result.done;
  for (int32_t i = 0; i < hops && t->hops_done < t->hops_total; i++) hop(t, t->hops_done);
  if (t->hops_done < t->hops_total) return 0;
  wick_tempo_estimate_tempo(t);
  wick_tempo_estimate_key(t);
  release(t);
  t->running = 0;
  t->samples = nullptr;
  t->result.done = 1;
  return 1;
}

float wick_tempo_progress(const wick_tempo *t) {
  if (!t) return 0;
  if (t->running && t->hops_total > 0) return (float)((double)t->hops_done / (double)t->hops_total);
  return t->result.done ? 1.0f : 0.0f;
}

const char *wick_tempo_key_name(int32_t key) { return key >= 0 && key < 24 ? kKeyNames[key] : ""; }

// Averages e at start, start + step and so on, interpolating between entries; stopping before n -
// 1 keeps e[i + 1] in range. With n = 10, step 3 and start 1 it samples 1, 4 and 7.
double wick_tempo_comb_mean(const float *e, int64_t n, double step, double start) {
  if (!e || start >= (double)(n - 1) || !(step > 0)) return 0;
  double sum = 0;
  int64_t count = 0;
  for (double x = start; x < (double)(n - 1); x = start + step * (double)++count) {
    if (x < 0) continue;
    int64_t i = (int64_t)x;
    sum += e[i] + (float)(x - (double)i) * (e[i + 1] - e[i]);
  }
  return count ? sum / (double)count : 0;
}

void wick_tempo_estimate_tempo(wick_tempo *t) {
  const double hz = t->rate / kHop, per_min = 60 * hz;
  const int64_t n = t->hops_total;
  if (n < (int64_t)(4 * hz)) return;
  // Lags are in hops. At 44100 Hz per_min is about 5168, so lmin is 28 and lmax below is 74.
  int64_t lmin = (int64_t)(per_min / 180);
  if (lmin < 2) return;
  int64_t w = (int64_t)(0.4 * hz);
  std::vector<float> ep;
  try {
    ep.resize((size_t)n);
  } catch (...) {
    return;
  }
  const float *e = t->onset;
  // The running mean over [i - w, i + w], kept as a float sum.
  float sum = 0;
  for (int64_t j = 0; j <= w && j < n; j++) sum += e[j];
  for (int64_t i = 0; i < n; i++) {
    int64_t a = i - w > 0 ? i - w : 0, b = i + w + 1 < n ? i + w + 1 : n;
    float mu = sum / (float)(b - a);
    // Keeps only what rises more than 10% above the local mean, so steady loudness drops to zero
    // and peaks remain.
    float v = e[i] - 1.1f * mu;
    ep[(size_t)i] = v > 0 ? v : 0;
    if (i + w + 1 < n) sum += e[i + w + 1];
    if (i - w >= 0) sum -= e[i - w];
  }
  double s = 0, q = 0;
  for (float v : ep) s += v, q += (double)v * v;
  if (q <= 1e-9) return;

  int64_t lmax = 1 + (int64_t)(per_min / 70), best_l = 0;
  double best = 0;
  for (int64_t l = lmin; l <= lmax && 2 * l < n; l++) {
    double fit = 0;
    for (int m = 1; m <= 4 && m * l < n; m++) {
      double acc = 0;
      for (int64_t j = 0; j + m * l < n; j++) acc += (double)ep[(size_t)j] * ep[(size_t)(j + m * l)];
      // Dividing by the number of products keeps long lags comparable with short ones; dividing by
      // m makes later multiples count less.
      fit += acc / (double)(n - m * l) / m;
    }
    // Distance from 120 BPM in octaves: the weight is 1 at 120 and about 0.57 at 80, which helps
    // choose between a tempo and its half or double.
    double z = log2(per_min / (double)l / 120);
    double v = exp(-0.5 * z * z / 0.3025) * fit;
    if (v > best) best = v, best_l = l;
  }
  if (best_l == 0) return;

  // A whole-hop lag is coarse: near 120 BPM at 44100 Hz one hop is almost 3 BPM. So try lags
  // within one hop, each at 24 phases, then refine the phase alone.
  double top = -1, lambda = (double)best_l, phi = 0;
  for (double lam = (double)best_l - 1; lam <= (double)best_l + 1; lam += 0.02)
    for (int p = 0; p < 24; p++) {
      double v = wick_tempo_comb_mean(ep.data(), n, lam, p * lam / 24);
      if (v > top) top = v, lambda = lam, phi = p * lam / 24;
    }
  double from = phi - lambda / 24, to = phi + lambda / 24;
  for (double f = from; f <= to; f += lambda / 240) {
    double fp = f < 0 ? f + lambda : f;
    double v = wick_tempo_comb_mean(ep.data(), n, lambda, fp);
    if (v > top) top = v, phi = fp;
  }
  double mean = s / (double)n;
  // d compares the onset level on the beats with the overall mean. 1.5 gives confidence 0, 3 gives
  // 0.5, 4.5 gives 1; it is stored even when the test below rejects the tempo.
  double d = mean > 1e-9 ? top / mean : 0;
  double c = (d - 1.5) / 3;
  t->result.confidence = (float)(c < 0 ? 0 : c > 1 ? 1 : c);
  if (d >= 2 && top >= 0.5) {
    t->result.bpm = (float)(per_min / lambda);
    // The extra kHop moves from the window's start to its centre: phi 10 at 44100 Hz gives 5632 /
    // 44100, about 0.128 s.
    t->result.first_beat_s = (phi * kHop + kHop) / t->rate;
  }
}

void wick_tempo_estimate_key(wick_tempo *t) {
  double total = 0;
  for (double c : t->chroma) total += c;
  if (total <= 1e-9) return;
  double mean = total / 12, best = -2, second = -2;
  int best_k = -1;
  for (int k = 0; k < 24; k++) {
    const double *prof = k < 12 ? kMajor : kMinor;
    int tonic = k % 12;
    double pm = 0;
    for (int m = 0; m < 12; m++) pm += prof[m];
    pm /= 12;
    double num = 0, dp = 0, dc = 0;
    for (int m = 0; m < 12; m++) {
      // Rotates chroma so that the tonic lines up with the profile's first entry; k = 21 is minor
      // with tonic 9, A MIN.
      double a = prof[m] - pm, b = t->chroma[(tonic + m) % 12] - mean;
      num += a * b;
      dp += a * a;
      dc += b * b;
    }
    double r = dc <= 1e-12 ? 0 : num / sqrt(dp * dc);
    if (r > best) {
      second = best;
      best = r;
      best_k = k;
    } else if (r > second) {
      second = r;
    }
  }
  t->result.key_strength = (float)(best > 0 ? best : 0);
  // The winner must also beat the runner-up: 0.80 against 0.79 leaves key at -1, though
  // key_strength still says 0.80.
  if (best >= 0.55 && best - second >= 0.02) t->result.key = best_k;
}
