// A 200-image page served on 127.0.0.1, loaded to the end of its loading, in headless Chromium:
//   BM_load_host:       through the page host, every request judged by its filter (the block list on)
//   BM_load_raw_fetch:  a raw DevTools client on its own engine pipe that intercepts every request and
//                       continues it at once: the floor for any intercepting host
//   BM_load_raw_plain:  the same raw client without interception
//   BM_load_raw_like_host: the intercepting raw client with the engine-side work the host turns on
//                       (network and runtime events, the screencast): where the host's extra time goes
//   BM_navigate_raw:    the raw client navigating to a small page (WICK_NAV_URL, else one of its own)
//                       and waiting for it to finish: the floor for an agent's navigate-and-wait
// Each load counts from Page.navigate until the main frame stops loading.
#include "app/host/blocklist.h"
#include "app/host/request_filter.h"
#include "app/host/webview.h"
#include "bench_pump.h"
#include "platform/plat_cdp_json.h"
#include "platform/plat_engine.h"
#include "platform/plat_engine_proc.h"
#include "test_http_server.h"
#include "test_support.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int kImages = 200;

// A 1x1 GIF.
const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
                              0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
                              0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

struct site {
  test_temp_dir dir;
  test_http_server http;
  site() {
    std::string html = "<!doctype html><title>images</title><body>";
    for (int i = 0; i < kImages; ++i) {
      std::string path = "/i/" + std::to_string(i) + ".gif";
      html += "<img width=8 height=8 src=\"" + path + "\">";
      http.route(path, test_http_response{200, "image/gif", std::string((const char *)kGif, sizeof kGif),
                                          {"Cache-Control: no-store"}});
    }
    http.route("/", test_http_response{200, "text/html; charset=utf-8", html, {"Cache-Control: no-store"}});
    http.route_html("/nav.html", "<!doctype html><title>nav</title><body><p>A small page.</p><button>Press</button>");
  }
};

site &the_site() {
  static site s;
  return s;
}

// ---------------------------------------------------------------- the page host

bool host_up() {
  // The default list, as a new profile has it: every request is judged against it.
  size_t n = 0;
  const char *const *hosts = blocklist_defaults(&n);
  std::string list;
  for (size_t i = 0; i < n; ++i) list += std::string(hosts[i]) + "\n";
  webview_set_block_list(true, list.c_str());
  return bench_host_start(the_site().dir.file("host-profile").c_str(), "about:blank");
}

bool host_load(const std::string &url) {
  int before = webview_completed_navigations();
  webview_navigate(url.c_str());
  return bench_pump_until([before] { return webview_completed_navigations() != before; });
}

void BM_load_host(benchmark::State &st) {
  if (!host_up() || !the_site().http.port) return st.SkipWithError("no engine");
  std::string url = the_site().http.url("/");
  for (auto _ : st)
    if (!host_load(url)) return st.SkipWithError("load did not end");
  st.counters["requests"] = benchmark::Counter((double)the_site().http.requests().size(), benchmark::Counter::kDefaults);
}
BENCHMARK(BM_load_host)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

// ---------------------------------------------------------------- a raw DevTools client

struct raw_client {
  plat_engine_process proc;
  std::string in, session, target;
  int next_id = 1;
  bool ok = false;

  explicit raw_client(const std::string &profile) {
    unsigned long code = 0;
    std::string bin = plat_engine_find_binary("");
    if (bin.empty() || !plat_engine_launch(bin, profile, {"--mute-audio"}, &proc, &code)) return;
    std::string r = call("", "Target.createTarget", "{\"url\":\"about:blank\"}");
    target = cdp_str(r, "result.targetId");
    r = call("", "Target.attachToTarget", "{\"targetId\":" + cdp_json_quoted(target) + ",\"flatten\":true}");
    session = cdp_str(r, "result.sessionId");
    ok = !session.empty() && !call(session, "Page.enable", "{}").empty();
  }
  ~raw_client() { plat_engine_kill(&proc, 1.0); }

