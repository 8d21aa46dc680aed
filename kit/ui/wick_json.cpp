// JSON reader: validation, iteration, strings and integers. Numbers to binary: wick_json_number.cpp.
#include "kit/ui/wick_json.h"

#include "kit/ui/wick_json_internal.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdio>
#include <cstring>

namespace {

// Byte classes for the validator's inner loops.
enum : uint8_t { C_WS = 1, C_STR_PLAIN = 2, C_HEX = 4, C_DIGIT = 8, C_SCALAR = 16 };

struct byte_classes {
  uint8_t c[256];
  constexpr byte_classes() : c() {
    c[' '] = c['\t'] = c['\n'] = c['\r'] = C_WS;
    for (int b = 0x20; b < 256; ++b)
      if (b != '"' && b != '\\') c[b] |= C_STR_PLAIN;
    for (int b = '0'; b <= '9'; ++b) c[b] |= C_HEX | C_DIGIT | C_SCALAR;
    for (int b = 'a'; b <= 'f'; ++b) c[b] |= C_HEX;
    for (int b = 'A'; b <= 'F'; ++b) c[b] |= C_HEX;
    for (int b = 'a'; b <= 'z'; ++b) c[b] |= C_SCALAR;
    for (int b = 'A'; b <= 'Z'; ++b) c[b] |= C_SCALAR;
    c['+'] |= C_SCALAR;
    c['-'] |= C_SCALAR;
    c['.'] |= C_SCALAR;
  }
};
constexpr byte_classes k_class;

inline bool is_ws(uint8_t b) { return k_class.c[b] & C_WS; }

enum err_kind { E_NONE, E_TRUNCATED, E_UNEXPECTED, E_NESTED, E_TRAILING };

// Indexed: every value and key takes the next entry where it starts and fills it where it ends.
template <bool Indexed>
struct validator {
  const uint8_t *base;
  const uint8_t *p;
  const uint8_t *end;
  err_kind kind;
  const uint8_t *at;  // error position
  wick_json_index *ix;

  uint64_t opened() {
    uint64_t slot = ix->count++;
    if (slot < ix->cap) ix->spans[slot].start = (uint32_t)(p - base);
    return slot;
  }
  void closed(uint64_t slot) {
    if (slot < ix->cap) {
      ix->spans[slot].end = (uint32_t)(p - base);
      ix->spans[slot].next = (uint32_t)ix->count;
    }
  }

  bool fail(err_kind k, const uint8_t *where) {
    kind = k;
    at = where;
    return false;
  }
  // Unexpected at q, or truncated when q is the end.
  bool bad(const uint8_t *q) { return q >= end ? fail(E_TRUNCATED, end) : fail(E_UNEXPECTED, q); }

  void skip_ws() {
    if (p >= end || !is_ws(*p)) return;
    ++p;  // often the single space after a colon
    if (p < end && is_ws(*p)) p = ws_run(p, end);
  }

  [[gnu::noinline]] static const uint8_t *ws_run(const uint8_t *p, const uint8_t *end) {
#if defined(__SSE2__)
    // Indentation runs sixteen bytes a step.
    while (end - p >= 16) {
      __m128i v = _mm_loadu_si128((const __m128i *)p);
      __m128i gap = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
      uint32_t other = ~(uint32_t)_mm_movemask_epi8(gap) & 0xFFFF;
      if (other) return p + std::countr_zero(other);
      p += 16;
    }
#endif
    while (p < end && is_ws(*p)) ++p;
    return p;
  }

  // The first quote, backslash or control byte at or after q, or end.
  static const uint8_t *string_stop(const uint8_t *q, const uint8_t *end) {
#if defined(__SSE2__)
    while (end - q >= 16) {
      __m128i v = _mm_loadu_si128((const __m128i *)q);
      __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                   _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
      uint32_t m = (uint32_t)_mm_movemask_epi8(stops);
      if (m) return q + std::countr_zero(m);
      q += 16;
    }
#endif
    while (q < end && (k_class.c[*q] & C_STR_PLAIN)) ++q;
    return q;
  }

