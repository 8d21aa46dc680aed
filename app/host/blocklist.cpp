#include "app/host/blocklist.h"

#include "app/app_state.h"
#include "app/host/request_filter.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t max_file_bytes = 4u << 20;  // a larger file is not read
constexpr size_t max_host_bytes = 120;       // a host the commands accept
constexpr size_t max_listed_line = 130;      // block.list leaves longer lines out
constexpr size_t max_page_bytes = 300;       // of the page address block.seen shows

// Advertising networks and exchanges, tag managers, analytics, session recording, social pixels,
// A/B testing, error and performance monitoring, marketing automation and push notifications.
const char *const default_hosts[] = {
    "doubleclick.net",
    "googlesyndication.com",
    "googleadservices.com",
    "adnxs.com",
    "adsrvr.org",
    "rubiconproject.com",
    "pubmatic.com",
    "openx.net",
    "criteo.com",
    "criteo.net",
    "taboola.com",
    "outbrain.com",
    "casalemedia.com",
    "advertising.com",
    "adform.net",
    "smartadserver.com",
    "33across.com",
    "sharethrough.com",
    "indexww.com",
    "bidswitch.net",
    "mathtag.com",
    "moatads.com",
    "serving-sys.com",
    "yieldmo.com",
    "teads.tv",
    "amazon-adsystem.com",
    "adroll.com",
    "quantserve.com",
    "scorecardresearch.com",
    "demdex.net",
    "everesttech.net",
    "rlcdn.com",
    "bluekai.com",
    "krxd.net",
    "exelator.com",
    "contextweb.com",
    "lijit.com",
    "gumgum.com",
    "3lift.com",
    "zemanta.com",
    "revcontent.com",
    "mgid.com",
    "popads.net",
    "propellerads.com",
    "adcolony.com",
    "applovin.com",
    "googletagmanager.com",
    "googletagservices.com",
    "tealiumiq.com",
    "ensighten.com",
    "tagcommander.com",
    "google-analytics.com",
    "omtrdc.net",
    "2o7.net",
    "chartbeat.com",
    "chartbeat.net",
    "mixpanel.com",
    "segment.io",
    "cdn.segment.com",
    "amplitude.com",
    "heapanalytics.com",
    "kissmetrics.io",
    "parsely.com",
    "statcounter.com",
    "comscore.com",
    "hotjar.com",
    "hotjar.io",
    "fullstory.com",
    "mouseflow.com",
    "clarity.ms",
    "crazyegg.com",
    "luckyorange.com",
    "smartlook.com",
    "inspectlet.com",
    "connect.facebook.net",
    "px.ads.linkedin.com",
    "snap.licdn.com",
    "analytics.twitter.com",
    "ads-twitter.com",
    "ct.pinterest.com",
    "analytics.tiktok.com",
    "sc-static.net",
    "tr.snapchat.com",
    "optimizely.com",
    "abtasty.com",
    "visualwebsiteoptimizer.com",
    "kameleoon.eu",
    "nr-data.net",
    "ingest.sentry.io",
    "bugsnag.com",
    "browser-intake-datadoghq.com",
    "hs-analytics.net",
    "hs-scripts.com",
    "pardot.com",
    "mktoresp.com",
    "klaviyo.com",
    "onesignal.com",
    "pushwoosh.com",
};

std::string g_path;
std::string g_text;          // the file's text as last read
bool g_have_text = false;    // g_text holds the file as read (false: nothing read, or the file was unreadable)
bool g_on = false;
plat_file_id g_file_id{};
std::string g_list_text;     // the text the filter was given last
bool g_list_set = false;
bool g_using_defaults = false;  // the file had lines but no host among them: the defaults block
size_t g_ignored_told = 0;      // the count of ignored lines last said on standard error

std::string default_text(void) {
  std::string t;
  for (const char *h : default_hosts) {
    t += h;
    t += '\n';
  }
  return t;
}

// A line without its trailing carriage returns and blanks.
size_t trimmed_len(const char *p, size_t len) {
  while (len > 0 && (p[len - 1] == '\r' || p[len - 1] == ' ')) --len;
  return len;
}

// Calls f(line, trimmed length, whole length with its line feed) for every line of text.
template <typename F> void for_each_line(const std::string &text, F &&f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    f(text.data() + pos, trimmed_len(text.data() + pos, end - pos), (nl == std::string::npos ? end : nl + 1) - pos);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
}

