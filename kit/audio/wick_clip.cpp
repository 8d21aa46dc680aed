/*
 * Gathers decoded audio as interleaved floats and reads it back. A decoder calls
 * wick_audio_sink_begin once, then wick_audio_sink_write for each buffer. A sink with a clip
 * appends to it, growing it when full; one without converts into a reused scratch buffer and
 * passes that to its callbacks.
 */
#include "kit/audio/wick_clip.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

bool wick_audio_sink_begin(wick_decode_sink *sink, int32_t channels, double rate, int64_t frames) {
  if (!sink) return false;
  if (!sink->clip) {
    const wick_decode_callbacks *cb = sink->callbacks;
    // A missing begin callback counts as consent.
    return !cb || !cb->begin || cb->begin(cb->user, channels, rate, frames);
  }
  wick_clip *c = sink->clip;
  c->channels = channels;
  c->rate = rate;
  c->frames = 0;
  sink->capacity = 0;
  // Capacity 0 sends the first write to realloc with c->samples, which must therefore be null or a
  // heap block on entry.
  if (frames <= 0 || channels <= 0) return true;
  // The frame count is only an estimate: the cap bounds what an inflated one can reserve, and the
  // spare frames absorb one that is slightly low.
  int64_t cap = (frames < WICK_SINK_PREALLOC_MAX ? frames : WICK_SINK_PREALLOC_MAX) + 8192;
  c->samples = (float *)malloc((size_t)cap * (size_t)channels * sizeof(float));
  if (!c->samples) return false;
  sink->capacity = cap;
  return true;
}

// Returns 1 to go on, 0 when the data callback declines, and -1 for bad arguments or failed
// allocation.
int wick_audio_sink_write(wick_decode_sink *sink, const void *raw, int64_t frames, int32_t channels,
                          int32_t bytes_per_sample, bool is_float) {
  if (frames <= 0) return 1;
  if (!sink || channels <= 0) return -1;
  int64_t count = frames * channels;
  if (sink->clip) {
    wick_clip *c = sink->clip;
    int64_t need = c->frames + frames;
    if (need > sink->capacity || !c->samples) {
      // Grows by half, 10000 frames to 15000, unless more is needed. This capacity counts frames;
      // scratch_capacity counts samples.
      int64_t cap = sink->capacity + sink->capacity / 2;
      if (cap < need) cap = need;
      if (cap < 4096) cap = 4096;
      float *grown = (float *)realloc(c->samples, (size_t)cap * (size_t)channels * sizeof(float));
      if (!grown) return -1;
      c->samples = grown;
      sink->capacity = cap;
    }
    wick_audio_pcm_to_float(c->samples + c->frames * channels, raw, count, bytes_per_sample, is_float);
    c->frames += frames;
    return 1;
  }
  // The callback's data lasts only until the next write, which reuses this buffer.
  if (sink->scratch_capacity < count || !sink->scratch) {
    float *grown = (float *)realloc(sink->scratch, (size_t)count * sizeof(float));
    if (!grown) return -1;
    sink->scratch = grown;
    sink->scratch_capacity = count;
  }
  wick_audio_pcm_to_float(sink->scratch, raw, count, bytes_per_sample, is_float);
  const wick_decode_callbacks *cb = sink->callbacks;
  if (!cb || !cb->data) return 1;
  return cb->data(cb->user, sink->scratch, frames) ? 1 : 0;
}

static float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

void wick_audio_pcm_to_float(float *dst, const void *src, int64_t count, int32_t bytes_per_sample,
                             bool is_float) {
  const unsigned char *p = (const unsigned char *)src;
  if (!dst || !src || count <= 0) return;
  for (int64_t i = 0; i < count; i++, p += bytes_per_sample) {
    // Stays silent for a sample width without a branch below.
    float v = 0.0f;
    if (is_float && bytes_per_sample == 4) {
      memcpy(&v, p, 4);
      v = finite_or_zero(v);
    } else if (is_float && bytes_per_sample == 8) {
      double d;
      memcpy(&d, p, 8);
      v = finite_or_zero((float)d);
    } else if (bytes_per_sample == 1) {
      // 8-bit samples are unsigned: 128 is silence and 0 is -1.
      v = ((int)p[0] - 128) / 128.0f;
    } else if (bytes_per_sample == 2) {
      v = (int16_t)(p[0] | (p[1] << 8)) / 32768.0f;
    } else if (bytes_per_sample == 3) {
      int32_t s = p[0] | (p[1] << 8) | (p[2] << 16);
      // Extends the sign: 0xFFFFFF becomes 16777215 - 16777216 = -1.
      if (s & 0x800000) s -= 0x1000000;
      v = s / 8388608.0f;
    } else if (bytes_per_sample == 4) {
      int32_t s;
      memcpy(&s, p, 4);
      v = (float)(s / 2147483648.0);
    }
    dst[i] = v;
  }
}

double wick_clip_duration(const wick_clip *clip) {
  if (!clip || !(clip->rate > 0)) return 0.0;
  return (double)clip->frames / clip->rate;
}

void wick_clip_free(wick_clip *clip) {
  if (!clip) return;
  free(clip->samples);
  memset(clip, 0, sizeof *clip);
}

float wick_clip_sample(const wick_clip *clip, double position, int32_t channel) {
  if (!clip || !clip->samples || clip->channels <= 0) return 0.0f;
  // Written as a negation so that NaN is rejected too.
  if (!(position >= 0.0 && position < (double)clip->frames)) return 0.0f;
  // Mono serves every requested channel; otherwise the number is clamped to those present.
  int32_t ch = clip->channels == 1 ? 0 : channel >= clip->channels ? clip->channels - 1 : channel < 0 ? 0 : channel;
  int64_t i = (int64_t)position;
  const float *s = clip->samples;
  float a = s[i * clip->channels + ch];
  // The last frame has no successor and is held. Elsewhere, position 2.25 between 0.4 and 0.8
  // gives 0.5.
  float b = i + 1 < clip->frames ? s[(i + 1) * clip->channels + ch] : a;
  return a + (b - a) * (float)(position - (double)i);
}
