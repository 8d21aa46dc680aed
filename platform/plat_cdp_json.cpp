/*
 * Looks up and converts values inside protocol messages without building a tree: a lookup walks
 * the text and returns a view into it. Typed reads wrap such a view as a kit value and give the
 * fallback when the type is wrong. The rest writes strings as JSON and decodes base64. Text must
 * pass cdp_json_valid before a lookup and must outlive the spans taken from it.
 */
#include "platform/plat_cdp_json.h"

#include "kit/ui/wick_json.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

cdp_span trim(cdp_span s) {
  size_t a = 0, b = s.size();
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (a < b && ws(s[a])) ++a;
  while (b > a && ws(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// A view of already validated text, typed by its first byte as the kit's reader types it.
wick_json_value view(cdp_span s) {
  // The first byte alone decides the type, as the text was validated before. An absent value is
  // empty text and gets WICK_JSON_NONE.
  s = trim(s);
  wick_json_value v{WICK_JSON_NONE, s.data(), (uint64_t)s.size()};
  if (s.empty()) return v;
  char c = s[0];
  v.type = c == 'n' ? WICK_JSON_NULL
           : c == 't' || c == 'f' ? WICK_JSON_BOOL
           : c == '-' || (c >= '0' && c <= '9') ? WICK_JSON_NUMBER
           : c == '"' ? WICK_JSON_STRING
           : c == '[' ? WICK_JSON_ARRAY
           : c == '{' ? WICK_JSON_OBJECT
                      : WICK_JSON_NONE;
  return v;
}

cdp_span span_of(const wick_json_value &v) { return cdp_span(v.start, (size_t)v.len); }

cdp_span member(cdp_span obj, std::string_view name) {
  wick_json_value o = view(obj);
  if (o.type != WICK_JSON_OBJECT) return {};
  // name may be a slice of a longer path, so it has no terminator of its own for c_str.
  std::string key(name);
  wick_json_iter it;
  wick_json_iter_init(&it, &o);
  wick_json_value k, v;
  // With duplicate keys the first match wins.
  while (wick_json_next_member(&it, &k, &v))
    if (wick_json_key_is(&k, key.c_str())) return span_of(v);
  return {};
}

}  // namespace

bool cdp_json_valid(std::string_view text) { return wick_json_parse(text.data(), text.size(), nullptr, nullptr, 0); }

// Each dot goes one level down: "params.response.status" looks up params, then response, then
// status. A member missing on the way gives an empty span, and an empty path gives the whole
// value, trimmed. A key that itself contains a dot cannot be reached.
cdp_span cdp_json_get(cdp_span json, std::string_view path) {
  cdp_span cur = json;
  while (!path.empty()) {
    size_t dot = path.find('.');
    cur = member(cur, path.substr(0, dot));
    if (cur.empty()) return {};
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return trim(cur);
}

cdp_span cdp_json_at(cdp_span arr, size_t index) {
  wick_json_value a = view(arr);
  if (a.type != WICK_JSON_ARRAY) return {};
  wick_json_iter it;
  wick_json_iter_init(&it, &a);
  wick_json_value v;
  for (size_t n = 0; wick_json_next_element(&it, &v); ++n)
    if (n == index) return span_of(v);
  return {};
}

size_t cdp_json_count(cdp_span arr) {
  wick_json_value a = view(arr);
  if (a.type != WICK_JSON_ARRAY) return 0;
  wick_json_iter it;
  wick_json_iter_init(&it, &a);
  wick_json_value v;
  size_t n = 0;
  while (wick_json_next_element(&it, &v)) ++n;
  return n;
}

bool cdp_json_is_string(cdp_span v) { return view(v).type == WICK_JSON_STRING; }

std::string cdp_json_str(cdp_span s, const char *fallback) {
  wick_json_value v = view(s);
  if (v.type != WICK_JSON_STRING) return fallback;
  // Unescaped text is never longer than its escaped form.
  std::string out(s.size() + 1, '\0');
  size_t n = wick_json_string_copy(&v, out.data(), out.size(), nullptr);
  out.resize(n);
  return out;
}

int64_t cdp_json_int(cdp_span s, int64_t fallback) {
  wick_json_value v = view(s);
  int64_t i = 0;
  if (wick_json_get_int64(&v, &i)) return i;
  double d = 0;
  // The bounds lie just inside the int64_t range, because converting a double beyond it is
  // undefined. 12.7 read this way gives 12; 1e30 gives the fallback.
  if (wick_json_get_double(&v, &d) && d > -9.2e18 && d < 9.2e18) return (int64_t)d;
  return fallback;
}

double cdp_json_num(cdp_span s, double fallback) {
  wick_json_value v = view(s);
  double d = 0;
  return wick_json_get_double(&v, &d) ? d : fallback;
}

bool cdp_json_bool(cdp_span s, bool fallback) {
  wick_json_value v = view(s);
  bool b = false;
  return wick_json_get_bool(&v, &b) ? b : fallback;
}

std::string cdp_str(cdp_span json, std::string_view path, const char *fallback) {
  return cdp_json_str(cdp_json_get(json, path), fallback);
}
int64_t cdp_int(cdp_span json, std::string_view path, int64_t fallback) {
  return cdp_json_int(cdp_json_get(json, path), fallback);
}
bool cdp_bool(cdp_span json, std::string_view path, bool fallback) {
  return cdp_json_bool(cdp_json_get(json, path), fallback);
}

// Length of the valid UTF-8 sequence at s[i], or 0.
static size_t utf8_len(std::string_view s, size_t i) {
  unsigned char c = (unsigned char)s[i];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if (((unsigned char)s[i + k] >> 6) != 2) return 0;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII.
  if (n == 2 && c < 0xC2) return 0;
  if (n == 3) {
    unsigned char c1 = (unsigned char)s[i + 1];
    // After 0xE0 a second byte below 0xA0 is overlong; after 0xED one from 0xA0 up makes a
    // surrogate.
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return 0;
  }
  if (n == 4) {
    unsigned char c1 = (unsigned char)s[i + 1];
    // After 0xF0 a second byte below 0x90 is overlong; anything past 0xF4 0x8F lies beyond
    // U+10FFFF.
    if ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90)) return 0;
  }
  return n;
}

// s must not view into out, since appending can move out's buffer.
void cdp_json_quote(std::string &out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
      ++i;
    } else if (c < 0x20) {
      if (c == '\n') out += "\\n";
      else if (c == '\t') out += "\\t";
      else if (c == '\r') out += "\\r";
      else {
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
      }
      ++i;
    } else if (c < 0x80) {
      out += (char)c;
      ++i;
    } else {
      size_t n = utf8_len(s, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        // Skipping just one byte keeps a valid character that follows the bad one.
        ++i;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
    }
  }
  out += '"';
}

std::string cdp_json_quoted(std::string_view text) {
  std::string out;
  cdp_json_quote(out, text);
  return out;
}

bool cdp_json_is_object(std::string_view text) {
  wick_json_value root;
  // Only an object root passes; an array is refused.
  return wick_json_parse(text.data(), text.size(), &root, nullptr, 0) && root.type == WICK_JSON_OBJECT;
}

// Six bits enter acc per character, and a byte leaves once eight are held: "TWE=" gives 'M' at the
// W with four bits left, then 'a' at the E with two left, which are dropped. Input after '=' is
// not looked at. On false, out keeps the bytes decoded so far.
bool cdp_base64_decode(std::string_view in, std::string &out) {
  static const std::array<int8_t, 256> table = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    const char *a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[(unsigned char)a[i]] = (int8_t)i;
    return t;
  }();
  out.clear();
  out.reserve(in.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : in) {
    if (ch == '=') break;
    if (ch == '\n' || ch == '\r') continue;
    int v = table[(unsigned char)ch];
    if (v < 0) return false;
    acc = (acc << 6) | (uint32_t)v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += (char)((acc >> bits) & 0xFF);
    }
  }
  return true;
}
