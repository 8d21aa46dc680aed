#include "platform/plat_cdp_json.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Deepest nesting followed; deeper values count as malformed.
constexpr int kMaxDepth = 256;

size_t skip_ws(cdp_span s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

// Index just past the string starting at s[i] (a quote), or npos.
size_t skip_string(cdp_span s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

// Index just past the value starting at s[i], or npos when malformed.
size_t skip_value(cdp_span s, size_t i, int depth = 0) {
  if (i >= s.size() || depth > kMaxDepth) return std::string_view::npos;
  char c = s[i];
  if (c == '"') return skip_string(s, i);
  if (c == '{' || c == '[') {
    char close = c == '{' ? '}' : ']';
    i = skip_ws(s, i + 1);
    if (i < s.size() && s[i] == close) return i + 1;
    for (;;) {
      if (c == '{') {
        if (i >= s.size() || s[i] != '"') return std::string_view::npos;
        i = skip_ws(s, skip_string(s, i));
        if (i >= s.size() || s[i] != ':') return std::string_view::npos;
        i = skip_ws(s, i + 1);
      }
      i = skip_value(s, i, depth + 1);
      if (i == std::string_view::npos) return i;
      i = skip_ws(s, i);
      if (i >= s.size()) return std::string_view::npos;
      if (s[i] == close) return i + 1;
      if (s[i] != ',') return std::string_view::npos;
      i = skip_ws(s, i + 1);
    }
  }
  size_t j = i;
  while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '-' || s[j] == '+' || s[j] == '.')) ++j;
  return j == i ? std::string_view::npos : j;
}

cdp_span trim(cdp_span s) {
  size_t a = skip_ws(s, 0), b = s.size();
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\n' || s[b - 1] == '\r' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Whether the quoted key s (with quotes, no escapes expected) equals name.
bool key_is(cdp_span quoted, std::string_view name) {
  if (quoted.size() < 2) return false;
  cdp_span inner = quoted.substr(1, quoted.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return inner == name;
  return cdp_json_str(quoted) == name;
}

cdp_span member(cdp_span obj, std::string_view name) {
  obj = trim(obj);
  if (obj.empty() || obj[0] != '{') return {};
  size_t i = skip_ws(obj, 1);
  while (i < obj.size() && obj[i] == '"') {
    size_t kend = skip_string(obj, i);
    if (kend == std::string_view::npos) return {};
    cdp_span key = obj.substr(i, kend - i);
    i = skip_ws(obj, kend);
    if (i >= obj.size() || obj[i] != ':') return {};
    i = skip_ws(obj, i + 1);
    size_t vend = skip_value(obj, i);
    if (vend == std::string_view::npos) return {};
    if (key_is(key, name)) return obj.substr(i, vend - i);
    i = skip_ws(obj, vend);
    if (i >= obj.size() || obj[i] != ',') return {};
    i = skip_ws(obj, i + 1);
  }
  return {};
}

void put_utf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += (char)cp;
  } else if (cp < 0x800) {
    out += (char)(0xC0 | (cp >> 6));
    out += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += (char)(0xE0 | (cp >> 12));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  } else {
    out += (char)(0xF0 | (cp >> 18));
    out += (char)(0x80 | ((cp >> 12) & 0x3F));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  }
}

int hex4(cdp_span s, size_t i) {
  if (i + 4 > s.size()) return -1;
  int v = 0;
  for (size_t k = i; k < i + 4; ++k) {
    char c = s[k];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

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
  arr = trim(arr);
  if (arr.empty() || arr[0] != '[') return {};
  size_t i = skip_ws(arr, 1);
  if (i < arr.size() && arr[i] == ']') return {};
  for (size_t n = 0;; ++n) {
    size_t end = skip_value(arr, i);
    if (end == std::string_view::npos) return {};
    if (n == index) return arr.substr(i, end - i);
    i = skip_ws(arr, end);
    if (i >= arr.size() || arr[i] != ',') return {};
    i = skip_ws(arr, i + 1);
  }
}

size_t cdp_json_count(cdp_span arr) {
  size_t n = 0;
  while (!cdp_json_at(arr, n).empty()) ++n;
  return n;
}

bool cdp_json_is_string(cdp_span v) { return v.size() >= 2 && v[0] == '"' && v.back() == '"'; }

std::string cdp_json_str(cdp_span v, const char *fallback) {
  if (!cdp_json_is_string(v)) return fallback;
  std::string out;
  out.reserve(v.size());
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    char c = v[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i + 1 > v.size() - 1) break;
    switch (v[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        int u = hex4(v, i + 1);
        if (u < 0) return fallback;
        i += 4;
        uint32_t cp = (uint32_t)u;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 6 < v.size() && v[i + 1] == '\\' && v[i + 2] == 'u') {
          int lo = hex4(v, i + 3);
          if (lo >= 0xDC00 && lo < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + ((uint32_t)lo - 0xDC00);
            i += 6;
          }
        }
        if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
        put_utf8(out, cp);
        break;
      }
      default: out += v[i]; break;
    }
  }
  return out;
}

int64_t cdp_json_int(cdp_span v, int64_t fallback) {
  if (v.empty() || !(v[0] == '-' || (v[0] >= '0' && v[0] <= '9'))) return fallback;
  std::string t(v);
  char *end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) return fallback;
  if (d > 9.2e18 || d < -9.2e18) return fallback;
  if (t.find_first_of(".eE") == std::string::npos) return std::strtoll(t.c_str(), nullptr, 10);
  return (int64_t)d;
}

double cdp_json_num(cdp_span v, double fallback) {
  if (v.empty() || !(v[0] == '-' || (v[0] >= '0' && v[0] <= '9'))) return fallback;
  std::string t(v);
  return std::strtod(t.c_str(), nullptr);
}

bool cdp_json_bool(cdp_span v, bool fallback) {
  if (v == "true") return true;
  if (v == "false") return false;
  return fallback;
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
  if (n == 2 && c < 0xC2) return 0;
  if (n == 3) {
    unsigned char c1 = (unsigned char)s[i + 1];
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return 0;
  }
  if (n == 4) {
    unsigned char c1 = (unsigned char)s[i + 1];
    if ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90)) return 0;
  }
  return n;
}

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
  cdp_span t = trim(text);
  if (t.empty() || t[0] != '{') return false;
  return skip_value(t, 0) == t.size();
}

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
