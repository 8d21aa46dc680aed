#include <cstring>
#include "kit/audio/wick_chain.h"
bool wick_chain_load(wick_chain *c, const char *) { memset(c, 0, sizeof *c); return false; }
void wick_chain_free(wick_chain *c) { memset(c, 0, sizeof *c); }
bool wick_chain_is_chain_file(const char *) { return false; }
int wick_chain_mix(const wick_chain *, wick_clip *, wick_chain_timing *, const int32_t *, char *, size_t) { return -2; }
#include "kit/audio/wick_stream.h"
void wick_stream_mix(wick_stream *, float *, float *, int32_t, double) {}
