// What the player strip measures of the playing clip: the normalised peak envelope drawn as its
// waveform, the eased level and onset pulse at the playhead, and six live band levels from the
// spectrum of the last 2048 frames before the playhead. The clip is read on the UI thread, which
// is safe because only the UI thread frees clips (a voice hands replaced clips back, never frees
// them). No allocation.
#pragma once
#include <cstdint>

struct wick_clip;
struct wick_spectrum;

constexpr int wick_player_bands = 6;
constexpr int wick_player_band_frames = 2048;

// Zeroes the count values, then stores the largest |sample| of each of count equal runs of frames,
// divided by the largest of them. All zero without samples.
void wick_clip_envelope(const wick_clip *clip, float *values, int count);

// One frame's step of the level (eased towards the envelope at the playhead) and the pulse (jumps
// when the envelope rises above the six values before it, then falls by 3 a second).
void wick_player_level_step(const float *envelope, int count, float playhead, float dt, float *level, float *pulse);

// The six band means (20-90, 90-280, 280-900, 900-2800, 2800-8000, 8000-20000 Hz) of the 2048
// frames (mixed to mono) ending at position. False, leaving out as it is, when the clip is too
// short or has no samples, channels or rate.
bool wick_player_band_levels(wick_spectrum *s, const wick_clip *clip, int64_t position, float out[wick_player_bands]);
