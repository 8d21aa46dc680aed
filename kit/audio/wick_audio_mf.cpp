/*
 * Decodes an audio file through the platform media reader and feeds its samples to a sink.
 * wick_audio_read_mf starts the media layer for the thread, opens the file, selects a stream, asks
 * for float and then PCM, and checks the format before the sink begins. Its loop hands buffers to
 * the sink until end of stream, an error or a cancel. Once the reader is open, each exit goes
 * through one closure that closes it and, on a nonzero code, frees a clip that was begun.
 */
#include "kit/audio/wick_audio_mf.h"

#include <algorithm>

#include "kit/audio/wick_decode.h"
#include "platform/plat_media.h"

namespace {
constexpr int32_t kMaxStreams = 64;
thread_local int32_t t_started = 0;  // 0 not tried, 1 started, -1 failed
}  // namespace

bool wick_audio_mf_thread_start(void) {
  if (t_started != 0) return t_started == 1;
  // Failure is recorded before the attempt, so the early return below leaves it in place.
  t_started = -1;
  if (!plat_media_startup()) return false;
  t_started = 1;
  return true;
}

int32_t wick_audio_mf_pick_stream(plat_media *reader, int32_t *indexes, int32_t max) {
  plat_media_stream s[kMaxStreams];
  int32_t n = plat_media_audio_streams(reader, s, kMaxStreams);
  bool defaults = true;
  // One identifier off the pattern is enough for sorting: indexes 0, 1, 2 with ids 1, 2, 3 come
  // out as 2, 1, 0, but with ids 5, 2, 3 as 1, 2, 0.
  for (int32_t i = 0; i < n; i++) defaults = defaults && s[i].id == (uint32_t)s[i].index + 1;
  if (defaults) std::reverse(s, s + n);
  else std::stable_sort(s, s + n, [](const plat_media_stream &a, const plat_media_stream &b) { return a.id < b.id; });
  int32_t out = n < max ? n : max;
  for (int32_t i = 0; i < out; i++) indexes[i] = s[i].index;
  return out;
}

int32_t wick_audio_mf_request(plat_media *reader, int32_t, int32_t subtype) {
  return plat_media_request(reader, (plat_media_subtype)subtype) ? 0 : -1;
}

int32_t wick_audio_mf_format(plat_media *reader, int32_t, wick_mf_stream_format *out) {
  plat_media_format f;
  if (!plat_media_get_format(reader, &f)) return -1;
  // A missing block size is derived from whole bytes per sample: 2 channels of 24 bits give 2 * 3
  // = 6. Without channels or bits it stays 0 and usable() rejects it.
  if (f.block == 0 && f.channels && f.bits) f.block = f.channels * ((f.bits + 7) / 8);
  *out = {f.subtype, f.channels, f.rate, f.bits, f.block};
  return 0;
}

// The block must split evenly, because the quotient becomes the sample width given to the sink: 6
// bytes over 2 channels is 3, accepted as PCM but not as float.
static bool usable(const wick_mf_stream_format &f) {
  if (f.channels == 0 || f.rate == 0 || f.block == 0 || f.block % f.channels) return false;
  uint32_t bytes = f.block / f.channels;
  return f.subtype == PLAT_MEDIA_FLOAT ? (bytes == 4 || bytes == 8) : (bytes >= 1 && bytes <= 4);
}

