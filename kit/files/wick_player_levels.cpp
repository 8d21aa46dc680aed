/*
 * Turns a clip's samples into the numbers the player strip animates. The envelope is computed over
 * the whole clip, and the level step then reads it at the playhead, changing the caller's level
 * and pulse in place. Band levels bypass the envelope and analyse the samples near the position
 * directly.
 */
#include "kit/files/wick_player_levels.h"

#include <algorithm>
#include <cmath>

#include "kit/audio/wick_clip.h"
#include "kit/audio/wick_fft.h"

void wick_clip_envelope(const wick_clip *clip, float *values, int count) {
  if (!values || count < 1) return;
  std::fill(values, values + count, 0.0f);
  if (!clip || !clip->samples || clip->frames < 1 || clip->channels < 1) return;
  const int64_t frames = clip->frames;
  const int32_t ch = clip->channels;
  for (int64_t i = 0; i < frames; i++) {
    const float *frame = clip->samples + i * ch;
    float a = 0;
    for (int32_t c = 0; c < ch; c++) a = std::max(a, std::fabs(frame[c]));
    if (!std::isfinite(a)) a = 0;
    // Spreads frames evenly by integer division: 10 frames over 4 values give runs of 3, 2, 3 and
    // 2. With fewer frames than values, some stay zero.
    const int64_t bucket = std::min<int64_t>(i * count / frames, count - 1);
    values[bucket] = std::max(values[bucket], a);
  }
  const float top = *std::max_element(values, values + count);
  if (top > 0)
    for (int i = 0; i < count; i++) values[i] /= top;
}

void wick_player_level_step(const float *envelope, int count, float playhead, float dt, float *level, float *pulse) {
  if (!envelope || count < 1) return;
  // The clamp keeps a playhead of 1 on the last value.
  const int i = std::clamp((int)(playhead * (float)count), 0, count - 1);
  const float v = envelope[i];
  *level += std::min(1.0f, 8 * dt) * (v - *level);
  float m = 0;
  // Near the start the missing earlier values are replaced by the first one.
  for (int k = 1; k <= 6; k++) m += envelope[std::max(i - k, 0)];
  // A value of 0.5 after a mean of 0.3 gives 0.8. A falling envelope gives a negative result, so
  // the pulse just decays.
  const float o = 4 * (v - m / 6);
  if (o > *pulse)
    *pulse = std::min(1.0f, o);
  else
    *pulse -= 3 * dt;
  *pulse = std::max(*pulse, 0.0f);
}

bool wick_player_band_levels(wick_spectrum *s, const wick_clip *clip, int64_t position, float out[wick_player_bands]) {
  if (!s || !clip || !clip->samples || clip->frames < 64 || clip->channels < 1 || !(clip->rate > 0)) return false;
  // Position 10000 reads frames 7952 to 9999. Below 2048 the window stays at the clip's start and
  // so reaches past the position.
  const int64_t first = std::clamp<int64_t>(position - wick_player_band_frames, 0, clip->frames);
  const int n = (int)std::min<int64_t>(wick_player_band_frames, clip->frames - first);
  if (n < 64) return false;
  float mono[wick_player_band_frames];
  const int32_t ch = clip->channels;
  for (int i = 0; i < n; i++) {
    const float *frame = clip->samples + (first + i) * ch;
    float sum = 0;
    for (int32_t c = 0; c < ch; c++) sum += frame[c];
    mono[i] = sum / (float)ch;
  }
  wick_spectrum_update(s, mono, n, (float)clip->rate);
  static const float edges[wick_player_bands + 1] = {20, 90, 280, 900, 2800, 8000, 20000};
  for (int k = 0; k < wick_player_bands; k++) {
    const int lo = wick_spectrum_band_of(edges[k]), hi = wick_spectrum_band_of(edges[k + 1]);
    float sum = 0;
    int summed = 0;
    // Both ends are included, so a spectrum band on a shared edge counts in both neighbours.
    for (int b = std::max(lo, 0); b <= hi && b < WICK_SPECTRUM_BANDS; b++, summed++) sum += s->bands[b];
    out[k] = summed > 0 ? sum / (float)summed : 0;
  }
  return true;
}
