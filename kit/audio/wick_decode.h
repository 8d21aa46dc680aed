// The decoder front end and its readers. Every function runs on the calling thread, polls an optional
// cancel flag (any non-zero value cancels, read atomically) between blocks of at most 4096 frames, and
// returns 0 success, -1 a failure to show, -2 not handled here, -3 cancelled. Messages are short
// upper-case texts copied (cut to fit) into the caller's buffer, which is emptied at entry.
// Depends on wick_clip, the chain mixer and the codec layer in platform/.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit/audio/wick_clip.h"

enum { WICK_AUDIO_OK = 0, WICK_AUDIO_FAILED = -1, WICK_AUDIO_NOT_HANDLED = -2, WICK_AUDIO_CANCELLED = -3 };

// The whole file into clip (zeroed first; left empty on any failure). A null clip is -1.
int wick_audio_decode(const char *path, wick_clip *clip, const int32_t *cancel, char *msg, size_t msg_len);
// Picks the reader by extension: .wav the kit's reader (the codec layer when it declines), .chain the
// chain mixer, the other supported extensions the codec layer.
int wick_audio_decode_to_sink(const char *path, wick_decode_sink *sink, const int32_t *cancel, char *msg,
                              size_t msg_len);
// .wav .mp3 .m4a .aac .flac .wma .ogg .opus .aif .aiff .chain, in any case.
bool wick_audio_is_supported(const char *path);

// The kit's WAV reader: PCM 8/16/24/32, float 32/64, extensible with those sub-formats.
int wick_audio_read_wav(const char *path, wick_decode_sink *sink, const int32_t *cancel, char *msg,
                        size_t msg_len);
// Everything else, through the codec layer (platform/plat_media.h).
int wick_audio_read_mf(const char *path, wick_decode_sink *sink, const int32_t *cancel, char *msg,
                       size_t msg_len);

// --- Shared by the readers --------------------------------------------------------------------------
// The text from the last '.' after the last '/' or '\', or null when there is none.
const char *wick_audio_extension(const char *path);
void wick_audio_message(char *msg, size_t msg_len, const char *text);  // copies, cut to fit
bool wick_audio_cancelled(const int32_t *cancel);                      // atomic load
