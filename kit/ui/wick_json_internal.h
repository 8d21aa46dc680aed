// Internal to the JSON toolkit: the strict UTF-8 decoder shared by the reader and the writer, and the
// decimal form of a number shared by the integer and floating-point accessors.
#pragma once
#include "kit/ui/wick_json.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t { WICK_JSON_BAD_CP = 0xFFFFFFFFu };

// Decodes one well-formed UTF-8 sequence at p (p < end). Returns the bytes taken (>= 1) and the code
// point in *cp, or WICK_JSON_BAD_CP for an invalid sequence: then the lead byte and the valid
// continuation bytes before the bad one are taken, so decoding resumes at the offending byte.
static inline size_t wick_json_utf8_decode(const uint8_t *p, const uint8_t *end, uint32_t *cp) {
  uint8_t b0 = p[0];
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  int need;
  uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  uint32_t v;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    v = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    v = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    v = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *cp = WICK_JSON_BAD_CP;
    return 1;
  }
  size_t i = 1;
  for (int k = 0; k < need; ++k, ++i) {
    if (p + i >= end) {
      *cp = WICK_JSON_BAD_CP;
      return i;
    }
    uint8_t b = p[i];
    uint8_t l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
    if (b < l || b > h) {
      *cp = WICK_JSON_BAD_CP;
      return i;
    }
    v = (v << 6) | (b & 0x3F);
  }
  *cp = v;
  return i;
}

// UTF-8 bytes of a code point (at most 0x10FFFF) into out[4]; returns 1 to 4.
static inline size_t wick_json_utf8_encode(uint32_t cp, uint8_t *out) {
  if (cp < 0x80) {
    out[0] = (uint8_t)cp;
    return 1;
  }
  if (cp < 0x800) {
    out[0] = (uint8_t)(0xC0 | (cp >> 6));
    out[1] = (uint8_t)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = (uint8_t)(0xE0 | (cp >> 12));
    out[1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (uint8_t)(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = (uint8_t)(0xF0 | (cp >> 18));
  out[1] = (uint8_t)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (uint8_t)(0x80 | (cp & 0x3F));
  return 4;
}

// A decimal number as 0.d1d2d3... x 10^point. Digits from the first non-zero one, at most 800 kept;
// a non-zero digit beyond them appends a sticky 1 as the 801st. Trailing zeros are dropped otherwise.
enum { WICK_JSON_MAX_DIGITS = 800 };
struct wick_json_decimal {
  uint8_t digits[WICK_JSON_MAX_DIGITS + 1];  // values 0-9
  int count;                                 // 0 for a zero
  int64_t point;
  bool negative;
};

// False when the text is not a number (optional minus, digits, optional fraction, optional exponent).
bool wick_json_decimal_parse(const char *text, uint64_t len, wick_json_decimal *d);

// The reader's scanners, shared with the cursors: the type a value's first byte gives, the end of the
// value of validated text at p, and the first byte at p that is no whitespace or comma.
struct wick_json_type_table {
  uint8_t t[256];
  constexpr wick_json_type_table() : t() {
    t['n'] = WICK_JSON_NULL;
    t['t'] = t['f'] = WICK_JSON_BOOL;
    t['"'] = WICK_JSON_STRING;
    t['['] = WICK_JSON_ARRAY;
    t['{'] = WICK_JSON_OBJECT;
    t['-'] = WICK_JSON_NUMBER;
    for (int b = '0'; b <= '9'; ++b) t[b] = WICK_JSON_NUMBER;
  }
};
inline constexpr wick_json_type_table k_wick_json_types;
static inline int32_t wick_json_type_of(uint8_t b) { return k_wick_json_types.t[b]; }
const char *wick_json_skip_value(const char *p, const char *end);
const char *wick_json_skip_gap(const char *p, const char *end);
