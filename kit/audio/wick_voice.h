// The playback voice: one decoded clip played through the audio callback. The UI thread loads,
// starts, pauses, seeks and sets a loop region; the audio thread renders. They never take a lock:
// every shared field is one atomic word, and clips move between three slots (current, pending,
// retired) so the audio thread never frees memory and never sees a clip being freed.
// Depends on wick_clip.
#pragma once
#include <atomic>
#include <cstdint>

#include "kit/audio/wick_clip.h"

// Fields 1-17 are read directly by the players and strips, in this order and width.
struct wick_voice {
  std::atomic<wick_clip *> current;   // being rendered
  std::atomic<wick_clip *> pending;   // loaded by the UI, not yet taken by the audio thread
  std::atomic<wick_clip *> retired;   // swapped out by the audio thread, for the UI to free
  std::atomic<int32_t> playing;
  std::atomic<int32_t> repeat;
  std::atomic<int32_t> seek_request;
  std::atomic<int32_t> load_count;
  std::atomic<double> seek_target;    // frames; stored before the request is raised
  double position;                    // frames; audio thread only
  std::atomic<int64_t> published;     // the playhead as the UI sees it
  std::atomic<int32_t> ended;
  std::atomic<float> gain;
  std::atomic<int32_t> region_set;
  std::atomic<int32_t> in_region;     // the last seek landed inside the region
  std::atomic<int64_t> region_start;  // frames
  std::atomic<int64_t> region_end;    // frames, exclusive
  std::atomic<float> wrap_ms;         // crossfade at a repeat wrap
  // The detach handshake: renders in progress, and a detach that waits for them.
  std::atomic<int32_t> rendering;
  std::atomic<int32_t> detaching;
};

// Clip records handed to a voice live on the heap; these make and free one (samples included).
wick_clip *wick_voice_clip_new(void);
void wick_voice_clip_destroy(wick_clip *clip);

// UI thread.
void wick_voice_init(wick_voice *v);
void wick_voice_load(wick_voice *v, wick_clip *clip, bool autoplay);  // the voice owns clip from here
bool wick_voice_has_clip(const wick_voice *v);
bool wick_voice_pause(wick_voice *v);  // the previous playing flag
void wick_voice_play(wick_voice *v);   // after an end: from the region start or 0
bool wick_voice_is_playing(const wick_voice *v);
bool wick_voice_region_active(const wick_voice *v);
wick_clip *wick_voice_take_retired(wick_voice *v);   // the caller frees it
int64_t wick_voice_seek(wick_voice *v, double fraction);  // the previous published position
void wick_voice_set_gain(wick_voice *v, float gain);
bool wick_voice_set_repeat(wick_voice *v, bool on);
bool wick_voice_set_region(wick_voice *v, double start, double end, bool on);  // the previous region-set flag
void wick_voice_stop(wick_voice *v);
// Empties the voice; returns once no render can still read the clips handed back.
void wick_voice_detach(wick_voice *v, wick_clip **current, wick_clip **retired);
double wick_voice_duration(const wick_voice *v);
float wick_voice_progress(const wick_voice *v);

// Audio thread: adds the voice's output into both buffers. No lock, no allocation.
void wick_voice_render(wick_voice *v, float *left, float *right, int32_t frames, double device_rate);
