// Page tools over MCP against the raw DevTools round trip of the same operation on the same pipe,
// on a local page in headless Chromium. Each MCP request is one loopback connection, as agents make
// them; the loop turns the way the main loop does (engine events, page answers, the MCP server).
// BM_Sdk* run the MCP TypeScript SDK's client (tests/app/mcp-client/mcp_bench.mjs) and report its
// own p50/p90 in microseconds. Counters p50_us / p90_us are per operation.
#include "app/agent/agent.h"
#include "app/agent/mcp.h"
#include "app/host/webview.h"
#include "platform/plat_clock.h"
#include "platform/plat_engine.h"
#include "platform/plat_file.h"
#include "platform/plat_tcp.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Times the same page operations by direct webview calls and by MCP requests, then splits one MCP
// call into phases and runs an external node client. All benchmarks share one env, which owns the
// engine, the page and the server and is built on first use. Client, server and engine handling
// share a single thread, so whoever waits for an answer must keep turning the loop. MCP calls wait
// through env::turn, while raw calls take their results straight from the webview's ring.
extern char **environ;

namespace {

// The heading's words are what BM_TextMcp looks for in the answer, so the two must change
// together.
const char *PAGE =
    "data:text/html,<!doctype html><title>bench</title><body><h1>Benchmark page</h1><p>"
    "Some words for page_text to read.</p><button>Press</button><input></body>";

struct env {
  bool ok = false;
  std::string dir;
  mcp_server *mcp = nullptr;
  std::map<int, std::string> raw;  // results of raw requests, by id
  // Raw ids count up from 1048576, one per request, so wait_raw can tell its own result from
  // others.
  int next_raw = 1 << 20;

  // Engine settings and bounds are given before webview_start, and the agent is tied to the
  // webview before the server that calls it is created. An early return leaves ok false, which
  // timed and BM_Sdk turn into a skipped benchmark.
  env() {
    char tmpl[] = "/tmp/wick-mcp-bench-XXXXXX";
    // mkdtemp replaces the X characters in tmpl itself, so tmpl holds the new path afterwards; on
    // failure /tmp is used directly.
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return;
    plat_engine_config cfg;
    cfg.use_broker = false;
    cfg.download_dir = dir + "/downloads";
    cfg.extra_args = {"--mute-audio"};
    webview_set_engine_config(&cfg);
    webview_set_bounds(0, 0, 1280, 800);
    if (!webview_start(nullptr, (dir + "/profile").c_str(), PAGE, true, true, false)) return;
    agent_use_webview();
    agent_set_page_size(1280, 800);
    agent_set_dir(dir + "/agent");
    mcp_options o{};
    o.port = 0;
    o.instance_id = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
    agent_mcp_hooks(&o.hooks);
    mcp = mcp_create(&o);
    mcp_listen(mcp);
    // The navigation count keeps a page that has not loaded yet from passing as an idle one.
    ok = until([] { return webview_get_state()->ready && webview_completed_navigations() > 0 && !webview_get_state()->loading; }, 60);
    // Let the first document settle so the helper is in place.
    until([this] { return eval_raw("typeof window.__wickAgent") == "\"object\""; }, 20);
  }
  // The server goes first because its hooks act on the page, which webview_shutdown ends.
  ~env() {
    mcp_destroy(mcp);
    webview_shutdown();
    SDL_Quit();
  }

