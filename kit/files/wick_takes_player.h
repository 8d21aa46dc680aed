// The takes browser's player strip: its state block in the record and the calls the record makes
// into it. The strip's own code fills this block; the fields below are the ones the record reads.
#pragma once
#include <cstdint>

#include "kit/files/wick_nav.h"

struct wick_takes;
struct wick_clip;

struct wick_takes_player_state {
  uint8_t follow;             // the view keeps the playhead in sight
  int32_t mark_drag;          // 0 none, 1 the in mark is dragged, 2 the out mark
  wick_range_drag range_drag;  // the navigator's drag; mode is non-zero while dragging
};

// The strip's resources, freed first when the record is destroyed.
void wick_takes_player_free(wick_takes *t);
// Peak envelope of a clip in n values (the player waveform).
void wick_clip_envelope(const wick_clip *clip, float *values, int n);
