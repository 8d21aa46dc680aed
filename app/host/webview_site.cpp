#include "app/host/webview_site.h"

#include "platform/plat_psl.h"

#include <cstring>
#include <unordered_map>

static bool equal_ascii_nocase(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string webview_url_host(const char *url) {
  if (!url) return std::string();
  const char *sep = std::strstr(url, "://");
  if (!sep) return std::string();
  // The scheme must be one of the four; a longer or other scheme gives no host.
  size_t scheme_len = (size_t)(sep - url);
  static const char *const schemes[] = {"http", "https", "ws", "wss"};
  bool known = false;
  for (const char *s : schemes)
    if (scheme_len == std::strlen(s) && equal_ascii_nocase(url, s, scheme_len)) known = true;
  if (!known) return std::string();
  const char *auth = sep + 3;
  size_t auth_len = std::strcspn(auth, "/?#\\");
  // User information ends at the authority's last "@" (a password may itself hold "@" or ":").
  const char *start = auth;
  for (size_t i = 0; i < auth_len; ++i)
    if (auth[i] == '@') start = auth + i + 1;
  const char *end = auth + auth_len;
  std::string host;
  if (start < end && *start == '[') {
    // An IPv6 literal keeps its colons up to the closing bracket.
    const char *close = (const char *)std::memchr(start, ']', (size_t)(end - start));
    if (!close) return std::string();
    end = close + 1;
  } else {
    const char *colon = (const char *)std::memchr(start, ':', (size_t)(end - start));
    if (colon) end = colon;
  }
  host.reserve((size_t)(end - start));
  for (const char *p = start; p < end; ++p) {
    unsigned char c = (unsigned char)*p;
    if (c >= 0x80) host += '?';
    else if (c >= 'A' && c <= 'Z') host += (char)(c - 'A' + 'a');
    else host += (char)c;
  }
  return host;
}

std::string webview_site_key(const std::string &host) {
  // Pages ask about the same few hosts again and again; the list lookup is the filter's main cost.
  constexpr size_t max_cached = 1024;
  thread_local std::unordered_map<std::string, std::string> cache;
  auto it = cache.find(host);
  if (it != cache.end()) return it->second;
  std::string domain = plat_psl_registrable_domain(host);
  if (domain.empty()) domain = host;
  if (cache.size() >= max_cached) cache.clear();
  cache.emplace(host, domain);
  return domain;
}

bool webview_other_site(const std::string &host_a, const std::string &host_b) {
  if (host_a.empty() || host_b.empty() || host_a == host_b) return false;
  return webview_site_key(host_a) != webview_site_key(host_b);
}