  // One turn: engine events, page answers, the server; waits briefly for any socket or engine event.
  void turn() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) webview_handle_event(&ev);
    // The order carries an answer outward within one turn: the tick takes in what the engine sent,
    // the agent layer delivers it, and only then does the server get its poll.
    webview_tick();
    agent_deliver_results(plat_seconds());
    mcp_poll(mcp, plat_seconds());
    int socks[16];
    bool wr[16];
    int n = mcp_wait_sockets(mcp, socks, wr, 16);
    plat_tcp_wait(socks, wr, n, 0.0002);
  }
  // Turns the loop before each test of cond, so cond sees fresh state. The limit is checked only
  // between turns; a cond that itself waits, as eval_raw does, can run past it.
  bool until(const std::function<bool()> &cond, double limit = 30) {
    double end = plat_seconds() + limit;
    while (plat_seconds() < end) {
      turn();
      if (cond()) return true;
    }
    return false;
  }

  // A raw request: the page host's call, waited for on its result ring (the page actions see none).
  std::string wait_raw(int id) {
    std::string out;
    double end = plat_seconds() + 30;
    while (plat_seconds() < end) {
      SDL_Event ev;
      while (SDL_PollEvent(&ev)) webview_handle_event(&ev);
      webview_tick();
      int rid;
      char *text;
      bool got = false;
      // Empties the whole ring even after a match and drops results with other ids, so no MCP page
      // call may be outstanding while a raw one waits.
      while (webview_pop_result(&rid, &text)) {
        if (rid == id) {
          out = text ? text : "";
          got = true;
        }
        // Each popped text belongs to the caller, matched or not.
        free(text);
      }
      if (got) return out;
      // Without an event pointer SDL leaves the event queued for the next SDL_PollEvent, and a
      // zero timeout does not block, so this loop spins rather than adding sleep to the measured
      // time.
      SDL_WaitEventTimeout(nullptr, 0);
    }
    // Chosen text fails every caller's check: it is not "2", has no "data" key, and its 6
    // characters are below the 10 that BM_TextRaw must exceed.
    return "<none>";
  }
  std::string eval_raw(const char *js) {
    int id = next_raw++;
    webview_execute_script(id, js);
    return wait_raw(id);
  }
  std::string cdp_raw(const char *method, const char *params) {
    int id = next_raw++;
    webview_call_cdp(id, method, params);
    return wait_raw(id);
  }

  // One MCP tools/call on its own connection; the answer's body.
  std::string call(const std::string &tool, const std::string &args) {
    // Both strings are pasted in unescaped, so args must already be a valid JSON object and tool a
    // plain name.
    std::string body = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"" + tool +
                       "\",\"arguments\":" + args + "}}";
    std::string req = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    int s = plat_tcp_connect("127.0.0.1", mcp_port(mcp));
    if (s < 0) return "";
    plat_tcp_send(s, req.data(), req.size());
    std::string got;
    bool done = false;
    until([&] {
      char buf[65536];
      for (;;) {
        bool w = false;
        // The server answers on this same thread, so a blocking receive would stop the turns that
        // produce the answer. Polling with a zero timeout reads only what has arrived, then goes
        // back to turning.
        if (plat_tcp_wait(&s, &w, 1, 0) <= 0) break;
        long n = plat_tcp_recv(s, buf, sizeof buf);
        if (n <= 0) {
          done = true;
          break;
        }
        got.append(buf, (size_t)n);
      }
      // Only the end of the connection finishes the wait; after 30 seconds whatever has arrived is
      // used.
      return done;
    });
    plat_tcp_close(s);
    size_t at = got.find("\r\n\r\n");
    // The 4 skips the blank line that ends the headers. The status is not looked at, so callers
    // judge the call by text in the body.
    return at == std::string::npos ? "" : got.substr(at + 4);
  }
};

env &E() {
  static env e;
  return e;
}

void report(benchmark::State &state, std::vector<double> &us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p90_us"] = us[us.size() * 9 / 10];
}