// A line that is neither empty, a comment nor a host name: it blocks nothing and is reported.
bool is_junk(const char *p, size_t len) { return len > 0 && p[0] != '#' && !request_filter_is_entry(p, len); }

size_t junk_count(const std::string &text) {
  size_t n = 0;
  for_each_line(text, [&](const char *p, size_t len, size_t) { n += is_junk(p, len); });
  return n;
}

bool write_file(const std::string &text) {
  const std::string &path = blocklist_path();
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) plat_make_dirs(path.substr(0, slash));
  return plat_file_replace(path, text);
}

// Reads the file into g_text. A missing file gets the default list first; a file that exists but
// cannot be read is never taken for a missing one, so the user's list is not overwritten.
plat_read_result read_file(void) {
  std::string text;
  plat_read_result r = plat_file_read(blocklist_path(), &text, max_file_bytes);
  if (r == PLAT_READ_MISSING && blocklist_write_default()) r = plat_file_read(blocklist_path(), &text, max_file_bytes);
  if (r == PLAT_READ_OK) {
    g_text.swap(text);
    g_have_text = true;
  } else {
    g_have_text = false;
  }
  return r;
}

}  // namespace

void blocklist_set_path(const std::string &path) {
  // Another file: nothing of the last one stays, so the first load decides as at start-up.
  g_path = path;
  g_text.clear();
  g_have_text = g_list_set = g_using_defaults = false;
  g_list_text.clear();
  g_file_id = plat_file_id{};
  g_ignored_told = 0;
}

const std::string &blocklist_path(void) {
  if (g_path.empty()) g_path = plat_join(plat_family_dir(), "wickpane-block.txt");
  return g_path;
}

const char *blocklist_text(void) { return g_have_text ? g_text.c_str() : ""; }

const char *const *blocklist_defaults(size_t *count) {
  if (count) *count = sizeof default_hosts / sizeof default_hosts[0];
  return default_hosts;
}

bool blocklist_write_default(void) { return write_file(default_text()); }

bool blocklist_load(bool on) {
  g_on = on;
  if (read_file() == PLAT_READ_OK) {
    g_list_text = g_text;
    g_list_set = true;
  } else if (!g_list_set) {
    // Unreadable before anything was loaded: block the defaults, without touching the file.
    g_list_text = default_text();
    g_list_set = true;
  }
  size_t junk = junk_count(g_list_text);
  size_t entries = webview_set_block_list(on, g_list_text.data(), g_list_text.size());
  // A file of lines none of which is a host (a damaged or foreign file) must not switch blocking off.
  g_using_defaults = entries == 0 && junk > 0;
  if (g_using_defaults) {
    std::string defaults = default_text();
    webview_set_block_list(on, defaults.data(), defaults.size());
  }
  if (junk != g_ignored_told) {
    if (junk > 0)
      std::fprintf(stderr, "wickpane: block list: %zu line(s) of %s are not host names and block nothing%s\n", junk,
                   blocklist_path().c_str(), g_using_defaults ? "; the default list blocks meanwhile" : "");
    g_ignored_told = junk;
  }
  g_file_id = plat_file_identity(blocklist_path());
  return g_file_id.exists;
}

bool blocklist_file_changed(void) { return !(plat_file_identity(blocklist_path()) == g_file_id); }

bool blocklist_readable(void) { return g_have_text; }

namespace {

enum edit_result { EDIT_UNCHANGED, EDIT_CHANGED, EDIT_FAILED };

// Works on the file as it is now, so a change another window made a moment ago is kept.
edit_result edit_host(const char *host, bool add) {
  if (read_file() != PLAT_READ_OK) return EDIT_FAILED;
  size_t hl = std::strlen(host);
  bool present = false;
  for_each_line(g_text, [&](const char *p, size_t len, size_t) {
    if (len == hl && std::memcmp(p, host, hl) == 0) present = true;
  });
  if (add == present) return EDIT_UNCHANGED;
  std::string out;
  if (add) {
    out = g_text;
    if (!out.empty() && out.back() != '\n') out += '\n';  // a last line without its end keeps its own line
    out.append(host, hl);
    out += '\n';
  } else {
    // Every other line stays as it is, bytes and line end included (empty ones go): a line this
    // program does not understand is the user's, never dropped.
    for_each_line(g_text, [&](const char *p, size_t len, size_t whole) {
      if (len == 0 || (len == hl && std::memcmp(p, host, hl) == 0)) return;
      out.append(p, whole);
      if (out.back() != '\n') out += '\n';
    });
  }
  if (!write_file(out)) return EDIT_FAILED;
  blocklist_load(g_on);
  return EDIT_CHANGED;
}

}  // namespace

