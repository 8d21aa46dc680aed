/*
 * Plays a network source through a ring of stereo frames with one writer and one reader. A
 * detached thread opens the source, decodes it and fills the ring; the mixer call resamples from
 * the ring and adds to the output without taking a lock or waiting. The control calls just set
 * atomics that those two pick up. A seek goes from the caller to the reader thread, which moves
 * the source and publishes a jump, and then to the mixer, which alone moves the read index. The
 * reader thread also owns the record's end: it deletes the stream after a stop.
 */
#include "kit/audio/wick_stream.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "kit/audio/wick_decode.h"
#include "platform/plat_media.h"

namespace {

constexpr int32_t kPiece = 32768;       // frames pushed at once
constexpr uint32_t kResume = 4095;      // frames buffered before a stall plays again
constexpr int64_t kGraceNs = 500000000;  // the mixer's last call this long ago: it will not come back

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool quitting(const wick_stream *s) { return std::atomic_ref<const int32_t>(s->quit).load() != 0; }

// The subtraction wraps and the mask brings it back into range: a write index of 5 with the read
// index on the last slot gives 6 frames. Equal indices mean empty.
uint32_t used_frames(const wick_stream *s) {
  return (s->write_index.load(std::memory_order_acquire) - s->read_index.load(std::memory_order_acquire)) &
         WICK_STREAM_MASK;
}

// The mixer moves only between PLAYING, BUFFERING and ENDED; it never replaces OPENING or FAILED,
// which belong to the reader.
void mixer_set_state(wick_stream *s, int32_t to) {
  // A failed exchange reloads cur, so a state the reader has just set is checked again instead of
  // overwritten. ENDED is not left here; a seek in read_source does that.
  int32_t cur = s->state.load();
  while ((cur == WICK_STREAM_PLAYING || cur == WICK_STREAM_BUFFERING) && cur != to &&
         !s->state.compare_exchange_weak(cur, to)) {
  }
}

void fail(wick_stream *s, const char *text) {
  // The text is written before the state, because wick_stream_error hands it out once the state
  // reads FAILED.
  wick_audio_message(s->error, sizeof s->error, text);
  s->state.store(WICK_STREAM_FAILED);
}

// Copies a decoded block into the ring in pieces, waiting for room; false when quit or a seek
// interrupts it (the rest of the block is abandoned).
bool push_block(wick_stream *s, const float *data, int64_t frames, int32_t channels) {
  for (int64_t at = 0; at < frames;) {
    int32_t n = (int32_t)(frames - at < kPiece ? frames - at : kPiece);
    for (;;) {
      if (quitting(s) || s->seek_request.load()) return false;
      // One slot always stays free, since a completely full ring would have equal indices and look
      // empty.
      if (WICK_STREAM_RING - 1 - used_frames(s) >= (uint32_t)n) break;
      sleep_ms(10);
    }
    wick_stream_ring_push(s, data + at * channels, n, channels);
    at += n;
  }
  return true;
}

void read_source(wick_stream *s) {
  if (!plat_media_startup()) return fail(s, "NO MEDIA FOUNDATION");
  plat_media *m = plat_media_open(s->url, PLAT_MEDIA_NETWORK, &s->quit);
  if (!m) return fail(s, "COULD NOT OPEN");
  plat_media_stream first;
  plat_media_format fmt = {};
  if (plat_media_audio_streams(m, &first, 1) < 1 || !plat_media_select(m, first.index) ||
      !plat_media_request(m, PLAT_MEDIA_FLOAT) || !plat_media_get_format(m, &fmt) || fmt.channels == 0 ||
      fmt.rate == 0) {
    plat_media_close(m);
    return fail(s, "NO SOUND IN IT");
  }
  double rate = fmt.rate;
  s->rate.store(rate);
  int64_t duration = plat_media_duration(m);
  // The duration counts units of 100 ns: 1800000000 is 180 seconds, or 8640000 frames at 48 kHz.
  // No duration gives length 0, which marks the stream live.
  int64_t length = duration > 0 ? (int64_t)((double)duration * 1e-7 * rate) : 0;
  s->length.store(length);
  s->live.store(length < 1 ? 1 : 0);
  s->opened.store(1);
  s->state.store(WICK_STREAM_BUFFERING);
  int32_t channels = (int32_t)fmt.channels;

  while (!quitting(s)) {
    // Raised before the request is taken and lowered once the jump is published, so the mixer never
    // sees "no seek on its way" while a slow network seek runs, and ends the stream it restarts.
    s->seeking.store(1);
    // The request is taken before the fraction is read, so a seek arriving in between raises it
    // again and is served on the next round.
    if (!s->seek_request.exchange(0)) s->seeking.store(0);
    else {
      double f = s->seek_fraction.load();
      f = !(f >= 0) ? 0 : f > 1 ? 1 : f;
      int64_t target = (int64_t)(f * (double)length);
      // A source that cannot seek keeps playing where it is, and the position says so.
      if (!s->live.load() && plat_media_seek(m, (int64_t)((double)target / rate * 1e7))) {
        s->end_of_stream.store(0);
        int32_t ended = WICK_STREAM_ENDED;
        s->state.compare_exchange_strong(ended, WICK_STREAM_BUFFERING);
        // Jumping to the write index drops everything buffered from the old place. Both values are
        // stored before the generation moves, because the mixer reads them as soon as it sees a
        // new generation.
        s->jump_index.store(s->write_index.load());
        s->frames_after_seek.store(target);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        s->seek_generation.fetch_add(1);
      }
      s->seeking.store(0);
      continue;
    }
    if (s->end_of_stream.load()) {
      sleep_ms(10);
      continue;
    }
    const uint8_t *data = nullptr;
    int64_t bytes = 0;
    uint32_t flags = 0;
    if (!plat_media_read(m, &data, &bytes, &flags) || (flags & PLAT_MEDIA_ERROR)) {
      if (!quitting(s)) fail(s, "THE LINK STOPPED");
      break;
    }
    if (flags & PLAT_MEDIA_FORMAT_CHANGED) {
      plat_media_format now = {};
      if (plat_media_get_format(m, &now) && now.channels) channels = (int32_t)now.channels;
      if (now.rate && now.rate != (uint32_t)rate) s->rate.store(rate = now.rate);
    }
    if (data && bytes > 0 && channels > 0)
      push_block(s, (const float *)data, bytes / (4 * channels), channels);
    // Set after the block is pushed, so the mixer cannot declare the end while the last frames are
    // still on their way.
    if (flags & PLAT_MEDIA_EOS) s->end_of_stream.store(1);
  }
  plat_media_close(m);
}

void reader_thread(wick_stream *s) {
  // A failed source also waits here, because the owner still holds the pointer and may ask for the
  // error until it calls stop.
  read_source(s);
  while (!quitting(s)) sleep_ms(20);
  // Free only once no mixer call is inside the stream and the last one is well in the past.
  for (;;) {
    int64_t stamp = s->mixer_stamp.load();
    bool recent = stamp != 0 && now_ns() - stamp < kGraceNs;
    if (s->mixing.load() == 0 && !recent) break;
    sleep_ms(50);
  }
  delete s;
}

}  // namespace

