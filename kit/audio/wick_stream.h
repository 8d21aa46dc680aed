// The link stream player: audio from an http(s) URL played without downloading it first. A reader
// thread pulls decoded float samples through the codec layer into a ring of 131072 stereo frames;
// the audio callback drains it with wick_stream_mix. The two share the ring indexes and a few flags
// and never lock. Finite sources seek and restart after they end; live ones (no length) cannot.
//
// Letting go: the owner first makes its audio callback unable to reach the stream (for the output
// device, wick_audio_out_set_stream(out, null), which waits for a callback in progress), then calls
// wick_stream_stop. The reader thread frees the stream once the mixer is no longer inside it.
// Depends on the codec layer (platform/plat_media.h).
#pragma once
#include <atomic>
#include <cstdint>

enum { WICK_STREAM_RING = 131072, WICK_STREAM_MASK = WICK_STREAM_RING - 1, WICK_STREAM_MAX_URL = 2048 };
enum wick_stream_state { WICK_STREAM_OPENING = 0, WICK_STREAM_PLAYING = 1, WICK_STREAM_BUFFERING = 2,
                         WICK_STREAM_ENDED = 3, WICK_STREAM_FAILED = 4 };

struct wick_stream {
  float ring[WICK_STREAM_RING * 2];      // interleaved left/right
  std::atomic<uint32_t> write_index;     // reader
  std::atomic<uint32_t> read_index;      // mixer
  std::atomic<int32_t> playing;
  int32_t quit;                          // read atomically; also ends a blocking network read
  std::atomic<int32_t> state;
  std::atomic<int32_t> end_of_stream;
  std::atomic<int32_t> live;
  std::atomic<int32_t> opened;
  std::atomic<int32_t> seek_request;
  std::atomic<int32_t> seeking;          // the reader is carrying a request out
  std::atomic<double> seek_fraction;
  std::atomic<uint32_t> seek_generation;
  std::atomic<uint32_t> jump_index;
  std::atomic<int64_t> frames_after_seek;
  uint32_t mixer_generation;             // mixer only
  std::atomic<int64_t> frames_played;
  double phase;                          // mixer only
  std::atomic<double> rate;
  std::atomic<int64_t> length;           // frames, 0 when not announced
  std::atomic<float> volume;
  std::atomic<int64_t> mixer_stamp;      // steady-clock nanoseconds of the mixer's last call
  std::atomic<int32_t> mixing;           // mixer calls in progress
  char error[96];
  char url[WICK_STREAM_MAX_URL + 1];
};

// Null for a null, empty or over-long URL (never cut: a cut URL names another resource), or no memory
// or thread. Only http and https URLs can open; others end FAILED.
wick_stream *wick_stream_open(const char *url);
void wick_stream_stop(wick_stream *s);  // the caller forgets the stream at once
void wick_stream_play(wick_stream *s);
void wick_stream_pause(wick_stream *s);
bool wick_stream_is_playing(const wick_stream *s);
void wick_stream_seek(wick_stream *s, double fraction);
void wick_stream_set_volume(wick_stream *s, float volume);
int32_t wick_stream_state(const wick_stream *s);
const char *wick_stream_state_name(int32_t state);
const char *wick_stream_error(const wick_stream *s);
bool wick_stream_is_live(const wick_stream *s);
double wick_stream_duration(const wick_stream *s);
double wick_stream_position(const wick_stream *s);
float wick_stream_progress(const wick_stream *s);

// Audio thread: adds the stream into both buffers. No lock, no allocation.
void wick_stream_mix(wick_stream *s, float *left, float *right, int32_t frames, double device_rate);
// Reader: copies count frames (mono to both sides, the first two of more) and publishes them.
void wick_stream_ring_push(wick_stream *s, const float *frames, int32_t count, int32_t channels);
