// Still frames of a kit window: once the frame fingerprint stops changing and nothing happens for
// 1.25 s, the window reads its pixels back, stops presenting (flushes only), lets the application
// draw only every 0.25 s, and checks by reading back now and then that the fingerprint really
// describes the picture. wick_win_frame_due and wick_win_invalidate are in wick_window.h.
#pragma once

#include <cstdint>

struct wick_window;

// One per window that enables still frames, created on first use, freed by wick_win_destroy.
struct wick_still {
  bool registered;    // the window's renderer is registered for fingerprints
  bool frame_asked;   // wick_win_frame_due ran this frame
  bool skipped;       // ... and told the application to skip drawing
  bool input_seen;    // an input event for this window since the last check
  bool digest_valid;  // last_digest may be compared with
  bool blind;         // pixels changed under one fingerprint: never still again
  uint64_t last_digest;
  bool verify_pending;  // a read-back check is scheduled
  uint64_t verify_hash;  // pixel hash taken when still mode began
  double verify_at;
  double verify_interval;
  double last_activity;
  double last_still_draw;
  int seen_invalidate, seen_global_invalidate;
  int seen_pointer_x, seen_pointer_y;
  bool seen_pointer_over;
  int seen_pixel_w, seen_pixel_h;
  int seen_occlusion;
  bool seen_shown;
  uint32_t jitter;         // LCG state for the first check's offset
  uint8_t *readback;       // one band of pixels, kept for reuse
  int64_t readback_cap;    // bytes
};

constexpr double WICK_STILL_QUIET = 1.25;  // seconds without change before going still
constexpr double WICK_STILL_PERIOD = 0.25;  // draw period while still

// Used by wick_win_present: 1 present, 0 flush only, -1 submit nothing (the application skipped).
int wick_still_decide(wick_window *w);
// Hash of the renderer's output read back in bands of at most 4 MiB; false when a render target
// is set, the size is not positive or a read fails.
bool wick_still_read_back(wick_window *w, uint64_t *out);
// Tests: seed the check jitter of windows whose state is created from now on (off: their address).
void wick_still_seed_override(bool on, uint32_t seed);