wick_stream *wick_stream_open(const char *url) {
  if (!url || !*url || strlen(url) > WICK_STREAM_MAX_URL) return nullptr;
  wick_stream *s = new (std::nothrow) wick_stream();
  if (!s) return nullptr;
  memcpy(s->url, url, strlen(url) + 1);
  s->volume.store(1.0f);
  s->playing.store(1);
  s->state.store(WICK_STREAM_OPENING);
  try {
    std::thread(reader_thread, s).detach();
  } catch (...) {
    delete s;
    return nullptr;
  }
  return s;
}

void wick_stream_stop(wick_stream *s) {
  if (!s) return;
  s->playing.store(0);
  // This gives the stream up to the reader thread, which frees it later. The caller must not use
  // the pointer again.
  std::atomic_ref<int32_t>(s->quit).store(1);
}

void wick_stream_seek(wick_stream *s, double fraction) {
  if (!s || s->live.load() || s->length.load() <= 0 || !std::isfinite(fraction)) return;
  s->seek_fraction.store(fraction);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  s->seek_request.store(1);
}

void wick_stream_play(wick_stream *s) {
  if (!s) return;
  // The seek is requested before playing is set, so a mixer call that finds the ring empty sees it
  // pending and does not end the stream again.
  if (s->state.load() == WICK_STREAM_ENDED && !s->live.load() && s->length.load() > 0) wick_stream_seek(s, 0);
  s->playing.store(1);
}

void wick_stream_pause(wick_stream *s) {
  if (s) s->playing.store(0);
}
bool wick_stream_is_playing(const wick_stream *s) { return s && s->playing.load(); }

void wick_stream_set_volume(wick_stream *s, float v) {
  if (s) s->volume.store(v > 0 && std::isfinite(v) ? v : 0.0f);
}

int32_t wick_stream_state(const wick_stream *s) { return s ? s->state.load() : WICK_STREAM_FAILED; }

const char *wick_stream_state_name(int32_t state) {
  static const char *const kNames[] = {"OPENING", "PLAYING", "BUFFERING", "ENDED", "FAILED"};
  return state >= 0 && state <= 4 ? kNames[state] : "FAILED";
}

const char *wick_stream_error(const wick_stream *s) {
  return s && s->state.load() == WICK_STREAM_FAILED ? s->error : "";
}

bool wick_stream_is_live(const wick_stream *s) { return s && s->opened.load() && s->live.load(); }