  bool string() {  // p at the opening quote
    const uint8_t *q = p + 1;
    for (;;) {
      q = string_stop(q, end);
      if (q >= end) return fail(E_TRUNCATED, end);
      uint8_t b = *q;
      if (b == '"') break;
      if (b != '\\') return fail(E_UNEXPECTED, q);  // a control byte
      if (++q >= end) return fail(E_TRUNCATED, end);
      switch (*q) {
        case '"': case '/': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
          ++q;
          break;
        case 'u':
          for (int i = 0; i < 4; ++i) {
            if (++q >= end) return fail(E_TRUNCATED, end);
            if (!(k_class.c[*q] & C_HEX)) return fail(E_UNEXPECTED, q);
          }
          ++q;
          break;
        default:
          return fail(E_UNEXPECTED, q);
      }
    }
    p = q + 1;
    return true;
  }

  // The first byte at or after q that is not a digit, or end.
  static const uint8_t *digit_run(const uint8_t *q, const uint8_t *end) {
#if defined(__SSE2__)
    while (end - q >= 16) {
      __m128i v = _mm_loadu_si128((const __m128i *)q);
      __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
      uint32_t other = ~(uint32_t)_mm_movemask_epi8(digit) & 0xFFFF;
      if (other) return q + std::countr_zero(other);
      q += 16;
    }
#endif
    while (q < end && (k_class.c[*q] & C_DIGIT)) ++q;
    return q;
  }

  bool digits1() {  // at least one digit
    if (p >= end || !(k_class.c[*p] & C_DIGIT)) return bad(p);
    p = digit_run(p + 1, end);
    return true;
  }

  bool number() {
    if (*p == '-') ++p;
    if (p >= end) return fail(E_TRUNCATED, end);
    if (*p == '0') {
      ++p;  // a leading zero ends the integer part
    } else if (*p >= '1' && *p <= '9') {
      p = digit_run(p + 1, end);
    } else {
      return fail(E_UNEXPECTED, p);
    }
    if (p < end && *p == '.') {
      ++p;
      if (!digits1()) return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (!digits1()) return false;
    }
    return true;
  }

  bool literal(const char *word, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (p + i >= end) return fail(E_TRUNCATED, end);
      if (p[i] != (uint8_t)word[i]) return fail(E_UNEXPECTED, p + i);
    }
    p += n;
    return true;
  }

  // One value with everything nested in it. Iterative: the stack holds each open container's closer.
  bool value() {
    uint8_t closers[WICK_JSON_MAX_DEPTH];
    [[maybe_unused]] uint64_t slots[WICK_JSON_MAX_DEPTH];
    [[maybe_unused]] uint64_t slot = 0;
    int depth = 0;
    goto parse_value;

  parse_value:
    if (p >= end) return fail(E_TRUNCATED, end);
    if constexpr (Indexed) slot = opened();
    switch (*p) {
      case '"':
        if (!string()) return false;
        goto after_scalar;
      case '-': case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        if (!number()) return false;
        goto after_scalar;
      case 't':
        if (!literal("true", 4)) return false;
        goto after_scalar;
      case 'f':
        if (!literal("false", 5)) return false;
        goto after_scalar;
      case 'n':
        if (!literal("null", 4)) return false;
        goto after_scalar;
      case '[':
      case '{': {
        if (depth == WICK_JSON_MAX_DEPTH) return fail(E_NESTED, p);
        bool obj = *p == '{';
        if constexpr (Indexed) slots[depth] = slot;
        closers[depth++] = obj ? '}' : ']';
        ++p;
        skip_ws();
        if (p >= end) return fail(E_TRUNCATED, end);
        if (*p == closers[depth - 1]) {
          ++p;
          --depth;
          if constexpr (Indexed) closed(slots[depth]);
          goto after_value;
        }
        if (obj) goto object_key;
        goto parse_value;
      }
      default:
        return fail(E_UNEXPECTED, p);
    }

  object_key:
    if (p >= end || *p != '"') return bad(p);
    if constexpr (Indexed) slot = opened();
    if (!string()) return false;
    if constexpr (Indexed) closed(slot);
    skip_ws();
    if (p >= end || *p != ':') return bad(p);
    ++p;
    skip_ws();
    goto parse_value;

  after_scalar:
    if constexpr (Indexed) closed(slot);
  after_value:
    if (depth == 0) return true;
    skip_ws();
    if (p >= end) return fail(E_TRUNCATED, end);
    if (*p == ',') {
      ++p;
      skip_ws();
      if (closers[depth - 1] == '}') goto object_key;
      goto parse_value;
    }
    if (*p == closers[depth - 1]) {
      ++p;
      --depth;
      if constexpr (Indexed) closed(slots[depth]);
      goto after_value;
    }
    return fail(E_UNEXPECTED, p);
  }
};