// Calls op once per iteration, with its own check of the answer inside the measured span. The
// first E() builds the environment before the loop, so start-up is not in a sample. One failed op
// ends the benchmark with no percentiles.
template <class F>
void timed(benchmark::State &state, F op) {
  if (!E().ok) {
    state.SkipWithError("no page engine");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!op()) {
      state.SkipWithError("the operation failed");
      return;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  report(state, us);
}

// Falls back to the body's plain text when the helper object is not on the page.
const char *TEXT_SCRIPT = "window.__wickAgent?__wickAgent.text():document.body.innerText";

void BM_EvalRaw(benchmark::State &s) { timed(s, [] { return E().eval_raw("1+1") == "2"; }); }
void BM_EvalMcp(benchmark::State &s) {
  // The tool's JSON sits inside a JSON string of the response, so its quotes appear escaped and
  // the search must include the backslash.
  timed(s, [] { return E().call("page_eval", "{\"js\":\"1+1\"}").find("result\\\":2") != std::string::npos; });
}
void BM_TextRaw(benchmark::State &s) { timed(s, [] { return E().eval_raw(TEXT_SCRIPT).size() > 10; }); }
void BM_TextMcp(benchmark::State &s) {
  timed(s, [] { return E().call("page_text", "{}").find("Benchmark page") != std::string::npos; });
}
void BM_SnapshotRaw(benchmark::State &s) {
  timed(s, [] { return E().cdp_raw("Page.captureScreenshot", "{\"format\":\"png\"}").find("\"data\"") != std::string::npos; });
}
void BM_SnapshotMcp(benchmark::State &s) {
  timed(s, [] { return E().call("page_snapshot", "{}").find("image/png") != std::string::npos; });
}

// The SDK client's own measurement: node runs N calls per tool and prints {"tool":{"p50":..,"p90":..}}.
void BM_Sdk(benchmark::State &state) {
  if (!E().ok) {
    state.SkipWithError("no page engine");
    return;
  }
  std::string dir = std::string(WICK_SOURCE_DIR) + "/tests/app/mcp-client";
  if (!plat_dir_exists(dir + "/node_modules/@modelcontextprotocol/sdk")) {
    state.SkipWithError("the SDK is not installed (npm ci in tests/app/mcp-client)");
    return;
  }
  std::string out_path = E().dir + "/sdk.json";
  for (auto _ : state) {
    std::string url = "MCP_URL=http://127.0.0.1:" + std::to_string(mcp_port(E().mcp)) + "/mcp";
    std::string out = "MCP_BENCH_OUT=" + out_path;
    std::vector<std::string> envs;
    for (char **e = environ; *e; e++) envs.push_back(*e);
    envs.push_back(url);
    envs.push_back(out);
    std::vector<char *> envp;
    // Pointers are taken only once envs is complete, since a later push_back could move the
    // strings and leave them dangling.
    for (std::string &e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a0 = "node", a1 = dir + "/mcp_bench.mjs";
    char *argv[] = {a0.data(), a1.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "node", nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("node did not start");
      return;
    }
    // The node client's requests are served by this thread, so a blocking waitpid would leave both
    // sides waiting forever. WNOHANG lets the loop turn until the child has ended.
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) E().turn();
  }
  std::string json;
  plat_file_read(out_path, &json);
  for (const char *tool : {"page_eval", "page_text", "page_snapshot"}) {
    size_t at = json.find(std::string("\"") + tool + "\"");
    if (at == std::string::npos) continue;
    double p50 = 0, p90 = 0;
    // The starred set skips the tool name without storing it: "page_text":{"p50":410.5,"p90":620
    // yields 410.5 and 620. A tool absent from the file gets no counters.
    sscanf(json.c_str() + at, "\"%*[a-z_]\":{\"p50\":%lf,\"p90\":%lf", &p50, &p90);
    state.counters[std::string(tool) + "_p50_us"] = p50;
    state.counters[std::string(tool) + "_p90_us"] = p90;
  }
}


// Where an MCP page_eval spends its time: until the request reaches the page actions (accept, read,
// parse), then until the page's answer is delivered, then the whole call.
void BM_EvalMcpPhases(benchmark::State &state) {
  env &e = E();
  double handed = 0, delivered = 0, total = 0;
  int n = 0;
  for (auto _ : state) {
    std::string body = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"page_eval\",\"arguments\":{\"js\":\"1+1\"}}}";
    std::string req = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    double t0 = plat_seconds();
    int s = plat_tcp_connect("127.0.0.1", mcp_port(e.mcp));
    plat_tcp_send(s, req.data(), req.size());
    // Zero means not seen yet. Both moments are read after a turn, so they are only as fine as one
    // turn of the loop.
    double th = 0, td = 0;
    bool done = false;
    std::string got;
    while (!done) {
      e.turn();
      if (!th && agent_pending_count() == 1) th = plat_seconds();
      // Needs th first, because the pending count is also 0 before the request has been handed
      // over.
      if (th && !td && agent_pending_count() == 0) td = plat_seconds();
      char buf[65536];
      bool w = false;
      while (plat_tcp_wait(&s, &w, 1, 0) > 0) {
        long r = plat_tcp_recv(s, buf, sizeof buf);
        if (r <= 0) { done = true; break; }
        got.append(buf, (size_t)r);
      }
    }
    double t1 = plat_seconds();
    plat_tcp_close(s);
    handed += th - t0; delivered += td - th; total += t1 - t0; n++;
  }
  // Sums are in seconds: 0.003 over 10 calls gives 300 microseconds. What total_us has beyond the
  // other two is the way back, from delivery to the closed connection.
  state.counters["handed_us"] = handed / n * 1e6;
  state.counters["page_us"] = delivered / n * 1e6;
  state.counters["total_us"] = total / n * 1e6;
}

}  // namespace

// Wall time is used because much of the work happens in the browser's own processes.
BENCHMARK(BM_EvalRaw)->UseRealTime()->MinTime(2);
BENCHMARK(BM_EvalMcp)->UseRealTime()->MinTime(2);
BENCHMARK(BM_TextRaw)->UseRealTime()->MinTime(2);
BENCHMARK(BM_TextMcp)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SnapshotRaw)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SnapshotMcp)->UseRealTime()->MinTime(2);
BENCHMARK(BM_EvalMcpPhases)->UseRealTime()->MinTime(2);
// One iteration is a whole run of the node client, so the useful figures are its counters, not the
// time of the iteration.
BENCHMARK(BM_Sdk)->UseRealTime()->Iterations(1);
