// Decoded clips and the decode sink: the one target every audio reader writes into. A sink either
// accumulates a whole wick_clip or hands each converted block to callbacks, so a caller can measure
// a long file without holding it. No dependencies.
#pragma once
#include <cstdint>

// A whole decoded file. All zero is the empty clip; the clip owns its sample block.
struct wick_clip {
  int32_t channels;  // at least 1 when filled
  double rate;       // frames per second
  int64_t frames;    // valid frames (the block may hold more)
  float *samples;    // interleaved, channels floats a frame
};

struct wick_decode_callbacks {
  // Optional; frames is -1 when the decoder announces no length. False refuses the stream.
  bool (*begin)(void *user, int32_t channels, double rate, int64_t frames);
  // Required in callback mode; false stops the decode.
  bool (*data)(void *user, const float *samples, int64_t frames);
  void *user;
};

// One per decode, on the caller's stack. Accumulate mode when clip is set, else callback mode.
struct wick_decode_sink {
  wick_clip *clip;
  int64_t capacity;  // frames the clip's block has room for
  const wick_decode_callbacks *callbacks;
  float *scratch;            // callback mode's conversion buffer, freed by the sink's user
  int64_t scratch_capacity;  // floats
};

// Limits, each for a reason:
enum : int64_t {
  // An announced length is a claim of the file's header: preallocate at most this many frames (about
  // 6 minutes at 48 kHz) and grow past it, so a lying header cannot make one giant allocation.
  WICK_SINK_PREALLOC_MAX = (int64_t)1 << 24,
  WICK_AUDIO_BLOCK = 4096,  // frames a reader hands on at once
};

bool wick_audio_sink_begin(wick_decode_sink *sink, int32_t channels, double rate, int64_t frames);
// 1 go on, 0 a data callback said stop, -1 out of memory.
int wick_audio_sink_write(wick_decode_sink *sink, const void *raw, int64_t frames, int32_t channels,
                          int32_t bytes_per_sample, bool is_float);
// Converts count samples (not frames): u8, s16, s24, s32 little-endian, f32, f64. Float values that
// are not finite become 0, so a broken file never sends NaN or infinity to the speakers or meters.
void wick_audio_pcm_to_float(float *dst, const void *src, int64_t count, int32_t bytes_per_sample,
                             bool is_float);

double wick_clip_duration(const wick_clip *clip);  // frames / rate; 0 without a positive rate
void wick_clip_free(wick_clip *clip);              // frees the block and zeroes the record
// Linear interpolation at a fractional frame; 0 outside the clip (and for a position that is not a number).
float wick_clip_sample(const wick_clip *clip, double position, int32_t channel);
