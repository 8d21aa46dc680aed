/*
 * Cuts a WAV in two and writes whole WAVs, working on raw file bytes. Each output goes through
 * write_parts, which adds the data chunk header and sets the sizes. The split loads the source,
 * walks its chunks to the sample data, moves the cut to a nearby zero crossing and fades both
 * sides in memory. It then writes the second part under a free name and the first part beside the
 * source, and replaces the source last, so an earlier failure leaves the source as it was.
 */
#include "kit/audio/wick_wav_write.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/plat_file.h"
#include "platform/plat_rawfile.h"

namespace {

constexpr uint64_t kMaxRiff = 0xFFFFFFF0u;     // RIFF sizes are 32-bit; leave room for the size fields
constexpr int64_t kMaxSplitFile = 2147483647;  // the split holds the whole file in memory
// The stem limit covers the directories too, because the split name code measures everything
// before the extension.
constexpr size_t kMaxStem = 599, kMaxExt = 15;

uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }
void put32(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

// Writes header + data chunk (+ pad) + trailer; exclusive refuses an existing name. A failed write
// removes what was written.
bool write_parts(const char *path, const unsigned char *header, size_t header_len, const unsigned char *data,
                 size_t data_len, const unsigned char *trailer, size_t trailer_len, bool exclusive) {
  // The header must hold at least the 12 bytes of RIFF, size and WAVE, since the size at offset 4
  // is patched below.
  if (!path || !header || header_len < 12 || (!data && data_len)) return false;
  // RIFF does not count its own first 8 bytes, and the data chunk header adds 8, so the two
  // cancel. A 50-byte header with 400 data bytes makes a 458-byte file with a RIFF size of 450.
  uint64_t riff = (uint64_t)header_len + data_len + (data_len & 1) + trailer_len;
  if (riff > kMaxRiff) return false;
  unsigned char *head = (unsigned char *)malloc(header_len + 8);
  if (!head) return false;
  memcpy(head, header, header_len);
  put32(head + 4, (uint32_t)riff);
  memcpy(head + header_len, "data", 4);
  put32(head + header_len + 4, (uint32_t)data_len);
  plat_rawfile *f = plat_raw_create(path, exclusive);
  bool ok = f != nullptr;
  const unsigned char pad = 0;
  ok = ok && plat_raw_write(f, head, (int64_t)header_len + 8) && plat_raw_write(f, data, (int64_t)data_len);
  // Chunks start on even offsets, so odd data gets a zero byte that data_len does not count.
  ok = ok && (!(data_len & 1) || plat_raw_write(f, &pad, 1));
  ok = ok && (!trailer_len || plat_raw_write(f, trailer, (int64_t)trailer_len));
  ok = ok && plat_raw_sync(f);
  // The close stands left of && so that it runs after a failed write too, and its own failure also
  // fails the call.
  ok = plat_raw_close(f) && ok;
  free(head);
  // When the create was refused, f is null and the file at that path is somebody else's, so it
  // must stay.
  if (!ok && f) unlink(path);
  return ok;
}

// A part's own frame count in its fact chunk, and a second part's broadcast time reference moved on
// by the frames before it, so the copied header still describes the part.
void patch_header(unsigned char *h, size_t len, int64_t frames, int64_t offset_frames) {
  // Chunks begin after the 12-byte RIFF header. The caller passes the bytes before the data chunk,
  // so the walk ends there.
  for (size_t off = 12; off + 8 <= len;) {
    uint32_t size = le32(h + off + 4);
    if (memcmp(h + off, "fact", 4) == 0 && size >= 4 && off + 12 <= len) put32(h + off + 8, (uint32_t)frames);
    // The time reference is 8 bytes at offset 338, so both the claimed size and the bytes present
    // must reach 346.
    if (memcmp(h + off, "bext", 4) == 0 && size >= 346 && off + 8 + 346 <= len && offset_frames) {
      unsigned char *t = h + off + 8 + 338;
      // The two halves are joined before adding so that a carry reaches the high word: a low word
      // of 0xFFFFFFFF plus 1 becomes 0 with the high word one up.
      uint64_t ref = (uint64_t)le32(t) | ((uint64_t)le32(t + 4) << 32);
      ref += (uint64_t)offset_frames;
      put32(t, (uint32_t)ref);
      put32(t + 4, (uint32_t)(ref >> 32));
    }
    off += 8 + (uint64_t)size + (size & 1);
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// PCM is divided by half its range, so 16-bit 16384 gives 0.5 and -32768 gives -1. Unlisted PCM
// widths are read as 32-bit and float widths other than 32 as 64-bit, so callers must check the
// format first.
double wick_audio_sample_get(const unsigned char *p, int bits, bool is_float) {
  if (is_float) {
    if (bits == 32) {
      float f;
      // Samples may lie at any byte offset, so they are copied rather than read through a cast
      // pointer.
      memcpy(&f, p, 4);
      return f;
    }
    double d;
    memcpy(&d, p, 8);
    return d;
  }
  switch (bits) {
    // 8-bit WAV samples are unsigned, with 128 as silence.
    case 8: return ((int)p[0] - 128) / 128.0;
    case 16: return (int16_t)le16(p) / 32768.0;
    case 24: {
      int32_t s = p[0] | (p[1] << 8) | (p[2] << 16);
      // Extends the sign from bit 23: 0xFFFFFF is 16777215, less 16777216 gives -1.
      if (s & 0x800000) s -= 0x1000000;
      return s / 8388608.0;
    }
    default: return (int32_t)le32(p) / 2147483648.0;
  }
}

void wick_audio_sample_set(unsigned char *p, int bits, bool is_float, double v) {
  // Float samples are stored as given, with no clamp, so values beyond 1 survive.
  if (is_float) {
    if (bits == 32) {
      float f = (float)v;
      memcpy(p, &f, 4);
    } else {
      memcpy(p, &v, 8);
    }
    return;
  }
  // Converting NaN to an integer is undefined, so it becomes silence first.
  if (std::isnan(v)) v = 0.0;
  v = v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v;
  // The second clamp is needed because the positive side has one step less: 1.0 at 16 bits scales
  // to 32768 and is held at 32767, while -1.0 fits as -32768.
  auto scaled = [&](double scale, double lo, double hi) {
    double r = std::round(v * scale);
    return r < lo ? lo : r > hi ? hi : r;
  };
  switch (bits) {
    case 8: p[0] = (unsigned char)((int)scaled(128, -128, 127) + 128); break;
    case 16: {
      int s = (int)scaled(32768, -32768, 32767);
      p[0] = (unsigned char)s;
      p[1] = (unsigned char)(s >> 8);
      break;
    }
    case 24: {
      int32_t s = (int32_t)scaled(8388608, -8388608, 8388607);
      p[0] = (unsigned char)s;
      p[1] = (unsigned char)(s >> 8);
      p[2] = (unsigned char)(s >> 16);
      break;
    }
    default: put32(p, (uint32_t)(int32_t)scaled(2147483648.0, -2147483648.0, 2147483647.0));
  }
}

// Returns the plain sum over the channels, not a mean, as the split needs just its sign or zero.
double wick_audio_frame_sum(const unsigned char *data, int64_t frame, int block, int channels, int bits,
                            bool is_float) {
  const unsigned char *p = data + frame * block;
  double sum = 0;
  for (int c = 0; c < channels; c++) sum += wick_audio_sample_get(p + c * (bits / 8), bits, is_float);
  return sum;
}

bool wick_audio_split_name(const char *path, double split_s, char *out, size_t out_len) {
  if (!out || out_len == 0) return false;
  // Emptied first, so every later false return leaves an empty string.
  out[0] = 0;
  if (!path) return false;
  // The extension starts at the last '.' after the last separator of either kind.
  size_t len = strlen(path), ext_at = len;
  // A separator forgets earlier dots, so a dot in a directory name is not taken for the extension:
  // "a.b/take" has none.
  for (size_t i = 0; i < len; i++) {
    if (path[i] == '/' || path[i] == '\\') ext_at = len;
    else if (path[i] == '.') ext_at = i;
  }
  // A cut stem or extension would name another file in another place: refuse instead.
  if (ext_at > kMaxStem || len - ext_at > kMaxExt) return false;
  std::string stem(path, ext_at), ext(path + ext_at);
  std::string fresh;
  size_t n = stem.size();
  bool stamp = n >= 6;
  for (size_t i = n >= 6 ? n - 6 : 0; stamp && i < n; i++) stamp = is_digit(stem[i]);
  // A seventh digit in front means a longer number, not a time stamp.
  if (stamp && n > 6 && is_digit(stem[n - 7])) stamp = false;
  int hh = 0, mm = 0, ss = 0;
  if (stamp) {
    hh = (stem[n - 6] - '0') * 10 + stem[n - 5] - '0';
    mm = (stem[n - 4] - '0') * 10 + stem[n - 3] - '0';
    ss = (stem[n - 2] - '0') * 10 + stem[n - 1] - '0';
    // Six digits that are no time of day, such as 250000, fall back to the "-2" suffix.
    stamp = hh < 24 && mm < 60 && ss < 60;
  }
  if (stamp) {
    // Fractions of a second are dropped, and a negative, huge or NaN time adds nothing.
    long add = split_s >= 0 && split_s < 1e9 ? (long)split_s : 0;
    // Wraps at midnight: 235950 plus 15 seconds is 86405, which becomes 5 and gives 000005.
    long t = (((long)hh * 60 + mm) * 60 + ss + add) % 86400;
    char digits[24];
    snprintf(digits, sizeof digits, "%02ld%02ld%02ld", t / 3600, t / 60 % 60, t % 60);
    fresh = stem.substr(0, n - 6) + digits;
  } else {
    fresh = stem + "-2";
  }
  std::string candidate = fresh + ext;
  for (int k = 1; k <= 99; k++) {
    if (k > 1) candidate = fresh + "-" + std::to_string(k) + ext;
    // This is a look, not a claim on the name. The exclusive create in write_parts refuses a file
    // that appears in between.
    if (plat_file_exists(candidate)) continue;
    if (candidate.size() + 1 > out_len) return false;
    memcpy(out, candidate.c_str(), candidate.size() + 1);
    return true;
  }
  return false;
}

// Writes to path directly and adds no trailing chunks. If a write fails, write_parts removes the
// file, so the former content is gone.
bool wick_audio_rewrite_wav(const char *path, const unsigned char *header, size_t header_len,
                            const unsigned char *data, size_t data_len) {
  return write_parts(path, header, header_len, data, data_len, nullptr, 0, false);
}

bool wick_audio_write_wav_float(const char *path, const float *samples, int channels, int64_t frames,
                                double rate) {
  // Written as !(rate > 0) so that NaN is refused too.
  if (!path || !*path || !samples || channels < 1 || frames < 1 || !(rate > 0) || rate > 4294967295.0) return false;
  uint64_t data = (uint64_t)channels * (uint64_t)frames * 4;
  if (frames > (int64_t)kMaxRiff || data + 50 > kMaxRiff) return false;  // RIFF size = data + 50 must fit
  uint32_t r = (uint32_t)(rate + 0.5);
  unsigned char h[58] = {};
  memcpy(h, "RIFF", 4);
  put32(h + 4, (uint32_t)(data + 50));
  memcpy(h + 8, "WAVEfmt ", 8);
  // 18 is the 16 basic format bytes plus a two-byte extension length, which stays zero.
  put32(h + 16, 18);
  h[20] = 3;
  h[22] = (unsigned char)channels;
  h[23] = (unsigned char)(channels >> 8);
  put32(h + 24, r);
  put32(h + 28, (uint32_t)channels * r * 4);
  h[32] = (unsigned char)(channels * 4);
  h[33] = (unsigned char)((channels * 4) >> 8);
  h[34] = 32;
  memcpy(h + 38, "fact", 4);
  put32(h + 42, 4);
  put32(h + 46, (uint32_t)frames);
  // The header's data chunk is written by write_parts from the first 50 bytes.
  std::string tmp = std::string(path) + ".tmp-" + std::to_string(getpid());
  // The samples go out as they lie in memory, which matches WAV on a little-endian machine.
  // write_parts syncs the temporary file before the move, so the old file stays whole until then.
  if (!write_parts(tmp.c_str(), h, 50, (const unsigned char *)samples, (size_t)data, nullptr, 0, true)) return false;
  if (!plat_raw_move_replace(tmp.c_str(), path)) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

int wick_audio_split_wav(const char *path, double time_s, char *out_path, size_t out_len, double *split_s) {
  if (!path || !*path || !out_path || out_len < 8 || !std::isfinite(time_s)) return -1;
  out_path[0] = 0;
  std::string file;
  bool cut = false;
  // Taken before the read, so a change made during the read also shows in the later comparison.
  plat_file_id before = plat_file_identity(path);
  if (plat_file_read_regular(path, &file, (size_t)kMaxSplitFile, &cut) != PLAT_READ_OK || cut) return -1;
  // 44 bytes is 12 for RIFF, 24 for a basic format chunk and 8 for the data header.
  if (file.size() < 44) return -1;
  unsigned char *b = (unsigned char *)file.data();
  uint64_t size = file.size();
  if (memcmp(b, "RIFF", 4) != 0 || memcmp(b + 8, "WAVE", 4) != 0) return -2;

  int tag = 0, channels = 0, block = 0, bits = 0;
  uint32_t rate = 0;
  uint64_t off = 12;  // 64-bit: a chunk size near 4 GiB moves past the end instead of wrapping
  // Ends with off at the data chunk header. A format chunk placed after the data is not seen, and
  // the zero channel count then gives -2.
  for (;;) {
    if (off + 8 > size) return -2;
    uint32_t cs = le32(b + off + 4);
    if (memcmp(b + off, "data", 4) == 0) break;
    if (memcmp(b + off, "fmt ", 4) == 0 && cs >= 16 && off + 8 + 16 <= size) {
      const unsigned char *f = b + off + 8;
      tag = le16(f);
      channels = le16(f + 2);
      rate = le32(f + 4);
      block = le16(f + 12);
      bits = le16(f + 14);
      // The extensible format keeps the real tag in the first two bytes of its sub-format, at
      // offset 24.
      if (tag == 0xFFFE && cs >= 40 && off + 8 + 26 <= size) tag = le16(f + 24);
    }
    off += 8 + (uint64_t)cs + (cs & 1);
  }
  uint64_t data_at = off + 8;
  uint64_t claimed = le32(b + off + 4), len = claimed;
  // A size of zero, all ones or past the end cannot be relied on, so the samples are taken to run
  // to the end of the file.
  bool honest = !(claimed == 0 || claimed == 0xFFFFFFFFu || data_at + claimed > size);
  if (!honest) len = size - data_at;
  bool is_float = tag == 3;
  // Together with the next check this makes block nonzero before the division. Padded samples are
  // refused: 24-bit stereo needs a block of 6, not 8.
  if ((tag != 1 && tag != 3) || channels == 0 || rate == 0 || block != channels * (bits / 8)) return -2;
  if (is_float ? (bits != 32 && bits != 64) : (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return -2;
  int64_t frames = (int64_t)(len / (uint64_t)block);
  unsigned char *data = b + data_at;

  double target = std::round((double)rate * time_s);
  int64_t margin = rate / 100;
  // Compared as doubles before the cast, so a huge time cannot overflow. At 44100 Hz the margin is
  // 441 frames, and a file shorter than two margins has no valid time.
  if (!(target >= (double)margin && target <= (double)(frames - margin))) return -3;
  int64_t p = (int64_t)target;

  auto sum = [&](int64_t k) { return wick_audio_frame_sum(data, k, block, channels, bits, is_float); };
  // Searches 5 ms each way, 220 frames at 44100 Hz. Without a crossing the cut stays at the
  // requested frame.
  int64_t e = p, reach = rate / 200;
  for (int64_t j = 0; j <= reach; j++) {
    bool found = false;
    for (int64_t cand : {p + j, p - j}) {
      if (cand < 1 || cand >= frames) continue;
      double a = sum(cand - 1), c = sum(cand);
      // The cut falls between these two frames: cand - 1 ends the first part and cand begins the
      // second.
      if (a == 0 || c == 0 || (a < 0) != (c < 0)) {
        e = cand;
        found = true;
        break;
      }
    }
    if (found) break;
  }

  int64_t fade = std::max<int64_t>(rate / 1000, 8);
  // Short parts shorten the fade, so it stays inside both of them.
  fade = std::min(fade, std::min(e, frames - e));
  int bytes = bits / 8;
  for (int64_t k = 0; k < fade; k++) {
    // A raised cosine falling to 0 on the last frame before the cut. With a fade of 8, k = 3 gives
    // 0.5 and k = 7 gives 0, while the second part starts at about 0.04 and rises to 1.
    double g = 0.5 * cos((double)(k + 1) * 3.14159265358979 / (double)fade) + 0.5;
    for (int c = 0; c < channels; c++) {
      unsigned char *out = data + (e - fade + k) * block + c * bytes;
      wick_audio_sample_set(out, bits, is_float, wick_audio_sample_get(out, bits, is_float) * g);
      unsigned char *in = data + (e + k) * block + c * bytes;
      wick_audio_sample_set(in, bits, is_float, wick_audio_sample_get(in, bits, is_float) * (1 - g));
    }
  }

  // The name and the reported time use the cut found, not the time asked for.
  double when = (double)e / rate;
  if (!wick_audio_split_name(path, when, out_path, out_len)) return -1;
  // Chunks after the data (LIST, cue, id3) travel with both parts when the data chunk ends in the file.
  uint64_t tail_at = data_at + len + (len & 1);
  const unsigned char *trailer = honest && tail_at < size ? b + tail_at : nullptr;
  size_t trailer_len = trailer ? (size_t)(size - tail_at) : 0;
  std::string header(file, 0, (size_t)off);
  unsigned char *h = (unsigned char *)header.data();

  patch_header(h, header.size(), frames - e, e);
  // The second part goes first and must not exist yet. The source is still untouched if this
  // fails.
  if (!write_parts(out_path, h, header.size(), data + e * block, (size_t)((frames - e) * block), trailer,
                   trailer_len, true))
    return -1;
  // Starts again from the original bytes, since the first patch has already moved the time
  // reference.
  memcpy(h, file.data(), header.size());
  patch_header(h, header.size(), e, 0);
  std::string first = std::string(path) + ".split";
  bool ok = write_parts(first.c_str(), h, header.size(), data, (size_t)(e * block), trailer, trailer_len, false);
  // A recorder still writing the source would lose its tail in the move: check it is unchanged.
  ok = ok && plat_file_identity(path) == before;
  // Last step, once both parts are written and synced.
  ok = ok && plat_raw_move_replace(first.c_str(), path);
  if (!ok) {
    // Both parts go, so a failed split does not leave a copy of the second half beside the whole
    // source.
    unlink(first.c_str());
    unlink(out_path);
    return -1;
  }
  if (split_s) *split_s = when;
  return 0;
}
