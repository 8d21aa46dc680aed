/*
 * Turns text typed in the address field into something to open, and offers a tail to finish it.
 * The text is trimmed, then tried as a full address, a local name and a dotted host before it
 * falls back to a percent-encoded search. Completion is separate: it compares the text with the
 * candidates in the order given and stops at the first match.
 */
#include "app/bar_typed.h"

#include <cstring>
#include <strings.h>

static const char *const kEngines[4] = {
    "https://duckduckgo.com/?q=",
    "https://www.google.com/search?q=",
    "https://www.bing.com/search?q=",
    "https://search.brave.com/search?q=",
};

const char *bar_search_prefix(int engine) { return kEngines[(engine >= 0 && engine <= 3) ? engine : 0]; }

static bool starts_with(const std::string &s, const char *p) { return s.compare(0, std::strlen(p), p) == 0; }

// Local names go over plain http: loopback and private-range prefixes, or a host whose last label
// is "local" (mDNS). Only the host counts, so "x.localnews.com" or "/a.local" stay public.
static bool is_local_address(const std::string &t) {
  if (starts_with(t, "localhost") || starts_with(t, "127.") || starts_with(t, "192.168.")) return true;
  size_t end = t.find_first_of("/:?#");
  std::string host = t.substr(0, end);
  // The size test keeps the pointer inside the string and refuses a bare ".local"; "nas.local:80"
  // has already been cut to "nas.local" and matches.
  return host.size() > 6 && strcasecmp(host.c_str() + host.size() - 6, ".local") == 0;
}

std::string bar_typed_address(const char *text, int engine) {
  std::string t(text ? text : "");
  if (t.size() > 4095) t.resize(4095);
  size_t b = t.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = t.find_last_not_of(" \t");
  t = t.substr(b, e - b + 1);
  bool space = t.find(' ') != std::string::npos;
  bool dot = t.find('.') != std::string::npos;
  if (t.find("://") != std::string::npos || starts_with(t, "about:") || starts_with(t, "data:") ||
      starts_with(t, "file:") || starts_with(t, "edge:"))
    return t;
  if (!space) {
    if (is_local_address(t)) return "http://" + t;
    if (dot) return "https://" + t;
  }
  std::string out = bar_search_prefix(engine);
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : t) {
    // One byte adds at most three characters, so stopping at 4092 keeps the result under 4096
    // bytes; a longer search is cut.
    if (out.size() + 4 >= 4096) break;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) {
      out += (char)c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool bar_completion(const char *t, const char *const *urls, int count, std::string *out) {
  size_t n = t ? std::strlen(t) : 0;
  if (n == 0 || n > 200 || std::strchr(t, ' ')) return false;
  for (int i = 0; i < count; ++i) {
    const char *u = urls[i];
    if (!u) continue;
    const char *after = std::strstr(u, "://");
    const char *v2 = after ? after + 3 : u;
    const char *v3 = strncasecmp(v2, "www.", 4) == 0 ? v2 + 4 : v2;
    for (const char *view : {u, v2, v3}) {
      if (std::strlen(view) <= n || strncasecmp(view, t, n) != 0) continue;
      std::string c = std::string(t) + (view + n);
      if (c.size() > 4095) c.resize(4095);
      // A lone closing slash goes, so "exa" completes to "example.com"; a slash after a path, in a
      // query or already typed stays.
      if (!c.empty() && c.back() == '/') {
        size_t sep = c.find("://");
        size_t p = sep == std::string::npos ? 0 : sep + 3;
        size_t first_slash = c.find('/', p);
        if (c.find('?', p) == std::string::npos && first_slash == c.size() - 1 && first_slash >= n) c.pop_back();
      }
      // Typed "example.com" against "example.com/" has no tail left once the slash goes, and that
      // ends the search without trying later candidates.
      if (c.size() <= n) return false;
      *out = c;
      return true;
    }
  }
  return false;
}
