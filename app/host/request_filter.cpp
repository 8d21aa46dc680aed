/*
 * Decides which of a page's requests are refused and tallies the other-site hosts it contacted.
 * The block list and the tally are plain globals without a lock, so they belong to the UI thread.
 * Other threads read an immutable snapshot instead, rebuilt whenever the list is set or the page
 * address changes. Verdict and bookkeeping are separate steps: request_filter_judge counts the
 * host, then request_filter_blocked marks that entry and raises the total. A new navigation
 * empties the tally but leaves list and snapshot alone.
 */
#include "app/host/request_filter.h"

#include "app/host/webview_site.h"
#include "kit/ui/wick_json.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct host_seen {
  int32_t count = 0;
  bool blocked = false;
};

// A page could request any number of distinct hosts; the map keeps the first ones only.
constexpr size_t max_seen_hosts = 4096;

bool g_on = false;
std::vector<std::string> g_hosts;
std::map<std::string, host_seen> g_seen;  // ordered by host, byte order
int32_t g_blocked = 0;

// What request_filter_judge_fast reads on other threads: replaced whole, never changed in place.
struct filter_view {
  bool on = false;
  std::vector<std::string> hosts;
  std::string page_url, page_host;
};
std::mutex g_view_mu;
std::shared_ptr<const filter_view> g_view;

// Only the pointer is copied under the lock; the caller's reference keeps its snapshot alive while
// a newer one is published.
std::shared_ptr<const filter_view> current_view() {
  std::lock_guard<std::mutex> g(g_view_mu);
  return g_view;
}

// A null page_url keeps the address of the previous snapshot, while an empty string clears it.
void publish_view(const char *page_url) {
  auto v = std::make_shared<filter_view>();
  v->on = g_on;
  v->hosts = g_hosts;
  // Read before g_view_mu is taken below: current_view locks the same non-recursive mutex.
  std::shared_ptr<const filter_view> old = current_view();
  v->page_url = page_url ? page_url : old ? old->page_url : std::string();
  v->page_host = webview_url_host(v->page_url.c_str());
  std::lock_guard<std::mutex> g(g_view_mu);
  g_view = std::move(v);
}

bool listed_in(const std::vector<std::string> &hosts, const char *host) {
  if (!host || !*host) return false;
  size_t hl = std::strlen(host);
  for (const std::string &e : hosts) {
    if (hl == e.size() && std::memcmp(host, e.data(), hl) == 0) return true;
    // For entry "example.com" (11 bytes), "ads.example.com" (15) has its dot at index 3 and
    // matches; "badexample.com" (14) has a "d" at index 2 and does not.
    if (hl > e.size() && host[hl - e.size() - 1] == '.' && std::memcmp(host + hl - e.size(), e.data(), e.size()) == 0)
      return true;
  }
  return false;
}

}  // namespace