// Eight bytes at a time: whether any of them is a quote, backslash or bracket. Only "none" is used,
// so the word-at-a-time test needs no particular byte order.
inline uint64_t load8(const char *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
constexpr uint64_t k_ones = 0x0101010101010101ull, k_highs = 0x8080808080808080ull;
inline uint64_t has_byte(uint64_t v, uint8_t b) {
  uint64_t x = v ^ (k_ones * b);
  return (x - k_ones) & ~x & k_highs;
}
inline uint64_t string_stops(uint64_t v) { return has_byte(v, '"') | has_byte(v, '\\'); }
inline uint64_t container_stops(uint64_t v) {
  uint64_t folded = v | (k_ones * 0x20);  // [ and ] fold onto { and }; no other byte does
  return has_byte(v, '"') | has_byte(folded, '{') | has_byte(folded, '}');
}

// Advances p over bytes whose words test clear. On a little-endian machine the lowest flagged byte
// is exactly the first match (a false flag can only sit above a true one), so p jumps right to it.
template <uint64_t (*stops)(uint64_t)>
inline const char *skip_clear(const char *p, const char *end) {
  while (end - p >= 8) {
    uint64_t m = stops(load8(p));
    if (!m) {
      p += 8;
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) p += std::countr_zero(m) >> 3;
    break;
  }
  return p;
}

#if defined(__SSE2__)
// Sixteen bytes at a time where the text has them: bit i of a mask stands for byte i.
inline __m128i load16(const char *p) { return _mm_loadu_si128((const __m128i *)p); }
inline uint32_t eq16(__m128i v, char c) { return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))); }
// Bytes in [lo, hi]; both ASCII, so bytes from 0x80 (negative as signed) are never inside.
inline __m128i in16(__m128i v, char lo, char hi) {
  return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8((char)(lo - 1))), _mm_cmplt_epi8(v, _mm_set1_epi8((char)(hi + 1))));
}
#endif

// p at an opening quote; returns the byte after the closing one (never past end).
inline const char *skip_string(const char *p, const char *end) {
  ++p;
  for (;;) {
#if defined(__SSE2__)
    while (end - p >= 16) {
      __m128i v = load16(p);
      uint32_t m = eq16(v, '"') | eq16(v, '\\');
      if (m) {
        p += std::countr_zero(m);
        break;
      }
      p += 16;
    }
#endif
    p = skip_clear<string_stops>(p, end);
    if (p >= end) return end;
    if (*p == '\\') {
      p += 2;
    } else if (*p == '"') {
      return p + 1;
    } else {
      ++p;
    }
  }
}

#if defined(__SSE2__)
// Sixty-four bytes: where the quotes, backslashes and brackets of either kind are ([ and ] fold onto
// { and }).
struct block_masks {
  uint64_t quotes, backslashes, opens, closes;
};
inline block_masks block64(const char *p) {
  block_masks b{0, 0, 0, 0};
  const __m128i fold = _mm_set1_epi8(0x20);
  for (int k = 0; k < 4; ++k) {
    __m128i v = load16(p + 16 * k);
    __m128i f = _mm_or_si128(v, fold);
    b.quotes |= (uint64_t)eq16(v, '"') << (16 * k);
    b.backslashes |= (uint64_t)eq16(v, '\\') << (16 * k);
    b.opens |= (uint64_t)eq16(f, '{') << (16 * k);
    b.closes |= (uint64_t)eq16(f, '}') << (16 * k);
  }
  return b;
}

