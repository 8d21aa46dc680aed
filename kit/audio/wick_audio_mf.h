// The codec-layer reader of the decoder front end: every supported file that is not a plain WAV or a
// chain, through the source reader in platform/plat_media.h. Depends on wick_decode.
#pragma once
#include <cstdint>

struct plat_media;

struct wick_mf_stream_format {
  int32_t subtype;  // plat_media_subtype: float or PCM
  uint32_t channels, rate, bits, block;
};

// Once per thread: 1 started, -1 failed (never retried on that thread).
bool wick_audio_mf_thread_start(void);
// The audio streams in order of preference (at most max): sorted by identifier, except that when every
// identifier is the default (index + 1) the highest index comes first.
int32_t wick_audio_mf_pick_stream(plat_media *reader, int32_t *indexes, int32_t max);
int32_t wick_audio_mf_request(plat_media *reader, int32_t stream, int32_t subtype);  // 0 or -1
int32_t wick_audio_mf_format(plat_media *reader, int32_t stream, wick_mf_stream_format *out);