double wick_stream_duration(const wick_stream *s) {
  if (!s) return 0;
  double r = s->rate.load();
  int64_t len = s->length.load();
  return len > 0 && r > 0 ? (double)len / r : 0;
}

double wick_stream_position(const wick_stream *s) {
  if (!s) return 0;
  double r = s->rate.load();
  return r > 0 ? (double)s->frames_played.load() / r : 0;
}

float wick_stream_progress(const wick_stream *s) {
  if (!s || s->length.load() <= 0) return 0;
  double p = (double)s->frames_played.load() / (double)s->length.load();
  return (float)(p < 0 ? 0 : p > 1 ? 1 : p);
}

void wick_stream_ring_push(wick_stream *s, const float *frames, int32_t count, int32_t channels) {
  if (!s || !frames || count <= 0 || channels <= 0) return;
  uint32_t w = s->write_index.load();
  for (int32_t i = 0; i < count; i++) {
    uint32_t at = (w + (uint32_t)i) & WICK_STREAM_MASK;
    const float *f = frames + (int64_t)i * channels;
    s->ring[2 * at] = f[0];
    // Mono is doubled to both sides; channels beyond the second are dropped.
    s->ring[2 * at + 1] = channels > 1 ? f[1] : f[0];
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Published after the samples, so a mixer that sees the new index also sees the frames behind
  // it.
  s->write_index.store((w + (uint32_t)count) & WICK_STREAM_MASK, std::memory_order_release);
}

void wick_stream_mix(wick_stream *s, float *left, float *right, int32_t n, double device_rate) {
  if (!s) return;
  s->mixer_stamp.store(now_ns());
  s->mixing.fetch_add(1);
  // Lowers the count on every return path; a missed decrement would keep the reader thread from
  // ever freeing the stream.
  struct leave {
    wick_stream *s;
    ~leave() { s->mixing.fetch_sub(1); }
  } scope{s};
  if (quitting(s) || !left || !right || n <= 0) return;
  int32_t st = s->state.load();
  if (st == WICK_STREAM_OPENING || st == WICK_STREAM_FAILED) return;
  uint32_t gen = s->seek_generation.load();
  if (gen != s->mixer_generation) {
    s->mixer_generation = gen;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    s->read_index.store(s->jump_index.load(), std::memory_order_release);
    s->frames_played.store(s->frames_after_seek.load());
    s->phase = 0;
  }
  // Tested after the jump is taken over, so a seek made while paused still moves the reported
  // position.
  if (!s->playing.load()) return;
  uint32_t used = used_frames(s);
  bool ended = s->end_of_stream.load() != 0;
  // Interpolation needs the current frame and the next one, so a single frame counts as empty.
  if (used < 2) {
    // A seek on its way keeps the stream alive: it will play from the new place, not stop.
    bool seek_pending =
        s->seek_request.load() || s->seeking.load() || s->seek_generation.load() != s->mixer_generation;
    if (ended && !seek_pending) {
      mixer_set_state(s, WICK_STREAM_ENDED);
      if (s->state.load() == WICK_STREAM_ENDED) s->playing.store(0);
    } else {
      mixer_set_state(s, WICK_STREAM_BUFFERING);
    }
    return;
  }
  // After a stall at least 4096 frames must gather, or playback would stutter on each small block.
  // At the end of the stream no more will come, so a shorter rest plays at once.
  if (s->state.load() == WICK_STREAM_BUFFERING && !ended && used <= kResume) return;
  mixer_set_state(s, WICK_STREAM_PLAYING);
  double rate = s->rate.load();
  // Source frames to advance per output frame: 44100 Hz on a 48000 Hz device gives 0.91875.
  double step = rate > 0 && device_rate > 0 && std::isfinite(rate / device_rate) ? rate / device_rate : 1.0;
  float vol = s->volume.load();
  uint32_t r = s->read_index.load();
  double phase = s->phase;
  int64_t played = s->frames_played.load();
  for (int32_t i = 0; i < n && used >= 2; i++) {
    uint32_t a = r & WICK_STREAM_MASK, b = (r + 1) & WICK_STREAM_MASK;
    float f = (float)phase;
    left[i] += (s->ring[2 * a] + (s->ring[2 * b] - s->ring[2 * a]) * f) * vol;
    right[i] += (s->ring[2 * a + 1] + (s->ring[2 * b + 1] - s->ring[2 * a + 1]) * f) * vol;
    phase += step;
    while (phase >= 1 && used >= 2) {
      played++;
      r = (r + 1) & WICK_STREAM_MASK;
      used--;
      phase -= 1;
    }
  }
  s->phase = phase;
  s->frames_played.store(played);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Published after the mixing loop, because moving the index lets the reader thread overwrite the
  // frames behind it.
  s->read_index.store(r, std::memory_order_release);
}