// Bit i becomes the XOR of bits 0..i: from an opening quote up to its closing one.
inline uint64_t prefix_xor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// p at a container's opening bracket of validated text; returns the byte after its closer. Works a
// block of 64 bytes at a time: escaped bytes, then the inside of strings, then the brackets outside
// them. The last short block is read from a copy padded with spaces.
const char *skip_container(const char *p, const char *end) {
  int depth = 0;
  uint64_t in_string = 0;  // all ones while a string goes on across a block edge
  uint64_t escape_carry = 0;
  char pad[64];
  for (; p < end; p += 64) {
    const char *src = p;
    if (end - p < 64) {
      std::memset(pad, ' ', sizeof pad);
      std::memcpy(pad, p, (size_t)(end - p));
      src = pad;
    }
    block_masks b = block64(src);
    uint64_t escaped = escape_carry;
    escape_carry = 0;
    for (uint64_t m = b.backslashes; m; m &= m - 1) {
      int i = std::countr_zero(m);
      if ((escaped >> i) & 1) continue;  // the second of a pair
      if (i == 63) {
        escape_carry = 1;
      } else {
        escaped |= 2ull << i;
      }
    }
    uint64_t inside = prefix_xor(b.quotes & ~escaped) ^ in_string;
    in_string = (uint64_t)((int64_t)inside >> 63);
    uint64_t closes = b.closes & ~inside;
    for (uint64_t m = (b.opens & ~inside) | closes; m; m &= m - 1) {
      int i = std::countr_zero(m);
      if (!((closes >> i) & 1)) {
        ++depth;
      } else if (--depth == 0) {
        return p + i + 1;
      }
    }
  }
  return end;
}
#endif

// Skips one value of validated text starting at p; returns the byte after it (never past end).
const char *skip_value(const char *p, const char *end) {
  uint8_t b = (uint8_t)*p;
  if (b == '"') return skip_string(p, end);
  if (b == '[' || b == '{') {
#if defined(__SSE2__)
    return skip_container(p, end);
#else
    int count = 0;  // both bracket kinds together; strings are skipped whole
    while (p < end) {
      p = skip_clear<container_stops>(p, end);
      if (p >= end) break;
      char c = *p;
      if (c == '"') {
        p = skip_string(p, end);
        continue;
      }
      ++p;
      if (c == '[' || c == '{') {
        ++count;
      } else if (c == ']' || c == '}') {
        if (--count == 0) return p;
      }
    }
    return end;
#endif
  }
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = load16(p);
    __m128i in = _mm_or_si128(_mm_or_si128(in16(v, '0', '9'), in16(v, 'a', 'z')),
                              _mm_or_si128(in16(v, 'A', 'Z'), in16(v, '-', '.')));
    uint32_t out = ~((uint32_t)_mm_movemask_epi8(in) | eq16(v, '+')) & 0xFFFF;
    if (out) return p + std::countr_zero(out);
    p += 16;
  }
#endif
  while (p < end && (k_class.c[(uint8_t)*p] & C_SCALAR)) ++p;
  return p;
}

// Whitespace and commas; indentation runs are taken sixteen bytes a step.
const char *skip_ws_commas(const char *p, const char *end) {
  if (p < end && !is_ws((uint8_t)*p) && *p != ',') return p;
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = load16(p);
    uint32_t gap = eq16(v, ' ') | eq16(v, '\n') | eq16(v, ',') | eq16(v, '\t') | eq16(v, '\r');
    uint32_t other = ~gap & 0xFFFF;
    if (other) return p + std::countr_zero(other);
    p += 16;
  }
#endif
  while (p < end && (is_ws((uint8_t)*p) || *p == ',')) ++p;
  return p;
}

void clear(wick_json_value *v) {
  if (v) *v = wick_json_value{WICK_JSON_NONE, nullptr, 0};
}