int wick_audio_read_mf(const char *path, wick_decode_sink *sink, const int32_t *cancel, char *msg,
                       size_t msg_len) {
  wick_audio_message(msg, msg_len, "");
  if (!path || !sink) return WICK_AUDIO_FAILED;
  const char *cant = "COULDN'T READ THAT FILE";
  if (!wick_audio_mf_thread_start()) {
    wick_audio_message(msg, msg_len, cant);
    return WICK_AUDIO_NOT_HANDLED;
  }
  plat_media *r = plat_media_open(path, PLAT_MEDIA_LOCAL, cancel);
  if (!r && wick_audio_cancelled(cancel)) return WICK_AUDIO_CANCELLED;  // the open was interrupted
  if (!r) {
    wick_audio_message(msg, msg_len, cant);
    return WICK_AUDIO_NOT_HANDLED;
  }
  bool begun = false;
  auto finish = [&](int code, const char *text) {
    if (text) wick_audio_message(msg, msg_len, text);
    if (code != 0 && begun && sink->clip) wick_clip_free(sink->clip);
    plat_media_close(r);
    return code;
  };
  int32_t pick = -1;
  if (wick_audio_mf_pick_stream(r, &pick, 1) < 1) pick = plat_media_best_audio_stream(r);
  if (pick < 0 || !plat_media_select(r, pick)) return finish(WICK_AUDIO_NOT_HANDLED, cant);
  wick_mf_stream_format fmt = {};
  if (wick_audio_mf_request(r, pick, PLAT_MEDIA_FLOAT) != 0 && wick_audio_mf_request(r, pick, PLAT_MEDIA_PCM) != 0)
    return finish(WICK_AUDIO_NOT_HANDLED, cant);
  if (wick_audio_mf_format(r, pick, &fmt) != 0 || !usable(fmt)) return finish(WICK_AUDIO_NOT_HANDLED, cant);

  int64_t duration = plat_media_duration(r);
  int64_t frames = duration > 0 ? (int64_t)((double)duration * 1e-7 * fmt.rate) : -1;
  // Set before the call, so a clip half set up by a failed begin is freed too.
  begun = true;
  // With a clip, false means its allocation failed; without one, the begin callback declined.
  if (!wick_audio_sink_begin(sink, (int32_t)fmt.channels, fmt.rate, frames))
    return sink->clip ? finish(WICK_AUDIO_FAILED, "OUT OF MEMORY") : finish(WICK_AUDIO_CANCELLED, nullptr);

  int64_t delivered = 0;
  for (;;) {
    if (wick_audio_cancelled(cancel)) return finish(WICK_AUDIO_CANCELLED, nullptr);
    const uint8_t *data = nullptr;
    int64_t bytes = 0;
    uint32_t flags = 0;
    bool ok = plat_media_read(r, &data, &bytes, &flags);
    // NOTE: a read error after frames were delivered keeps them, as the WAV reader keeps a file cut
    // short; one damaged packet near the end must not make the whole file unplayable.
    if (!ok || (flags & PLAT_MEDIA_ERROR)) {
      // A cancel can surface as a failed read, and must not pass for a file cut short.
      if (wick_audio_cancelled(cancel)) return finish(WICK_AUDIO_CANCELLED, nullptr);
      return delivered > 0 ? finish(WICK_AUDIO_OK, nullptr) : finish(WICK_AUDIO_NOT_HANDLED, cant);
    }
    if (flags & PLAT_MEDIA_FORMAT_CHANGED) {
      wick_mf_stream_format now = {};
      if (wick_audio_mf_format(r, pick, &now) != 0 || now.channels != fmt.channels || now.rate != fmt.rate ||
          now.block != fmt.block)
        return finish(WICK_AUDIO_NOT_HANDLED, cant);
    }
    if (data && bytes > 0) {
      // Division drops a trailing partial frame.
      int64_t n = bytes / fmt.block;
      int w = wick_audio_sink_write(sink, data, n, (int32_t)fmt.channels, (int32_t)(fmt.block / fmt.channels),
                                    fmt.subtype == PLAT_MEDIA_FLOAT);
      if (w < 0) return finish(WICK_AUDIO_FAILED, "OUT OF MEMORY");
      if (w == 0) return finish(WICK_AUDIO_CANCELLED, nullptr);
      delivered += n;
    }
    // Tested after the write, so samples arriving together with the end flag are kept.
    if (flags & PLAT_MEDIA_EOS) return delivered > 0 ? finish(WICK_AUDIO_OK, nullptr) : finish(WICK_AUDIO_NOT_HANDLED, cant);
  }
}
