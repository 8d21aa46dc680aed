// The output scope the media window shows for a network audio stream: a rolling min/max WAVE trace
// of the last seconds of output with automatic gain, or the 200-band FFT spectrum. The audio thread
// pushes blocks into a lock-free ring; the UI thread draws.
#pragma once
#include <atomic>
#include <cstdint>

struct wick_painter;
struct wick_rect;
struct scope_analyser;

enum { SCOPE_RING = 1 << 18, SCOPE_MASK = SCOPE_RING - 1, SCOPE_WAVE = 0, SCOPE_FFT = 1 };

struct vantrel_scope {
  std::atomic<float> ring[SCOPE_RING];  // mono samples; cells are relaxed atomics
  std::atomic<int32_t> write_pos;       // next index written, published after the cells
  std::atomic<int64_t> count;           // samples pushed since the last reset, not capped
  std::atomic<float> rate;
  int32_t mode;                         // SCOPE_WAVE or SCOPE_FFT
  float window_s;                       // seconds the WAVE view spans, used clamped to 0.25..5
  float gain;                           // WAVE display gain
  scope_analyser *analyser;             // the FFT view's block, made at the first FFT draw
};

void scope_init(vantrel_scope *s);
void scope_free(vantrel_scope *s);
// Empties both views for a new stream. Safe while a block is still being pushed: such a block only
// shows up as the first one of the new stream.
void scope_reset(vantrel_scope *s);
// Audio thread: n frames of left and right (right may be null), no lock, no allocation.
void scope_push(vantrel_scope *s, const float *left, const float *right, int32_t n, double rate);
int32_t scope_toggle_mode(vantrel_scope *s);
void scope_draw(wick_painter *p, vantrel_scope *s, const wick_rect *r, double now, bool reduce_motion);
// The samples in one column of the WAVE view (column 0 the oldest), from a write position and
// count read once for the frame. False for a column with no samples.
bool scope_column_range(const vantrel_scope *s, int32_t columns, int32_t column, int32_t write_pos, int64_t count,
                        float *out_min, float *out_max);
// The FFT view's smoothed band levels, null before the first analysis (for tests and meters).
const float *scope_bands(const vantrel_scope *s);
