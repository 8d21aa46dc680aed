// The kit's WAV reader: walks RIFF/WAVE chunks with 64-bit offsets and streams whole frames into a
// decode sink. What it declines (-2) goes on to the codec layer.
#include <cstdlib>
#include <cstring>

#include "kit/audio/wick_decode.h"
#include "platform/plat_rawfile.h"

namespace {

// Limits of the reader, each for a reason:
constexpr int kFmtRead = 64;         // bytes of a fmt chunk that are looked at
constexpr int kMaxChannels = 256;    // keeps the 4096-frame read buffer under 8 MiB for any header
constexpr int kFmtMinimum = 16;      // a shorter fmt chunk leaves channels, rate or bits unread

const unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }

struct wav_format {
  bool accepted;
  int tag, channels, bits, block_align;
  uint32_t rate;
};

// Fills f from a fmt body; false when the format is not one the reader takes.
bool parse_fmt(const unsigned char *b, uint32_t size, wav_format *f) {
  if (size < (uint32_t)kFmtMinimum) return false;
  f->tag = le16(b);
  f->channels = le16(b + 2);
  f->rate = le32(b + 4);
  f->block_align = le16(b + 12);
  f->bits = le16(b + 14);
  if (f->tag == 0xFFFE && size >= 40 && memcmp(b + 26, kGuidTail, sizeof kGuidTail) == 0) f->tag = le16(b + 24);
  return (f->tag == 1 || f->tag == 3) && f->channels != 0 && f->channels <= kMaxChannels && f->rate > 0 &&
         f->bits != 0;
}

bool is_chunk_id_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

// A data chunk of size 0 is usually a recorder that never patched it (the data runs to the end),
// but it can be a truly empty chunk followed by others. Those others are recognised by a well-formed
// chunk header that fits in the file, so they are never played as sound.
bool chunk_follows(plat_rawfile *f, int64_t remaining) {
  unsigned char h[8];
  int64_t at = plat_raw_tell(f);
  bool got = remaining >= 8 && plat_raw_read(f, h, 8) == 8;
  plat_raw_seek(f, at);
  if (!got) return false;
  for (int i = 0; i < 4; i++)
    if (!is_chunk_id_char(h[i])) return false;
  uint64_t size = le32(h + 4);
  return 8 + size + (size & 1) <= (uint64_t)remaining;
}

}  // namespace

int wick_audio_read_wav(const char *path, wick_decode_sink *sink, const int32_t *cancel, char *msg,
                        size_t msg_len) {
  wick_audio_message(msg, msg_len, "");
  if (!sink) return WICK_AUDIO_FAILED;
  plat_rawfile *f = nullptr;
  if (plat_raw_open_read(path, &f) != PLAT_RAW_OK) {
    wick_audio_message(msg, msg_len, "FILE NOT FOUND");
    return WICK_AUDIO_FAILED;
  }
  unsigned char *buf = nullptr;
  bool begun = false;
  auto finish = [&](int code, const char *text) {
    if (text) wick_audio_message(msg, msg_len, text);
    if (code != 0 && begun && sink->clip) wick_clip_free(sink->clip);
    free(buf);
    plat_raw_close(f);
    return code;
  };

  unsigned char head[12];
  if (plat_raw_read(f, head, 12) != 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0)
    return finish(WICK_AUDIO_NOT_HANDLED, "NOT A WAV");

  wav_format fmt = {};
  int64_t file_size = plat_raw_size(f);
  uint32_t data_size = 0;
  for (;;) {
    unsigned char ch[8];
    if (plat_raw_read(f, ch, 8) != 8) return finish(WICK_AUDIO_NOT_HANDLED, "NO DATA CHUNK");
    uint32_t size = le32(ch + 4);
    if (memcmp(ch, "fmt ", 4) == 0) {
      unsigned char body[kFmtRead] = {};
      int64_t want = size < (uint32_t)kFmtRead ? size : kFmtRead;
      if (plat_raw_read(f, body, want) != want) return finish(WICK_AUDIO_FAILED, "TRUNCATED");
      if (!plat_raw_skip(f, (int64_t)size - want + (size & 1))) return finish(WICK_AUDIO_FAILED, "TRUNCATED");
      wav_format next = {};
      if (!parse_fmt(body, size, &next)) return finish(WICK_AUDIO_NOT_HANDLED, "WAV CODEC NOT SUPPORTED");
      fmt = next;
      fmt.accepted = true;
    } else if (memcmp(ch, "data", 4) == 0) {
      data_size = size;
      break;
    } else if (!plat_raw_skip(f, (int64_t)size + (size & 1))) {
      return finish(WICK_AUDIO_NOT_HANDLED, "NO DATA CHUNK");
    }
  }

  int64_t remaining = file_size - plat_raw_tell(f);
  if (remaining < 0) remaining = 0;
  int64_t data_len = data_size;
  if (data_size == 0xFFFFFFFFu) {
    data_len = remaining;
  } else if (data_size == 0) {
    bool empty = chunk_follows(f, remaining);
    data_len = empty ? 0 : remaining;
  }
  // The header's claim never exceeds the bytes present: the sink preallocates from it.
  if (data_len > remaining) data_len = remaining;
  if (!fmt.accepted) return finish(WICK_AUDIO_NOT_HANDLED, "NO FMT CHUNK");

  int bytes = (fmt.bits + 7) / 8;
  int64_t block = (int64_t)fmt.channels * bytes;
  int64_t frames = data_len / block;
  if (frames <= 0) return finish(WICK_AUDIO_NOT_HANDLED, "EMPTY");
  bool is_float = fmt.tag == 3;
  if (is_float ? (bytes != 4 && bytes != 8) : (bytes < 1 || bytes > 4))
    return finish(WICK_AUDIO_NOT_HANDLED, "SAMPLE SIZE NOT SUPPORTED");
  // Samples in containers wider than their bytes (24 bits in 4) would be read at the wrong stride;
  // the codec layer reads those.
  if (fmt.block_align > block) return finish(WICK_AUDIO_NOT_HANDLED, "SAMPLE SIZE NOT SUPPORTED");

  begun = true;
  if (!wick_audio_sink_begin(sink, fmt.channels, (double)fmt.rate, frames))
    return sink->clip ? finish(WICK_AUDIO_FAILED, "OUT OF MEMORY") : finish(WICK_AUDIO_CANCELLED, nullptr);
  buf = (unsigned char *)malloc((size_t)(block * WICK_AUDIO_BLOCK));
  if (!buf) return finish(WICK_AUDIO_FAILED, "OUT OF MEMORY");

  int64_t done = 0;
  while (done < frames) {
    int64_t want = frames - done < WICK_AUDIO_BLOCK ? frames - done : WICK_AUDIO_BLOCK;
    int64_t got = plat_raw_read(f, buf, want * block);
    int64_t n = got > 0 ? got / block : 0;
    if (n == 0) break;
    if (wick_audio_cancelled(cancel)) return finish(WICK_AUDIO_CANCELLED, nullptr);
    int w = wick_audio_sink_write(sink, buf, n, fmt.channels, bytes, is_float);
    if (w < 0) return finish(WICK_AUDIO_FAILED, "OUT OF MEMORY");
    if (w == 0) return finish(WICK_AUDIO_CANCELLED, nullptr);
    done += n;
    if (n < want) break;
  }
  if (done == 0) return finish(WICK_AUDIO_FAILED, "TRUNCATED");
  return finish(WICK_AUDIO_OK, nullptr);
}