bool blocklist_set_host(const char *host, bool add) { return host && *host && edit_host(host, add) == EDIT_CHANGED; }

// --- The "block." commands -------------------------------------------------------------------------

namespace {

const char *bool_text(bool b) { return b ? "true" : "false"; }

// Lower-cases the "host" member and checks it: 1..120 bytes of letters, digits, "-" and ".",
// not beginning with "." and without "..".
bool arg_host(const char *args, char *host, size_t size) {
  host[0] = 0;
  if (!args) return false;
  wick_json_value root;
  if (!wick_json_parse(args, std::strlen(args), &root, nullptr, 0) || root.type != WICK_JSON_OBJECT) return false;
  wick_json_iter it;
  wick_json_iter_init(&it, &root);
  wick_json_value key, val;
  while (wick_json_next_member(&it, &key, &val)) {
    if (!wick_json_key_is(&key, "host")) continue;
    if (val.type != WICK_JSON_STRING) return false;
    uint32_t flags = 0;
    size_t n = wick_json_string_copy(&val, host, size, &flags);
    if (flags || n == 0 || n > max_host_bytes || std::strlen(host) != n) return false;
    for (size_t i = 0; i < n; ++i)
      if (host[i] >= 'A' && host[i] <= 'Z') host[i] = (char)(host[i] - 'A' + 'a');
    return request_filter_is_entry(host, n);
  }
  return false;
}

size_t answer_error(char *answer, size_t capacity, const char *message) {
  wick_json_writer w;
  wick_json_writer_init(&w, answer, capacity);
  wick_json_write_raw(&w, "{\"ok\":false,\"error\":");
  wick_json_write_string(&w, message, std::strlen(message));
  wick_json_write_char(&w, '}');
  return (size_t)wick_json_writer_finish(&w);
}

const char *const unreadable_error = "block list file cannot be read";

// The length of text as a JSON string, escapes included.
uint64_t quoted_len(const char *p, size_t len) {
  wick_json_writer m;
  wick_json_writer_init(&m, nullptr, 0);
  wick_json_write_string(&m, p, len);
  return m.len;
}

constexpr size_t max_ignored_shown = 80;  // bytes of an ignored line block.list shows

void cmd_list(char *answer, size_t capacity) {
  if (!g_have_text) {
    answer_error(answer, capacity, unreadable_error);
    return;
  }
  wick_json_writer w;
  wick_json_writer_init(&w, answer, capacity);
  std::string head = std::string("{\"ok\":true,\"on\":") + bool_text(g_on) +
                     ",\"blocked_on_this_page\":" + std::to_string(webview_blocked_count()) + ",\"hosts\":[";
  wick_json_write_raw(&w, head.c_str());
  size_t junk = junk_count(g_text);
  // What must still follow the lists: their ends, the flag and the NUL.
  const uint64_t tail = sizeof "],\"ignored\":[],\"using_defaults\":true}";
  // Each entry is measured first, so the answer stops before one that would not fit and stays whole.
  auto fits = [&](uint64_t more) { return w.len + more + tail <= capacity; };
  bool first = true, full = false;
  for_each_line(g_text, [&](const char *p, size_t len, size_t) {
    if (full || len == 0 || len >= max_listed_line || is_junk(p, len)) return;
    uint64_t q = quoted_len(p, len) + (first ? 0 : 1);
    if (!fits(q)) {
      full = true;
      return;
    }
    if (!first) wick_json_write_char(&w, ',');
    first = false;
    wick_json_write_string(&w, p, len);
  });
  wick_json_write_char(&w, ']');
  if (junk > 0) {
    // The lines that block nothing, by line number, each shown cut at a whole character.
    wick_json_write_raw(&w, ",\"ignored\":[");
    first = true;
    full = false;
    size_t line = 0;
    for_each_line(g_text, [&](const char *p, size_t len, size_t) {
      ++line;
      if (full || !is_junk(p, len)) return;
      size_t shown = len;
      if (shown > max_ignored_shown) {
        shown = max_ignored_shown;
        while (shown > 0 && ((unsigned char)p[shown] & 0xC0) == 0x80) --shown;
      }
      // A zero byte would end the shown text: it shows as U+FFFD like any byte that is no text.
      std::string text;
      for (size_t i = 0; i < shown; ++i) text += p[i] ? std::string(1, p[i]) : std::string("\xEF\xBF\xBD");
      std::string item = std::string(first ? "" : ",") + "{\"line\":" + std::to_string(line) + ",\"text\":";
      uint64_t q = item.size() + quoted_len(text.data(), text.size()) + 1;
      if (!fits(q)) {
        full = true;
        return;
      }
      first = false;
      wick_json_write_raw(&w, item.c_str());
      wick_json_write_string(&w, text.data(), text.size());
      wick_json_write_char(&w, '}');
    });
    wick_json_write_char(&w, ']');
  }
  if (g_using_defaults) wick_json_write_raw(&w, ",\"using_defaults\":true");
  wick_json_write_char(&w, '}');
  if (wick_json_writer_finish(&w) >= capacity) answer_error(answer, capacity, "answer buffer too small");
}

void cmd_set(const char *args, bool add, char *answer, size_t capacity) {
  char host[2048];
  if (!arg_host(args, host, sizeof host)) {
    answer_error(answer, capacity, "host: a name like tracker.example.com");
    return;
  }
  edit_result r = edit_host(host, add);
  if (r == EDIT_FAILED) {
    answer_error(answer, capacity, g_have_text ? "block list file cannot be written" : unreadable_error);
    return;
  }
  wick_json_writer w;
  wick_json_writer_init(&w, answer, capacity);
  wick_json_write_raw(&w, "{\"ok\":true,\"host\":");
  wick_json_write_string(&w, host, std::strlen(host));
  wick_json_write_raw(&w, ",\"changed\":");
  wick_json_write_raw(&w, bool_text(r == EDIT_CHANGED));
  wick_json_write_raw(&w, ",\"on\":");
  wick_json_write_raw(&w, bool_text(g_on));
  wick_json_write_char(&w, '}');
  wick_json_writer_finish(&w);
}

void cmd_reset(char *answer, size_t capacity) {
  if (!blocklist_write_default()) {
    answer_error(answer, capacity, "block list file cannot be written");
    return;
  }
  blocklist_load(g_on);
  wick_json_writer w;
  wick_json_writer_init(&w, answer, capacity);
  wick_json_write_raw(&w, "{\"ok\":true}");
  wick_json_writer_finish(&w);
}

void cmd_seen(char *answer, size_t capacity) {
  // The address is cut at a whole character, then escaped.
  size_t n = std::strlen(app_url);
  if (n > max_page_bytes) {
    n = max_page_bytes;
    while (n > 0 && ((unsigned char)app_url[n] & 0xC0) == 0x80) --n;
  }
  wick_json_writer w;
  wick_json_writer_init(&w, answer, capacity);
  wick_json_write_raw(&w, "{\"ok\":true,\"page\":");
  wick_json_write_string(&w, app_url, n);
  wick_json_write_raw(&w, ",\"blocked\":");
  wick_json_write_raw(&w, std::to_string(webview_blocked_count()).c_str());
  wick_json_write_raw(&w, ",\"others\":");
  size_t room = capacity > w.len + 4 ? capacity - (size_t)w.len - 4 : 0;
  std::string others(room > 3 ? room : 3, '\0');
  webview_hosts_json(others.data(), others.size());
  wick_json_write_raw(&w, others.c_str());
  wick_json_write_char(&w, '}');
  wick_json_writer_finish(&w);
}

}  // namespace

bool blocklist_tool(const char *name, const char *args_json, char *answer, size_t capacity) {
  if (!name || std::strncmp(name, "block.", 6) != 0) return false;
  const char *cmd = name + 6;
  if (std::strcmp(cmd, "list") == 0) cmd_list(answer, capacity);
  else if (std::strcmp(cmd, "add") == 0) cmd_set(args_json, true, answer, capacity);
  else if (std::strcmp(cmd, "remove") == 0) cmd_set(args_json, false, answer, capacity);
  else if (std::strcmp(cmd, "reset") == 0) cmd_reset(answer, capacity);
  else if (std::strcmp(cmd, "seen") == 0) cmd_seen(answer, capacity);
  else return false;
  return true;
}
