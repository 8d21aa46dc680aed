/*
 * Turns pushed audio blocks into a picture of the recent sound. scope_push writes the ring and
 * moves write_pos on; the drawing code loads write_pos and count, then looks back from there by
 * sample age. scope_draw fills the background and hands over to one of two views: draw_wave
 * reduces the samples to a minimum and maximum per pixel column, while draw_fft has analyse copy
 * the newest samples into an analyser and draws its smoothed bands. The ring's atomics are shared
 * between the threads, but mode, gain and the analyser are plain fields and must stay on the
 * drawing thread.
 */
#include "media/scope.h"

#include "kit/audio/wick_fft.h"
#include "kit/draw/wick_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

struct scope_analyser {
  wick_spectrum spectrum;
  float input[WICK_SPECTRUM_N];
  float smooth[WICK_SPECTRUM_BANDS];
  double last_time;
  // Zero until the first analysis after creation or a reset. While it is zero, analyse copies the
  // bands instead of blending them with old levels, and draw_fft draws no bars.
  uint8_t has_data;
};

static wick_color mix(const wick_color &a, const wick_color &b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

void scope_init(vantrel_scope *s) {
  if (!s) return;
  for (std::atomic<float> &cell : s->ring) cell.store(0.0f, std::memory_order_relaxed);
  s->write_pos.store(0);
  s->count.store(0);
  s->rate.store(48000.0f);
  s->mode = SCOPE_WAVE;
  s->window_s = 4.0f;
  s->gain = 1.0f;
  // Overwritten without a delete, so a scope that already has an analyser must go through
  // scope_free first.
  s->analyser = nullptr;
}

void scope_free(vantrel_scope *s) {
  if (!s) return;
  delete s->analyser;
  s->analyser = nullptr;
}

void scope_reset(vantrel_scope *s) {
  if (!s) return;
  // The samples and write_pos stay as they are. With count at 0, scope_column_range finds no
  // column to fill and analyse zeroes the old samples.
  s->count.store(0, std::memory_order_release);
  s->gain = 1.0f;
  if (s->analyser) {
    std::fill(std::begin(s->analyser->smooth), std::end(s->analyser->smooth), 0.0f);
    s->analyser->has_data = 0;
  }
}

void scope_push(vantrel_scope *s, const float *left, const float *right, int32_t n, double rate) {
  if (!s || !left || n <= 0) return;
  int32_t w = s->write_pos.load(std::memory_order_relaxed);
  for (int32_t k = 0; k < n; ++k) {
    float v = right ? (left[k] + right[k]) * 0.5f : left[k];
    // The mask wraps the index: from w = 262142, sample k = 3 lands in cell 1.
    s->ring[(w + k) & SCOPE_MASK].store(v, std::memory_order_relaxed);
  }
  if (rate > 0) s->rate.store((float)rate, std::memory_order_relaxed);
  // An atomic add: a reset that lands mid-block never leaves a count above what the ring holds.
  s->count.fetch_add(n, std::memory_order_release);
  // Release pairs with the acquire loads in the drawing code: a reader that sees this position
  // also sees the cells stored before it.
  s->write_pos.store((w + n) & SCOPE_MASK, std::memory_order_release);
}

int32_t scope_toggle_mode(vantrel_scope *s) {
  if (!s) return 0;
  s->mode = s->mode == SCOPE_FFT ? SCOPE_WAVE : SCOPE_FFT;
  return s->mode;
}

bool scope_column_range(const vantrel_scope *s, int32_t columns, int32_t column, int32_t write_pos, int64_t count,
                        float *out_min, float *out_max) {
  if (!s || columns <= 0) return false;
  float rate = s->rate.load(std::memory_order_relaxed);
  double R = rate > 0 ? rate : 48000.0;
  double W = std::clamp((double)s->window_s, 0.25, 5.0);
  // Samples per column. At 48000 Hz, 4 s and 600 columns, g is 320: column 599 covers ages 0 to
  // 319 and column 0 ages 191680 to 191999. The cap keeps the span inside the ring; 5 s at 96000
  // Hz would need 480000 samples.
  double g = std::min(R * W, (double)SCOPE_MASK) / columns;
  int64_t a = (int64_t)((columns - column - 1) * g);
  int64_t b = std::min(count, (int64_t)((columns - column) * g));
  if (a >= b) return false;
  float lo = 1e9f, hi = -1e9f;
  for (int64_t age = a; age < b; ++age) {
    // Age 0 is the newest sample. A negative index wraps too: write_pos 0 with age 0 reads cell
    // 262143.
    float v = s->ring[(write_pos - 1 - age) & SCOPE_MASK].load(std::memory_order_relaxed);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  *out_min = lo;
  *out_max = hi;
  return true;
}

static void draw_wave(wick_painter *p, vantrel_scope *s, const wick_rect &r, bool reduce_motion) {
  const wick_color *pal = wick_theme_palette();
  float half = r.h * 0.5f, mid = r.y + std::floor(half);
  wick_color line = mix(pal[0], pal[6], 0.35f);
  wick_draw_rect(p, r.x, mid, r.w, 1, &line);
  int32_t columns = (int32_t)r.w;
  int32_t write = s->write_pos.load(std::memory_order_acquire);
  int64_t count = s->count.load(std::memory_order_acquire);
  float target = 16.0f;
  if (columns >= 1) {
    float peak = 0;
    for (int32_t i = 0; i < columns; ++i) {
      float m, M;
      if (!scope_column_range(s, columns, i, write, count, &m, &M)) continue;
      peak = std::max({peak, std::fabs(m), std::fabs(M)});
      float hi = std::min(1.0f, s->gain * M), lo = std::max(-1.0f, s->gain * m);
      float top = mid - std::floor((half - 1) * hi), bottom = mid - std::floor((half - 1) * lo);
      wick_draw_rect(p, r.x + i, top, 1, bottom - top + 1, &pal[2]);
    }
    // A peak of 0.3 asks for gain 3, which brings it to 0.9 of the half height. Peaks below about
    // 0.056 reach the limit of 16. The new gain shows from the next frame, as the columns are
    // already drawn.
    target = peak > 1e-4f ? 0.9f / peak : 16.0f;
  }
  target = std::clamp(target, 1.0f, 16.0f);
  // Gain falls ten times faster than it rises, so a loud passage is soon back in range. With
  // reduced motion it only falls, and a reset brings it back to 1.
  if (!reduce_motion)
    s->gain += (target - s->gain) * (s->gain > target ? 0.3f : 0.03f);
  else if (s->gain > target)
    s->gain = target;
  if (s->gain > 1.05f) {
    char label[16];
    std::snprintf(label, sizeof label, "%dX", std::min(99, (int)(s->gain + 0.5f)));
    wick_draw_pixel_text(p, label, r.x + 4, r.y + 4, 1, &pal[6], 0);
  }
}

static void analyse(vantrel_scope *s, scope_analyser *a, double now, bool reduce_motion) {
  a->last_time = now;
  int32_t write = s->write_pos.load(std::memory_order_acquire);
  int64_t count = s->count.load(std::memory_order_acquire);
  int32_t start = (write - WICK_SPECTRUM_N) & SCOPE_MASK;
  for (int32_t k = 0; k < WICK_SPECTRUM_N; ++k)
    a->input[k] = s->ring[(start + k) & SCOPE_MASK].load(std::memory_order_relaxed);
  // The input runs from oldest to newest, so the samples from before the reset are at its front
  // and are silenced there.
  if (count < WICK_SPECTRUM_N) std::fill(a->input, a->input + (WICK_SPECTRUM_N - count), 0.0f);
  wick_spectrum_update(&a->spectrum, a->input, WICK_SPECTRUM_N, s->rate.load(std::memory_order_relaxed));
  for (int j = 0; j < WICK_SPECTRUM_BANDS; ++j) {
    if (!reduce_motion && a->has_data)
      a->smooth[j] += (a->spectrum.bands[j] - a->smooth[j]) * 0.5f;
    else
      a->smooth[j] = a->spectrum.bands[j];
  }
  a->has_data = 1;
}

static void draw_fft(wick_painter *p, vantrel_scope *s, const wick_rect &r, double now, bool reduce_motion) {
  if (!s->analyser) {
    s->analyser = new (std::nothrow) scope_analyser();
    if (!s->analyser) return;
    wick_spectrum_init(&s->analyser->spectrum);
  }
  scope_analyser *a = s->analyser;
  // At most 30 analyses a second. A clock that has gone backwards also triggers one; otherwise the
  // bars would stand still until it caught up.
  if (s->count.load(std::memory_order_acquire) > 0 &&
      (!a->has_data || now - a->last_time >= 1.0 / 30.0 || now < a->last_time))
    analyse(s, a, now, reduce_motion);
  if (!a->has_data) return;
  const wick_color *pal = wick_theme_palette();
  wick_color bar = mix(pal[0], pal[2], 0.45f);
  int32_t columns = (int32_t)r.w;
  for (int32_t i = 0; i < columns; ++i) {
    // Logarithmic axis from 20 Hz to 20 kHz: the middle of the view is about 632 Hz.
    float f = 20.0f * std::pow(1000.0f, (i + 0.5f) / r.w);
    float h = std::floor(r.h * a->smooth[wick_spectrum_band_of(f)]);
    if (h <= 0) continue;
    wick_draw_rect(p, r.x + i, r.y + r.h - h, 1, h, &bar);
    wick_draw_rect(p, r.x + i, r.y + r.h - h, 1, 1, &pal[2]);
  }
}

void scope_draw(wick_painter *p, vantrel_scope *s, const wick_rect *r, double now, bool reduce_motion) {
  if (!p || !s || !r || r->w < 2 || r->h < 4) return;
  const wick_color *pal = wick_theme_palette();
  wick_draw_rect(p, r->x, r->y, r->w, r->h, &pal[0]);
  if (s->mode == SCOPE_FFT)
    draw_fft(p, s, *r, now, reduce_motion);
  else
    draw_wave(p, s, *r, reduce_motion);
  wick_draw_pixel_text(p, s->mode == SCOPE_FFT ? "FFT" : "WAVE", r->x + r->w - 4, r->y + 4, 1, &pal[6], 2);
}

const float *scope_bands(const vantrel_scope *s) {
  return s && s->analyser && s->analyser->has_data ? s->analyser->smooth : nullptr;
}
