// Placeholder until the stream player lands.
#pragma once
#include <cstdint>
struct wick_stream;
void wick_stream_mix(wick_stream *s, float *left, float *right, int32_t frames, double device_rate);
