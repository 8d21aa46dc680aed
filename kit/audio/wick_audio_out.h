// The audio output device: 48000 Hz, 32-bit float, stereo, 512-frame buffer. Its callback renders
// one voice and mixes one link stream in blocks of at most 4096 frames, with no lock and no
// allocation. The media window owns the program's one device; tests open one on SDL's disk driver.
// Depends on SDL audio, wick_voice and wick_stream.
#pragma once
#include <atomic>
#include <cstdint>

struct wick_voice;
struct wick_stream;

enum { WICK_AUDIO_OUT_RATE = 48000, WICK_AUDIO_OUT_BUFFER = 512, WICK_AUDIO_OUT_BLOCK = 4096 };

// Called on the audio thread for every block once the voice and the stream are in it: the owner adds
// more sound into the interleaved block or reads it. No lock, no allocation.
typedef void (*wick_audio_out_block_fn)(void *user, float *interleaved, const float *left, const float *right,
                                        int32_t frames, bool stream_attached);

struct wick_audio_out {
  uint32_t device;  // SDL audio device id, 0 when closed
  int32_t rate;     // what the device gave
  wick_voice *voice;
  std::atomic<wick_stream *> stream;  // set through wick_audio_out_set_stream
  std::atomic<int32_t> in_callback;  // callbacks in progress (the stream hand-over waits on it)
  std::atomic<int64_t> callbacks;    // callbacks run, for tests and meters
  wick_audio_out_block_fn block_fn;  // optional; set before the device opens
  void *block_user;
  float left[WICK_AUDIO_OUT_BLOCK], right[WICK_AUDIO_OUT_BLOCK];
};

// Opens the default output device (paused until wick_audio_out_start). SDL's audio subsystem is
// started when needed. False when no device opens. A stream already set stays set.
bool wick_audio_out_open(wick_audio_out *out, wick_voice *voice);
void wick_audio_out_start(wick_audio_out *out);
void wick_audio_out_close(wick_audio_out *out);
// Mixes s from the next callback on and returns only once no callback can still reach the previous
// stream, so its owner may stop it at once.
void wick_audio_out_set_stream(wick_audio_out *out, wick_stream *s);
// The callback's work on one interleaved stereo float buffer; called by SDL's audio thread.
void wick_audio_out_fill(wick_audio_out *out, float *interleaved, int32_t frames);
