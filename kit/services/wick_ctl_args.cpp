// JSON argument helpers of the control service: reading members of a command's argument object
// and quoting text for answers and argument JSON.
#include "kit/services/wick_ctl_internal.h"
#include "kit/ui/wick_json.h"

#include <cstdio>
#include <cstring>

// Length of the well-formed UTF-8 sequence at s (1 to 4), or 0 when it is not well-formed.
static int utf8_sequence(const unsigned char *s) {
  unsigned char c = s[0];
  if (c < 0x80) return 1;
  // A terminating NUL fails this test and the range checks below, and && stops there, so a
  // sequence cut off by the end of the text is never read past it.
  auto cont = [](unsigned char b) { return b >= 0x80 && b <= 0xBF; };
  if (c >= 0xC2 && c <= 0xDF) return cont(s[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // The narrowed second byte rejects overlong forms after E0 and the surrogates U+D800 to U+DFFF
    // after ED.
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return s[1] >= lo && s[1] <= hi && cont(s[2]) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // Likewise F0 excludes overlong forms, and F4 anything above U+10FFFF.
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return s[1] >= lo && s[1] <= hi && cont(s[2]) && cont(s[3]) ? 4 : 0;
  }
  return 0;
}

int wick_ctl_json_quote(char *dst, int cap, const char *text) {
  if (!dst || cap <= 2) {
    if (dst && cap > 0) dst[0] = 0;
    return 0;
  }
  const unsigned char *s = (const unsigned char *)(text ? text : "");
  int pos = 0;
  dst[pos++] = '"';
  while (*s) {
    if (cap - pos < 8) {
      dst[0] = 0;
      return 0;
    }
    unsigned char c = *s;
    if (c == '"' || c == '\\') {
      dst[pos++] = '\\';
      dst[pos++] = (char)c;
      s++;
    } else if (c == '\n') {
      dst[pos++] = '\\';
      dst[pos++] = 'n';
      s++;
    } else if (c < 32) {
      pos += snprintf(dst + pos, (size_t)(cap - pos), "\\u%04x", c);
      s++;
    } else {
      int n = utf8_sequence(s);
      if (n == 0) {
        // Invalid UTF-8 becomes U+FFFD; the lead byte is consumed, decoding resumes after it.
        memcpy(dst + pos, "\xEF\xBF\xBD", 3);
        pos += 3;
        s++;
        while (*s >= 0x80 && *s <= 0xBF) s++;  // stray continuation bytes of the same sequence
      } else {
        memcpy(dst + pos, s, (size_t)n);
        pos += n;
        s += n;
      }
    }
  }
  dst[pos++] = '"';
  dst[pos] = 0;
  return pos;
}

// The first member of that name in a JSON object text.
static bool find_member(const char *json, const char *name, wick_json_value *out) {
  if (!json || !name) return false;
  wick_json_value root;
  if (!wick_json_parse(json, strlen(json), &root, nullptr, 0) || root.type != WICK_JSON_OBJECT) return false;
  wick_json_iter it;
  wick_json_iter_init(&it, &root);
  wick_json_value key, val;
  while (wick_json_next_member(&it, &key, &val)) {
    if (wick_json_key_is(&key, name)) {
      *out = val;
      return true;
    }
  }
  return false;
}

// False means missing or unreadable, which keeps it distinct from a real 0; out is then left
// untouched and may be null.
bool wick_ctl_arg_number(const char *json, const char *name, double *out) {
  wick_json_value v;
  if (!find_member(json, name, &v)) return false;
  double d = 0;
  bool ok = false;
  if (v.type == WICK_JSON_NUMBER) {
    ok = wick_json_get_double(&v, &d);
  } else if (v.type == WICK_JSON_BOOL) {
    bool b = false;
    ok = wick_json_get_bool(&v, &b);
    d = b ? 1 : 0;
  } else if (v.type == WICK_JSON_STRING) {
    char s[512];
    unsigned flags = 0;
    size_t n = wick_json_string_copy(&v, s, sizeof s, &flags);
    if (flags & 1) return false;
    // The words match exactly and in lower case; any other text must read as a decimal number.
    if (!strcmp(s, "on") || !strcmp(s, "true")) d = 1, ok = true;
    else if (!strcmp(s, "off") || !strcmp(s, "false")) d = 0, ok = true;
    else ok = n > 0 && wick_ctl_read_decimal(s, n, &d);
  }
  if (ok && out) *out = d;
  return ok;
}

bool wick_ctl_arg_string(const char *json, const char *name, char *buf, int cap) {
  if (!buf || cap <= 0) return false;
  wick_json_value v;
  if (!find_member(json, name, &v)) return false;
  if (v.type == WICK_JSON_STRING) {
    wick_json_string_copy(&v, buf, (size_t)cap, nullptr);
    return true;
  }
  if (v.type == WICK_JSON_NUMBER || v.type == WICK_JSON_BOOL) {
    // Strings may be cut, but a number is refused when it does not fit, since its first digits
    // would be a different value: 12345 with cap 4 would read as 123.
    if (v.len > (uint64_t)(cap - 1)) return false;
    // Copies the source text itself, so 1.50 stays "1.50" with no rounding or reformatting.
    memcpy(buf, v.start, (size_t)v.len);
    buf[v.len] = 0;
    return true;
  }
  // Null, objects and arrays have no text form here and leave buf unchanged.
  return false;
}