bool request_filter_is_entry(const char *p, size_t len) {
  if (len == 0 || len > 253 || p[0] == '.') return false;
  for (size_t i = 0; i < len; ++i) {
    char c = p[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    // The look-ahead stops at the last byte, so a single trailing dot is accepted.
    if (!ok || (c == '.' && i + 1 < len && p[i + 1] == '.')) return false;
  }
  return true;
}

size_t webview_set_block_list(bool on, const char *text, size_t len) {
  g_on = on;
  g_hosts.clear();
  if (!text) {
    publish_view(nullptr);
    return 0;
  }
  const char *p = text, *end = text + len;
  while (p < end) {
    // The search is bounded by length rather than by a terminator, because the text may contain
    // zero bytes.
    const char *nl = (const char *)std::memchr(p, '\n', (size_t)(end - p));
    size_t n = (size_t)((nl ? nl : end) - p);
    while (n > 0 && (p[n - 1] == '\r' || p[n - 1] == ' ')) --n;
    // Only the line's end was trimmed, so a leading blank makes it fail here. Duplicates are kept
    // and counted.
    if (request_filter_is_entry(p, n)) g_hosts.emplace_back(p, n);
    if (!nl) break;
    p = nl + 1;
  }
  publish_view(nullptr);
  return g_hosts.size();
}

size_t webview_set_block_list(bool on, const char *text) {
  return webview_set_block_list(on, text, text ? std::strlen(text) : 0);
}

bool webview_block_list_on(void) { return g_on; }
int webview_blocked_count(void) { return g_blocked; }

bool request_filter_listed(const char *host) { return listed_in(g_hosts, host); }

request_verdict request_filter_judge(const request_info *req) {
  if (!req || !req->url) return REQUEST_PASS;
  request_filter_set_page(req->page_url);
  if (req->main_document) return REQUEST_PASS;
  std::string host = webview_url_host(req->url);
  std::string page_host = webview_url_host(req->page_url);
  if (!webview_other_site(host, page_host)) return REQUEST_PASS;
  auto it = g_seen.find(host);
  // Once the map is full a new host goes uncounted, but it still gets its verdict below.
  if (it != g_seen.end()) ++it->second.count;
  else if (g_seen.size() < max_seen_hosts) g_seen[host].count = 1;
  return g_on && request_filter_listed(host.c_str()) ? REQUEST_BLOCK : REQUEST_PASS;
}

void request_filter_set_page(const char *page_url) {
  std::shared_ptr<const filter_view> v = current_view();
  const char *now = page_url ? page_url : "";
  // request_filter_judge comes here for every request; without this test each one would copy the
  // whole host list.
  if (v && v->page_url == now) return;
  publish_view(now);
}

bool request_filter_judge_fast(const char *url, const char *resource_type, request_verdict *verdict) {
  // A document request may start a navigation: the UI thread judges those.
  if (!url || !verdict || (resource_type && std::strcmp(resource_type, "Document") == 0)) return false;
  std::shared_ptr<const filter_view> v = current_view();
  if (!v) return false;
  std::string host = webview_url_host(url);
  *verdict = v->on && webview_other_site(host, v->page_host) && listed_in(v->hosts, host.c_str()) ? REQUEST_BLOCK
                                                                                                   : REQUEST_PASS;
  return true;
}

void request_filter_blocked(const char *url) {
  auto it = g_seen.find(webview_url_host(url));
  // A host left out of the full map has no entry to mark, yet the total still rises.
  if (it != g_seen.end()) it->second.blocked = true;
  ++g_blocked;
}

void request_filter_page_started(void) {
  g_seen.clear();
  g_blocked = 0;
}

size_t webview_hosts_json(char *buf, size_t capacity) {
  // Stops before an entry once the text passes capacity - 160, and before one that would not fit,
  // so the array written is always whole.
  size_t limit = capacity > 160 ? capacity - 160 : 0;
  wick_json_writer w;
  wick_json_writer_init(&w, buf, capacity);
  wick_json_write_char(&w, '[');
  bool first = true;
  for (const auto &[host, seen] : g_seen) {
    // With a capacity of 160 or less the limit is 0, which the opening bracket already exceeds, so
    // the result is an empty array.
    if (w.len > limit) break;
    wick_json_writer e;
    char entry[512];
    wick_json_writer_init(&e, entry, sizeof entry);
    if (!first) wick_json_write_char(&e, ',');
    wick_json_write_raw(&e, "{\"host\":");
    wick_json_write_string(&e, host.data(), host.size());
    wick_json_write_raw(&e, ",\"n\":");
    wick_json_write_raw(&e, std::to_string(seen.count).c_str());
    wick_json_write_raw(&e, seen.blocked ? ",\"blocked\":true}" : ",\"blocked\":false}");
    if (e.len >= sizeof entry) continue;  // no real host name is that long
    if (w.len + e.len + 2 > capacity) break;
    wick_json_write_bytes(&w, entry, e.len);
    // Cleared only after an entry was really written, so a skipped one leaves no stray comma.
    first = false;
  }
  wick_json_write_char(&w, ']');
  return (size_t)wick_json_writer_finish(&w);
}