int hex_value(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

// Four hex digits at p (p + 4 <= end), or -1.
int32_t hex4(const uint8_t *p, const uint8_t *end) {
  if (end - p < 4) return -1;
  int32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int h = hex_value(p[i]);
    if (h < 0) return -1;
    v = (v << 4) | h;
  }
  return v;
}

// Decodes one code point of string content at p (p < end). Returns bytes taken; *cp is
// WICK_JSON_BAD_CP for an invalid escape, surrogate, \u0000 or UTF-8 sequence.
size_t decode_char(const uint8_t *p, const uint8_t *end, uint32_t *cp) {
  if (*p != '\\') return wick_json_utf8_decode(p, end, cp);
  if (end - p < 2) {
    *cp = WICK_JSON_BAD_CP;
    return 1;
  }
  switch (p[1]) {
    case '"': *cp = '"'; return 2;
    case '/': *cp = '/'; return 2;
    case '\\': *cp = '\\'; return 2;
    case 'b': *cp = 8; return 2;
    case 'f': *cp = 12; return 2;
    case 'n': *cp = 10; return 2;
    case 'r': *cp = 13; return 2;
    case 't': *cp = 9; return 2;
    case 'u': break;
    default: *cp = WICK_JSON_BAD_CP; return 2;
  }
  int32_t u = hex4(p + 2, end);
  if (u < 0) {  // only in text that skipped validation
    *cp = WICK_JSON_BAD_CP;
    return 2;
  }
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (end - p >= 12 && p[6] == '\\' && p[7] == 'u') {
      int32_t lo = hex4(p + 8, end);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        *cp = 0x10000 + (((uint32_t)u - 0xD800) << 10) + ((uint32_t)lo - 0xDC00);
        return 12;
      }
    }
    *cp = WICK_JSON_BAD_CP;
    return 6;
  }
  *cp = (u == 0 || (u >= 0xDC00 && u <= 0xDFFF)) ? WICK_JSON_BAD_CP : (uint32_t)u;
  return 6;
}

bool string_content(const wick_json_value *v, const uint8_t **b, const uint8_t **e) {
  if (!v || v->type != WICK_JSON_STRING || !v->start || v->len < 2) return false;
  *b = (const uint8_t *)v->start + 1;
  *e = (const uint8_t *)v->start + v->len - 1;
  return true;
}

}  // namespace

const char *wick_json_skip_value(const char *p, const char *end) { return skip_value(p, end); }
const char *wick_json_skip_gap(const char *p, const char *end) { return skip_ws_commas(p, end); }

namespace {
template <bool Indexed>
bool parse(const char *text, uint64_t len, wick_json_index *ix, wick_json_value *root, char *err, size_t err_size) {
  if (!text) len = 0;
  const uint8_t *base = (const uint8_t *)text;
  validator<Indexed> v{base, base, base + len, E_NONE, nullptr, ix};
  if (len >= 3 && base[0] == 0xEF && base[1] == 0xBB && base[2] == 0xBF) v.p += 3;
  v.skip_ws();
  bool ok = false;
  const uint8_t *vstart = v.p;
  if (v.p >= v.end) {
    if (err && err_size) std::snprintf(err, err_size, "no JSON value (empty)");
  } else {
    ok = v.value();
    if (ok) {
      const uint8_t *vend = v.p;
      v.skip_ws();
      if (v.p < v.end) ok = v.fail(E_TRAILING, v.p);
      if (ok && root) *root = wick_json_value{wick_json_type_of(*vstart), (const char *)vstart, (uint64_t)(vend - vstart)};
    }
    if (!ok && err && err_size) {
      unsigned long long pos = (unsigned long long)(v.at - base);
      uint8_t b = v.at < v.end ? *v.at : 0;
      const char *after = v.kind == E_TRAILING ? " (after the value)" : "";
      if (v.kind == E_TRUNCATED)
        std::snprintf(err, err_size, "truncated at byte %llu", pos);
      else if (v.kind == E_NESTED)
        std::snprintf(err, err_size, "nested deeper than %d at byte %llu", (int)WICK_JSON_MAX_DEPTH, pos);
      else if (b >= 33 && b <= 126)
        std::snprintf(err, err_size, "unexpected '%c' at byte %llu%s", (char)b, pos, after);
      else
        std::snprintf(err, err_size, "unexpected byte 0x%02X at byte %llu%s", (unsigned)b, pos, after);
    }
  }
  if (ok) {
    if (err && err_size) err[0] = 0;
  } else if (root) {
    *root = wick_json_value{WICK_JSON_NONE, text, 0};
  }
  return ok;
}
}  // namespace

