// The ring a video player's sound waits in for the audio callback: one writer (the player's audio
// thread), one reader (the callback), no locks. Positions count stereo frames from the start and
// never wrap; the writer skips the reader forward (drop_to) after a seek instead of touching it.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

struct plat_video_ring {
  std::vector<float> buf;  // interleaved stereo, capacity frames
  uint64_t capacity = 0;
  std::atomic<uint64_t> write{0}, read{0}, drop{0};
};

inline void plat_video_ring_init(plat_video_ring *r, uint64_t frames) {
  r->buf.assign(frames * 2, 0.0f);
  r->capacity = frames;
}

// Where the reader is, counting a pending skip as done.
inline uint64_t plat_video_ring_read_pos(const plat_video_ring *r) {
  return std::max(r->read.load(std::memory_order_acquire), r->drop.load(std::memory_order_acquire));
}

// Writer: copies up to frames frames; returns how many fitted.
inline uint64_t plat_video_ring_write(plat_video_ring *r, const float *src, uint64_t frames) {
  uint64_t w = r->write.load(std::memory_order_relaxed);
  uint64_t room = r->capacity - (w - plat_video_ring_read_pos(r));
  uint64_t n = std::min(room, frames);
  for (uint64_t i = 0; i < n; i++) {
    uint64_t at = (w + i) % r->capacity;
    r->buf[at * 2] = src[i * 2];
    r->buf[at * 2 + 1] = src[i * 2 + 1];
  }
  r->write.store(w + n, std::memory_order_release);
  return n;
}

// Writer: everything before pos is never played (pos is clamped to what was written).
inline void plat_video_ring_drop_to(plat_video_ring *r, uint64_t pos) {
  uint64_t w = r->write.load(std::memory_order_relaxed);
  r->drop.store(std::min(pos, w), std::memory_order_release);
}

// Reader: adds up to frames frames times gain into out; returns how many were there.
inline uint64_t plat_video_ring_mix(plat_video_ring *r, float *out, uint64_t frames, float gain) {
  uint64_t rd = plat_video_ring_read_pos(r);
  uint64_t w = r->write.load(std::memory_order_acquire);
  uint64_t n = std::min(w - rd, frames);
  for (uint64_t i = 0; i < n; i++) {
    uint64_t at = (rd + i) % r->capacity;
    out[i * 2] += r->buf[at * 2] * gain;
    out[i * 2 + 1] += r->buf[at * 2 + 1] * gain;
  }
  r->read.store(rd + n, std::memory_order_release);
  return n;
}
