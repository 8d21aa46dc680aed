/*
 * Feeds an SDL output device from a voice and an optional stream. SDL's callback passes its buffer
 * to wick_audio_out_fill, which renders each block into the struct's left and right arrays,
 * interleaves them and then runs the block hook. The stream pointer is shared between threads
 * through an atomic, and a count of running callbacks tells the setter when the old stream is out
 * of use.
 */
#include "kit/audio/wick_audio_out.h"

#include <SDL.h>
#include <cstring>

#include "kit/audio/wick_stream.h"
#include "kit/audio/wick_voice.h"

static void audio_callback(void *user, Uint8 *bytes, int len) {
  wick_audio_out *out = (wick_audio_out *)user;
  // A frame is two floats, so 4096 bytes are 512 frames.
  wick_audio_out_fill(out, (float *)bytes, len / (int)(2 * sizeof(float)));
}

void wick_audio_out_fill(wick_audio_out *out, float *dst, int32_t frames) {
  // Must precede the stream load: otherwise the setter could see zero while this call holds the
  // old pointer.
  out->in_callback.fetch_add(1);
  for (int32_t at = 0; at < frames; at += WICK_AUDIO_OUT_BLOCK) {
    // 5000 frames run as blocks of 4096 and 904.
    int32_t n = frames - at < WICK_AUDIO_OUT_BLOCK ? frames - at : WICK_AUDIO_OUT_BLOCK;
    memset(out->left, 0, sizeof(float) * (size_t)n);
    memset(out->right, 0, sizeof(float) * (size_t)n);
    if (out->voice) wick_voice_render(out->voice, out->left, out->right, n, out->rate);
    wick_stream *s = out->stream.load();
    if (s) wick_stream_mix(s, out->left, out->right, n, out->rate);
    float *o = dst + (int64_t)at * 2;
    for (int32_t i = 0; i < n; i++) {
      o[2 * i] = out->left[i];
      o[2 * i + 1] = out->right[i];
    }
    if (out->block_fn) out->block_fn(out->block_user, o, out->left, out->right, n, s != nullptr);
  }
  out->callbacks.fetch_add(1);
  out->in_callback.fetch_sub(1);
}

// Must not be called from block_fn: that callback is itself counted, so the wait would never end.
void wick_audio_out_set_stream(wick_audio_out *out, wick_stream *s) {
  out->stream.exchange(s);
  // A callback that loaded the old pointer counted itself in before it did; wait for it to leave.
  while (out->in_callback.load() != 0) SDL_Delay(0);
}

bool wick_audio_out_open(wick_audio_out *out, wick_voice *voice) {
  out->device = 0;
  out->voice = voice;
  out->in_callback.store(0);
  out->callbacks.store(0);
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want = {}, got = {};
  want.freq = WICK_AUDIO_OUT_RATE;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = WICK_AUDIO_OUT_BUFFER;
  want.callback = audio_callback;
  want.userdata = out;
  // The rate, format and channels are ours; SDL converts when the hardware differs.
  out->device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (!out->device) return false;
  out->rate = got.freq;
  return true;
}

void wick_audio_out_start(wick_audio_out *out) {
  if (out->device) SDL_PauseAudioDevice(out->device, 0);
}

void wick_audio_out_close(wick_audio_out *out) {
  if (out->device) SDL_CloseAudioDevice(out->device);
  out->device = 0;
}
