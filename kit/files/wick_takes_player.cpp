// The player strip's entry points that the record calls.
#include "kit/files/wick_takes_player.h"

#include "kit/audio/wick_peaks.h"
#include "kit/files/wick_takes_internal.h"

void wick_takes_player_free(wick_takes *) {}

void wick_clip_envelope(const wick_clip *clip, float *values, int n) { wick_clip_peaks(clip, values, n); }
