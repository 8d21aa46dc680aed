/*
 * Defines wick_stream_mix as a no-op that leaves both buffers untouched.
 */
#include "kit/audio/wick_stream.h"
void wick_stream_mix(wick_stream *, float *, float *, int32_t, double) {}
