/*
 * Decodes an audio file either into one clip in memory or block by block into callbacks, as the
 * sink asks. The file extension picks the path: a chain file is loaded, mixed whole and then
 * delivered, a .wav goes to its own reader first, and the rest goes to the general reader.
 * Decoding to a clip is the same route with a sink that points at the clip. Results are codes with
 * zero for success, and the message buffer is emptied at the start of each decode.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "kit/audio/wick_chain.h"
#include "kit/audio/wick_decode.h"

// Returns a pointer into path, dot included, or null. A separator forgets earlier dots, so "a.b/c"
// has no extension, while "x.tar.wav" gives ".wav".
const char *wick_audio_extension(const char *path) {
  if (!path) return nullptr;
  const char *dot = nullptr;
  for (const char *p = path; *p; p++) {
    if (*p == '/' || *p == '\\') dot = nullptr;
    else if (*p == '.') dot = p;
  }
  return dot;
}

// Cuts text to fit and always terminates it: "ABCDE" in a buffer of 4 becomes "ABC". A null text
// empties the message.
void wick_audio_message(char *msg, size_t msg_len, const char *text) {
  if (!msg || msg_len == 0) return;
  size_t n = text ? strlen(text) : 0;
  if (n >= msg_len) n = msg_len - 1;
  if (n) memcpy(msg, text, n);
  msg[n] = 0;
}

// The flag may be set from another thread during a decode, hence the atomic load on a plain int. A
// null pointer means the decode cannot be cancelled.
bool wick_audio_cancelled(const int32_t *cancel) {
  return cancel && std::atomic_ref<const int32_t>(*cancel).load(std::memory_order_acquire) != 0;
}

bool wick_audio_is_supported(const char *path) {
  static const char *const kExtensions[] = {".wav", ".mp3", ".m4a", ".aac", ".flac",  ".wma",
                                            ".ogg", ".opus", ".aif", ".aiff", ".chain"};
  const char *ext = wick_audio_extension(path);
  if (!ext) return false;
  for (const char *e : kExtensions)
    if (strcasecmp(ext, e) == 0) return true;
  return false;
}

// A mixed chain handed to a sink: whole in accumulate mode, in blocks to the callbacks otherwise.
static int deliver_chain(wick_clip *mixed, wick_decode_sink *sink, const int32_t *cancel) {
  if (sink->clip) {
    *sink->clip = *mixed;
    sink->capacity = mixed->frames;
    // The samples now belong to the sink's clip; clearing the source leaves them a single owner,
    // so they are not freed twice.
    memset(mixed, 0, sizeof *mixed);
    return WICK_AUDIO_OK;
  }
  const wick_decode_callbacks *cb = sink->callbacks;
  if (cb && cb->begin && !cb->begin(cb->user, mixed->channels, mixed->rate, mixed->frames)) {
    wick_clip_free(mixed);
    return WICK_AUDIO_FAILED;
  }
  for (int64_t at = 0; at < mixed->frames; at += WICK_AUDIO_BLOCK) {
    // NOTE: a cancel here is a cancel like any other (-3), not a failure without words.
    if (wick_audio_cancelled(cancel)) {
      wick_clip_free(mixed);
      return WICK_AUDIO_CANCELLED;
    }
    if (!cb || !cb->data) continue;
    int64_t n = mixed->frames - at < WICK_AUDIO_BLOCK ? mixed->frames - at : WICK_AUDIO_BLOCK;
    // Returning false from data ends delivery early but still counts as success, whereas a refusal
    // from begin is a failure. The offset is multiplied by the channels because positions count
    // frames, not samples.
    if (!cb->data(cb->user, mixed->samples + at * mixed->channels, n)) break;
  }
  wick_clip_free(mixed);
  return WICK_AUDIO_OK;
}

int wick_audio_decode_to_sink(const char *path, wick_decode_sink *sink, const int32_t *cancel, char *msg,
                              size_t msg_len) {
  wick_audio_message(msg, msg_len, "");
  if (!path || !sink) return WICK_AUDIO_FAILED;
  if (!wick_audio_is_supported(path)) {
    wick_audio_message(msg, msg_len, "COULDN'T READ THAT FILE");
    return WICK_AUDIO_NOT_HANDLED;
  }
  if (wick_chain_is_chain_file(path)) {
    wick_chain chain;
    if (!wick_chain_load(&chain, path)) {
      wick_chain_free(&chain);
      wick_audio_message(msg, msg_len, "NOT A CHAIN");
      return WICK_AUDIO_NOT_HANDLED;
    }
    wick_clip mixed = {};
    int code = wick_chain_mix(&chain, &mixed, nullptr, cancel, msg, msg_len);
    wick_chain_free(&chain);
    if (code != 0) {
      wick_clip_free(&mixed);
      return code;
    }
    return deliver_chain(&mixed, sink, cancel);
  }
  if (strcasecmp(wick_audio_extension(path), ".wav") == 0) {
    char own[96];
    int code = wick_audio_read_wav(path, sink, cancel, own, sizeof own);
    // A .wav its own reader does not handle falls through to the general reader, and the text in
    // own is dropped so that it cannot stand beside the second reader's result.
    if (code != WICK_AUDIO_NOT_HANDLED) {
      if (code != 0) wick_audio_message(msg, msg_len, own);
      return code;
    }
  }
  return wick_audio_read_mf(path, sink, cancel, msg, msg_len);
}

int wick_audio_decode(const char *path, wick_clip *clip, const int32_t *cancel, char *msg, size_t msg_len) {
  wick_audio_message(msg, msg_len, "");
  if (!clip) return WICK_AUDIO_FAILED;
  // Zeroed first so that the free after a failure is valid even when nothing was decoded.
  memset(clip, 0, sizeof *clip);
  wick_decode_sink sink = {};
  sink.clip = clip;
  int code = wick_audio_decode_to_sink(path, &sink, cancel, msg, msg_len);
  free(sink.scratch);
  if (code != 0) wick_clip_free(clip);
  return code;
}