bool wick_json_parse(const char *text, uint64_t len, wick_json_value *root, char *err, size_t err_size) {
  return parse<false>(text, len, nullptr, root, err, err_size);
}

bool wick_json_parse_indexed(const char *text, uint64_t len, wick_json_index *ix, wick_json_node *root,
                             char *err, size_t err_size) {
  wick_json_index scratch{nullptr, 0, 0, nullptr, 0};  // counts only, when the caller gave none
  wick_json_index *use = ix ? ix : &scratch;
  use->count = 0;
  use->text = nullptr;
  use->len = 0;
  wick_json_value v;
  bool ok = parse<true>(text, len, use, &v, err, err_size);
  if (ok) {
    use->text = text;
    use->len = len;
  } else {
    use->count = 0;
  }
  if (root) *root = wick_json_node{v, v.type == WICK_JSON_ARRAY || v.type == WICK_JSON_OBJECT ? 0 : WICK_JSON_NO_SLOT};
  return ok;
}

void wick_json_iter_init(wick_json_iter *it, const wick_json_value *v) {
  if (!it) return;
  it->cur = it->end = nullptr;
  if (v && v->start && v->len > 1 && (v->type == WICK_JSON_ARRAY || v->type == WICK_JSON_OBJECT)) {
    it->cur = v->start + 1;
    it->end = v->start + v->len - 1;
  }
}

bool wick_json_next_element(wick_json_iter *it, wick_json_value *out) {
  clear(out);
  if (!it || !it->cur) return false;
  const char *p = skip_ws_commas(it->cur, it->end);
  if (p >= it->end) {
    it->cur = it->end;
    return false;
  }
  const char *q = skip_value(p, it->end);
  it->cur = q;
  if (out) *out = wick_json_value{wick_json_type_of((uint8_t)*p), p, (uint64_t)(q - p)};
  return true;
}

bool wick_json_next_member(wick_json_iter *it, wick_json_value *key, wick_json_value *val) {
  clear(key);
  clear(val);
  if (!it || !it->cur) return false;
  const char *p = skip_ws_commas(it->cur, it->end);
  if (p >= it->end || *p != '"') {
    it->cur = p;
    return false;
  }
  const char *k_end = skip_value(p, it->end);
  const char *q = k_end;
  while (q < it->end && (is_ws((uint8_t)*q) || *q == ':')) ++q;
  if (q >= it->end) {
    it->cur = it->end;
    return false;
  }
  const char *v_end = skip_value(q, it->end);
  it->cur = v_end;
  if (key) *key = wick_json_value{WICK_JSON_STRING, p, (uint64_t)(k_end - p)};
  if (val) *val = wick_json_value{wick_json_type_of((uint8_t)*q), q, (uint64_t)(v_end - q)};
  return true;
}

bool wick_json_get_bool(const wick_json_value *v, bool *out) {
  bool ok = v && v->type == WICK_JSON_BOOL && v->start && v->len > 0;
  if (out) *out = ok && v->start[0] == 't';
  return ok;
}

