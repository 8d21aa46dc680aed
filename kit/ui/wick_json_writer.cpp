// JSON writer: bounded appends that keep counting past the capacity, and string quoting.
#include "kit/ui/wick_json.h"

#include "kit/ui/wick_json_internal.h"

#include <cstring>

void wick_json_writer_init(wick_json_writer *w, char *buf, uint64_t cap) {
  w->buf = buf;
  // A null buffer gets capacity 0, so the same append calls can run just to measure the output.
  w->cap = buf ? cap : 0;
  w->len = 0;
}

// Copies what fits but adds the full count to len. With cap 8 and len 6, appending 5 bytes stores
// 2 and leaves len at 11, so later appends store nothing and still count.
void wick_json_write_bytes(wick_json_writer *w, const void *bytes, uint64_t count) {
  if (w->buf && w->len < w->cap && bytes) {
    uint64_t room = w->cap - w->len;
    std::memcpy(w->buf + w->len, bytes, count < room ? count : room);
  }
  w->len += count;
}

void wick_json_write_raw(wick_json_writer *w, const char *text) {
  if (text) wick_json_write_bytes(w, text, std::strlen(text));
}

void wick_json_write_char(wick_json_writer *w, char c) {
  if (w->buf && w->len < w->cap) w->buf[w->len] = c;
  ++w->len;
}

namespace {

// Bytes that go out unchanged without decoding: printable ASCII other than the quote and backslash.
inline bool plain_ascii(uint8_t b) { return b >= 0x20 && b < 0x80 && b != '"' && b != '\\'; }

}  // namespace

void wick_json_write_string(wick_json_writer *w, const char *text, uint64_t count) {
  if (!text) count = 0;
  // The search is skipped for count 0, which also covers a null text; otherwise an embedded NUL
  // ends the string early.
  if (count) {
    const void *nul = std::memchr(text, 0, count);
    if (nul) count = (uint64_t)((const char *)nul - text);
  }
  const uint8_t *p = (const uint8_t *)text, *end = p + count;
  wick_json_write_char(w, '"');
  while (p < end) {
    const uint8_t *run = p;
    while (p < end && plain_ascii(*p)) ++p;
    if (p > run) wick_json_write_bytes(w, run, (uint64_t)(p - run));
    if (p >= end) break;
    uint32_t cp;
    // The loop moves on by the returned byte count, so it needs at least 1 for malformed bytes as
    // well.
    size_t took = wick_json_utf8_decode(p, end, &cp);
    static const char hex[] = "0123456789abcdef";
    switch (cp) {
      // Malformed input becomes U+FFFD, written as its three UTF-8 bytes.
      case WICK_JSON_BAD_CP: wick_json_write_bytes(w, "\xEF\xBF\xBD", 3); break;
      case '"': wick_json_write_bytes(w, "\\\"", 2); break;
      case '\\': wick_json_write_bytes(w, "\\\\", 2); break;
      case 8: wick_json_write_bytes(w, "\\b", 2); break;
      case 9: wick_json_write_bytes(w, "\\t", 2); break;
      case 10: wick_json_write_bytes(w, "\\n", 2); break;
      case 12: wick_json_write_bytes(w, "\\f", 2); break;
      case 13: wick_json_write_bytes(w, "\\r", 2); break;
      default:
        if (cp < 0x20) {
          char esc[6] = {'\\', 'u', '0', '0', hex[cp >> 4], hex[cp & 15]};
          wick_json_write_bytes(w, esc, 6);
        } else {
          wick_json_write_bytes(w, p, took);  // a well-formed sequence goes out as it came
        }
    }
    p += took;
  }
  wick_json_write_char(w, '"');
}

uint64_t wick_json_writer_finish(wick_json_writer *w) {
  // The terminator needs a byte of its own. If len has reached cap, it goes to index 0 instead, so
  // cut output reads as an empty string; a return value of at least cap tells the caller so.
  if (w->buf && w->cap) w->buf[w->len < w->cap ? w->len : 0] = 0;
  return w->len;
}