  int send(const std::string &s, const char *method, const std::string &params) {
    int id = next_id++;
    std::string m = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
    if (!s.empty()) m += ",\"sessionId\":" + cdp_json_quoted(s);
    m += "}";
    m.push_back('\0');
    for (size_t off = 0; off < m.size();) {
      ssize_t w = write(proc.to_engine, m.data() + off, m.size() - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return -1;
      off += (size_t)w;
    }
    return id;
  }
  // The next whole message ("" when the engine is gone).
  std::string next() {
    for (;;) {
      size_t end = in.find('\0');
      if (end != std::string::npos) {
        std::string m = in.substr(0, end);
        in.erase(0, end + 1);
        return m;
      }
      char buf[65536];
      ssize_t n = read(proc.from_engine, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      in.append(buf, (size_t)n);
    }
  }
  std::string call(const std::string &s, const char *method, const std::string &params) {
    int id = send(s, method, params);
    for (std::string m = next(); id > 0 && !m.empty(); m = next())
      if (cdp_int(m, "id", -1) == id) return m;
    return {};
  }
  // Navigates and answers what the engine asks until the main frame stops loading.
  bool load(const std::string &url) {
    if (send(session, "Page.navigate", "{\"url\":" + cdp_json_quoted(url) + "}") < 0) return false;
    for (std::string m = next(); !m.empty(); m = next()) {
      std::string method = cdp_str(m, "method");
      if (method == "Fetch.requestPaused")
        send(session, "Fetch.continueRequest", "{\"requestId\":" + cdp_json_quoted(cdp_str(m, "params.requestId")) + "}");
      else if (method == "Page.screencastFrame")
        send(session, "Page.screencastFrameAck", "{\"sessionId\":" + std::to_string(cdp_int(m, "params.sessionId")) + "}");
      else if (method == "Page.frameStoppedLoading" && cdp_str(m, "params.frameId") == target)
        return true;
    }
    return false;
  }
};

// What the raw client turns on besides its own page events.
enum raw_setup { RAW_PLAIN, RAW_FETCH, RAW_LIKE_HOST };

void raw_loads(benchmark::State &st, raw_setup setup) {
  raw_client c(the_site().dir.file("raw-profile-" + std::to_string(setup)));
  if (!c.ok || !the_site().http.port) return st.SkipWithError("no engine");
  if (setup != RAW_PLAIN) c.call(c.session, "Fetch.enable", "{\"patterns\":[{\"urlPattern\":\"*\"}]}");
  if (setup == RAW_LIKE_HOST) {
    // The engine-side work the host asks for on every page: network events (the document's status),
    // runtime events, and the screencast at the window's size.
    c.call(c.session, "Network.enable", "{}");
    c.call(c.session, "Runtime.enable", "{}");
    c.call(c.session, "Emulation.setDeviceMetricsOverride",
           "{\"width\":1280,\"height\":800,\"deviceScaleFactor\":1,\"mobile\":false}");
    c.call(c.session, "Page.startScreencast",
           "{\"format\":\"jpeg\",\"quality\":80,\"everyNthFrame\":1,\"maxWidth\":1280,\"maxHeight\":800}");
  }
  std::string url = the_site().http.url("/");
  c.load(url);  // the first load warms the engine as the host's start did
  for (auto _ : st)
    if (!c.load(url)) return st.SkipWithError("load did not end");
}

void BM_load_raw_fetch(benchmark::State &st) { raw_loads(st, RAW_FETCH); }
BENCHMARK(BM_load_raw_fetch)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

void BM_load_raw_plain(benchmark::State &st) { raw_loads(st, RAW_PLAIN); }
BENCHMARK(BM_load_raw_plain)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

void BM_load_raw_like_host(benchmark::State &st) { raw_loads(st, RAW_LIKE_HOST); }
BENCHMARK(BM_load_raw_like_host)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

void BM_navigate_raw(benchmark::State &st) {
  raw_client c(the_site().dir.file("raw-nav-profile"));
  if (!c.ok || !the_site().http.port) return st.SkipWithError("no engine");
  const char *given = getenv("WICK_NAV_URL");
  std::string url = given && *given ? given : the_site().http.url("/nav.html");
  c.load(url + "?n=0");
  int n = 1;
  for (auto _ : st)
    if (!c.load(url + "?n=" + std::to_string(n++))) return st.SkipWithError("load did not end");
}
BENCHMARK(BM_navigate_raw)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

}  // namespace