bool wick_json_get_int64(const wick_json_value *v, int64_t *out) {
  if (out) *out = 0;
  if (!v || v->type != WICK_JSON_NUMBER || !v->start || v->len == 0) return false;
  const char *p = v->start, *end = v->start + v->len;
  bool neg = *p == '-';
  if (neg) ++p;
  bool plain = p < end;
  for (const char *q = p; q < end; ++q)
    if (*q < '0' || *q > '9') plain = false;
  uint64_t limit = neg ? 9223372036854775808ull : 9223372036854775807ull;
  uint64_t mag = 0;
  if (plain) {
    for (; p < end; ++p) {
      uint64_t d = (uint64_t)(*p - '0');
      if (mag > (limit - d) / 10) return false;
      mag = mag * 10 + d;
    }
  } else {
    // A fraction or exponent: the decimal value itself must be integral (1e3, 2.0), not merely
    // round to an integral double, and below 9.2e18 in magnitude.
    wick_json_decimal d;
    if (!wick_json_decimal_parse(v->start, v->len, &d)) return false;
    if (d.count > 0) {
      if (d.point < d.count || d.point > 19) return false;
      for (int i = 0; i < d.point; ++i) mag = mag * 10 + (i < d.count ? d.digits[i] : 0);
      if (mag >= 9200000000000000000ull) return false;
    }
  }
  if (out) *out = neg ? (int64_t)(0 - mag) : (int64_t)mag;
  return true;
}

namespace {
// Whether all bytes of a word are printable ASCII but the backslash: the subtraction borrows only
// from a byte below 0x20, so "none flagged" is exact.
inline bool plain8(uint64_t v) { return !((((v - k_ones * 0x20) | v) & k_highs) | has_byte(v, '\\')); }
inline bool plain4(uint32_t v) {
  constexpr uint32_t ones = 0x01010101u, highs = 0x80808080u;
  uint32_t x = v ^ (ones * '\\');
  return !((((v - ones * 0x20) | v) & highs) | ((x - ones) & ~x & highs));
}

// Fewer than sixteen plain bytes copy with two overlapping loads and stores; false when one of
// them is not plain (then nothing is written).
inline bool copy_short_plain(const uint8_t *p, size_t len, char *out) {
  if (len >= 8) {
    uint64_t a = load8((const char *)p), b = load8((const char *)p + len - 8);
    if (!plain8(a) || !plain8(b)) return false;
    std::memcpy(out, &a, 8);
    std::memcpy(out + len - 8, &b, 8);
    return true;
  }
  if (len >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + len - 4, 4);
    if (!plain4(a) || !plain4(b)) return false;
    std::memcpy(out, &a, 4);
    std::memcpy(out + len - 4, &b, 4);
    return true;
  }
  for (size_t i = 0; i < len; ++i)
    if (p[i] < 0x20 || p[i] >= 0x80 || p[i] == '\\') return false;
  for (size_t i = 0; i < len; ++i) out[i] = (char)p[i];
  return true;
}
}  // namespace

size_t wick_json_string_copy(const wick_json_value *v, char *buf, size_t size, uint32_t *flags) {
  if (flags) *flags = 0;
  if (!buf || size == 0) return 0;
  buf[0] = 0;
  const uint8_t *p, *end;
  if (!string_content(v, &p, &end)) return 0;
  size_t n = 0;
  uint32_t f = 0;
  while (p < end) {
    // A short plain rest (most keys and many values whole) in one step.
    size_t rest = (size_t)(end - p);
    if (rest < 16 && size - n > rest && copy_short_plain(p, rest, buf + n)) {
      n += rest;
      break;
    }
#if defined(__SSE2__)
    // Sixteen plain bytes (printable ASCII but the backslash) at a time while the buffer has room.
    while (end - p >= 16 && size - n > 16) {
      __m128i v = load16((const char *)p);
      uint32_t plain = (uint32_t)_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F))) & ~eq16(v, '\\');
      _mm_storeu_si128((__m128i *)(buf + n), v);
      if (plain != 0xFFFF) {
        uint32_t run = (uint32_t)std::countr_one(plain);
        n += run;
        p += run;
        break;
      }
      n += 16;
      p += 16;
    }
    if (p >= end) break;
