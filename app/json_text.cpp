/*
 * Quotes C strings into JSON, reads JSON text back by scanning it in place, and formats UTC times.
 * The three writers share escape_byte, so a fixed buffer, a std::string and a FILE get the same
 * escapes. On the reading side json_find_member drives the rest: json_skip_value finds where a key
 * or value ends, json_decode_string turns the key into plain bytes for comparison, and the caller
 * gets a pointer into the original text. Nothing is kept between calls, and the scans stop through
 * at_end.
 */
#include "app/json_text.h"

#include "platform/plat_clock.h"

#include <cmath>
#include <cstring>

namespace {

// The pointer test comes first so that, with an end given, the byte at it is not read.
inline bool at_end(const char *p, const char *end) { return (end && p >= end) || *p == 0; }

inline bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char *skip_ws(const char *p, const char *end) {
  while (!at_end(p, end) && is_ws(*p)) ++p;
  return p;
}

// Bytes of the UTF-8 unit starting at s: a lead byte and the continuation bytes after it.
size_t unit_length(const unsigned char *s) {
  // A stray continuation byte counts as a unit of one, so callers move on whatever the bytes are.
  // After a lead byte, E2 82 AC gives 3 and E2 before a letter gives 1; a NUL is no continuation
  // byte, so the count cannot cross it.
  if (*s < 0xC0) return 1;
  size_t need = *s >= 0xF0 ? 4 : *s >= 0xE0 ? 3 : 2, n = 1;
  while (n < need && (s[n] & 0xC0) == 0x80) ++n;
  return n;
}

// The escaped form of one byte below 0x80 into out (at most 6 bytes); returns its length.
size_t escape_byte(unsigned char c, char *out) {
  if (c == '"' || c == '\\') {
    out[0] = '\\';
    out[1] = (char)c;
    return 2;
  }
  if (c < 32) {
    static const char hex[] = "0123456789abcdef";
    char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
    std::memcpy(out, e, 6);
    return 6;
  }
  out[0] = (char)c;
  return 1;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at p, or -1 (also when the text ends first).
long hex4(const char *p, const char *end) {
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end(p + i, end)) return -1;
    int h = hex_digit(p[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

size_t encode_utf8(unsigned long cp, char *out) {
  if (cp < 0x80) {
    out[0] = (char)cp;
    return 1;
  }
  if (cp < 0x800) {
    out[0] = (char)(0xC0 | (cp >> 6));
    out[1] = (char)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = (char)(0xE0 | (cp >> 12));
    out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (char)(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = (char)(0xF0 | (cp >> 18));
  out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (char)(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

size_t json_put_string(char *dst, size_t cap, size_t pos, const char *src) {
  if (!dst || pos >= cap) return pos;
  if (!src) src = "";
  // Room is checked before each step (quote, characters, quote, NUL), so nothing lands past cap and
  // a closing quote is only written after an opening one.
  if (pos + 2 < cap) {
    dst[pos++] = '"';
    const unsigned char *s = (const unsigned char *)src;
    // The slack covers the longest step, a six-byte escape, plus the closing quote and the NUL.
    // With cap 12 and pos 0 the opening quote moves pos to 1, one step is let in (11 < 12), and
    // then the loop ends.
    while (*s && pos + 10 < cap) {
      if (*s < 0x80) {
        pos += escape_byte(*s, dst + pos);
        ++s;
      } else {
        size_t n = unit_length(s);  // a whole character, never split
        std::memcpy(dst + pos, s, n);
        pos += n;
        s += n;
      }
    }
    if (pos + 1 < cap) dst[pos++] = '"';
  }
  dst[pos] = 0;
  return pos;
}

void json_append_string(std::string *out, const char *src) {
  if (!src) src = "";
  out->push_back('"');
  char e[6];
  for (const unsigned char *s = (const unsigned char *)src; *s; ++s) {
    if (*s >= 0x20 && *s != '"' && *s != '\\') {
      out->push_back((char)*s);
    } else {
      out->append(e, escape_byte(*s, e));
    }
  }
  out->push_back('"');
}

bool json_fput_string(FILE *file, const char *src) {
  if (!file) return false;
  std::string s;
  json_append_string(&s, src);
  return std::fwrite(s.data(), 1, s.size(), file) == s.size();
}

const char *json_skip_value(const char *p, const char *end) {
  if (!p) return p;
  p = skip_ws(p, end);
  if (at_end(p, end)) return p;
  if (*p == '"') {
    for (++p; !at_end(p, end); ++p) {
      if (*p == '\\') {
        if (at_end(p + 1, end)) return p + 1;
        ++p;
      } else if (*p == '"') {
        return p + 1;
      }
    }
    return p;
  }
  if (*p == '[' || *p == '{') {
    // Brackets are counted without matching their kinds. Strings inside are stepped over whole by
    // the call below, so a bracket within quotes does not change the depth.
    int depth = 0;
    while (!at_end(p, end)) {
      char c = *p;
      if (c == '"') {
        p = json_skip_value(p, end);
        continue;
      }
      ++p;
      if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && --depth == 0) {
        return p;
      }
    }
    return p;
  }
  while (!at_end(p, end) && !is_ws(*p) && *p != ',' && *p != '}' && *p != ']') ++p;
  return p;
}

size_t json_decode_string(const char *p, char *out, size_t cap, const char *end) {
  if (!out || cap == 0) return 0;
  out[0] = 0;
  if (!p) return 0;
  p = skip_ws(p, end);
  if (at_end(p, end) || *p != '"') return 0;
  ++p;
  size_t n = 0;
  bool cut = false;
  char enc[4];
  while (!at_end(p, end) && *p != '"') {
    size_t k;
    if (*p != '\\') {
      enc[0] = *p++;
      k = 1;
    } else {
      if (at_end(p + 1, end)) break;  // a backslash as the last byte ends the text
      char c = p[1];
      p += 2;
      if (c == 'u' && hex4(p, end) >= 0) {
        unsigned long cp = (unsigned long)hex4(p, end);
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          long lo = (!at_end(p, end) && p[0] == '\\' && !at_end(p + 1, end) && p[1] == 'u') ? hex4(p + 2, end) : -1;
          if (lo >= 0xDC00 && lo <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + ((unsigned long)lo - 0xDC00);
            p += 6;
          } else {
            cp = 0xFFFD;  // a high surrogate without its partner
          }
        } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp == 0) {
          cp = 0xFFFD;  // a lone low surrogate; a NUL would end the C string early
        }
        k = encode_utf8(cp, enc);
      } else {
        k = 1;
        enc[0] = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : (c == 'b' || c == 'f') ? ' ' : c;
      }
    }
    if (n + k + 1 > cap) {
      cut = true;
      break;
    }
    std::memcpy(out + n, enc, k);
    n += k;
  }
  out[n] = 0;
  if (cut) {
    utf8_cut_partial_tail(out);  // raw bytes are copied one by one: never end inside a character
    n = std::strlen(out);
  }
  return n;
}

const char *json_find_member(const char *p, const char *name, const char *end) {
  if (!p || !name) return nullptr;
  p = skip_ws(p, end);
  if (at_end(p, end) || *p != '{') return nullptr;
  p = skip_ws(p + 1, end);
  size_t want = std::strlen(name);
  char key[64];
  while (!at_end(p, end) && *p == '"') {
    const char *key_end = json_skip_value(p, end);
    size_t n = json_decode_string(p, key, sizeof key, key_end);
    bool match = n == want && std::memcmp(key, name, n) == 0;
    p = skip_ws(key_end, end);
    if (at_end(p, end) || *p != ':') return nullptr;
    p = skip_ws(p + 1, end);
    if (at_end(p, end)) return nullptr;
    if (match) return p;
    // A nested object is skipped whole, so only this object's own members are searched.
    p = skip_ws(json_skip_value(p, end), end);
    if (!at_end(p, end) && *p == ',') p = skip_ws(p + 1, end);
  }
  return nullptr;
}

size_t utc_timestamp_at(double seconds, char *out, size_t cap) {
  if (!out || cap == 0) return 0;
  long long t = (long long)std::floor(seconds);
  long long days = t / 86400, rem = t % 86400;
  // Division truncates toward zero, so times before 1970 need a shift: t = -1 gives day 0 and rem
  // -1, which become day -1 and rem 86399, that is 1969-12-31T23:59:59Z.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  long long z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years are counted from March here, which puts a leap day last and makes mp 0 March. Day 0
  // since 1970 gives doy 306 and mp 10, hence January 1; the month <= 2 term then turns year 1969
  // into 1970.
  long long mp = (5 * doy + 2) / 153;
  int day = (int)(doy - (153 * mp + 2) / 5 + 1), month = (int)(mp < 10 ? mp + 3 : mp - 9);
  long long year = yoe + era * 400 + (month <= 2);
  int n = std::snprintf(out, cap, "%04d-%02d-%02dT%02d:%02d:%02dZ", (int)year, month, day, (int)(rem / 3600),
                        (int)(rem / 60 % 60), (int)(rem % 60));
  if (n < 0) return 0;
  // snprintf returns the length it wanted, so a cut result is reported as the cap - 1 characters
  // really in out.
  return (size_t)n < cap ? (size_t)n : cap - 1;
}

size_t utc_timestamp(char *out, size_t cap) { return utc_timestamp_at(plat_wall_seconds(), out, cap); }

void utf8_cut_partial_tail(char *s) {
  if (!s) return;
  size_t len = std::strlen(s), i = len;
  while (i > 0 && ((unsigned char)s[i - 1] & 0xC0) == 0x80) --i;
  if (i == 0) return;
  unsigned char lead = (unsigned char)s[i - 1];
  if (lead < 0xC0) return;
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // For a tail of E2 82 the lead asks for three bytes and two are there, so the text ends before
  // the lead.
  if (len - (i - 1) < need) s[i - 1] = 0;
}