#endif
    // Then eight at a time, for the short strings most keys are.
    while (end - p >= 8 && size - n > 8) {
      uint64_t v = load8((const char *)p);
      if (((v - k_ones * 0x20) | v) & k_highs || has_byte(v, '\\')) break;
      std::memcpy(buf + n, p, 8);
      n += 8;
      p += 8;
    }
    // Runs of plain bytes copy straight through.
    if (*p >= 0x20 && *p < 0x80 && *p != '\\') {
      const uint8_t *q = p;
      while (q < end && *q >= 0x20 && *q < 0x80 && *q != '\\') ++q;
      size_t run = (size_t)(q - p);
      if (n + run + 1 > size) {
        run = size - 1 - n;
        std::memcpy(buf + n, p, run);
        n += run;
        f |= WICK_JSON_TRUNCATED;
        break;
      }
      std::memcpy(buf + n, p, run);
      n += run;
      p = q;
      continue;
    }
    // Well-formed two- and three-byte sequences, the bulk of text that is not ASCII, copy as they
    // stand, one after another, with a single plain ASCII byte between them (a space, a digit)
    // taken in the same loop. A run of ASCII goes back to the checks above.
    bool copied = false;
    while (end - p >= 3 && size - n > 4) {
      uint8_t b0 = p[0], b1 = p[1];
      if (b0 < 0x80) {
        if (b0 < 0x20 || b0 == '\\' || b1 < 0x80) break;
        buf[n++] = (char)b0;
        ++p;
      } else if (b0 >= 0xE0 && b0 <= 0xEF && (b1 & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
                 (b0 != 0xE0 || b1 >= 0xA0) && (b0 != 0xED || b1 <= 0x9F)) {
        std::memcpy(buf + n, p, 4);  // the fourth byte is at most the closing quote, and is overwritten
        n += 3;
        p += 3;
      } else if (b0 >= 0xC2 && b0 <= 0xDF && (b1 & 0xC0) == 0x80) {
        buf[n] = (char)b0;
        buf[n + 1] = (char)b1;
        n += 2;
        p += 2;
      } else {
        break;
      }
      copied = true;
    }
    if (copied) continue;
    uint32_t cp;
    size_t took = decode_char(p, end, &cp);
    if (cp == WICK_JSON_BAD_CP) {
      cp = 0xFFFD;
      f |= WICK_JSON_REPAIRED;
    }
    uint8_t enc[4];
    // A well-formed sequence encodes back to its own bytes.
    const uint8_t *src = enc;
    size_t k;
    if (*p != '\\' && cp != 0xFFFD) {
      src = p;
      k = took;
    } else {
      k = wick_json_utf8_encode(cp, enc);
    }
    if (n + k + 1 > size) {
      f |= WICK_JSON_TRUNCATED;
      break;
    }
    std::memcpy(buf + n, src, k);
    n += k;
    p += took;
  }
  buf[n] = 0;
  if (flags) *flags = f;
  return n;
}

uint64_t wick_json_string_capacity(const wick_json_value *v) { return v ? v->len * 3 + 1 : 1; }

bool wick_json_key_is(const wick_json_value *v, const char *name) {
  const uint8_t *p, *end;
  if (!name || !string_content(v, &p, &end)) return false;
  size_t n = (size_t)(end - p);
  if (!std::memchr(p, '\\', n)) return std::strlen(name) == n && std::memcmp(p, name, n) == 0;
  const uint8_t *q = (const uint8_t *)name;
  while (p < end) {
    uint32_t cp;
    p += decode_char(p, end, &cp);
    if (cp == WICK_JSON_BAD_CP) cp = 0xFFFD;
    uint8_t enc[4];
    size_t k = wick_json_utf8_encode(cp, enc);
    for (size_t i = 0; i < k; ++i, ++q)
      if (*q != enc[i]) return false;  // also stops at the name's NUL
  }
  return *q == 0;
}

bool wick_json_member(const wick_json_value *v, const char *name, wick_json_value *out) {
  if (!v || v->type != WICK_JSON_OBJECT) return false;
  wick_json_iter it;
  wick_json_iter_init(&it, v);
  wick_json_value k, val;
  while (wick_json_next_member(&it, &k, &val))
    if (wick_json_key_is(&k, name)) {
      *out = val;
      return true;
    }
  return false;
}
