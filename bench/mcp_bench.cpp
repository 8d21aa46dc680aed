// The MCP server's own round trip (one loopback connection per request, as agents make them) and the
// Base64 of snapshot pictures against OpenSSL's encoder. Latency counters p50_us / p90_us are per
// request; the server is polled on its own thread the way the main loop polls it.
#include "app/agent/mcp.h"
#include "app/agent/mcp_internal.h"
#include "platform/plat_tcp.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times loopback requests to an in-process MCP server and, separately, the throughput of two
// Base64 encoders. The request benchmarks share one server, built on first use, whose own thread
// polls it while the benchmark thread connects, sends and reads the answer to its end. The
// dispatch hook gives a canned JSON answer, so no page work enters the figures.
const char *state_answer(void *, const char *name, const char *, char *out, int cap) {
  snprintf(out, (size_t)cap,
           "{\"ok\":true,\"url\":\"http://127.0.0.1/\",\"title\":\"A page\",\"loading\":false,\"ran\":\"%s\"}", name);
  return out;
}

struct served {
  mcp_server *srv = nullptr;
  std::thread loop;
  std::atomic<bool> stop{false};
  served() {
    mcp_options o{};
    o.port = 0;
    o.instance_id = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
    o.hooks.dispatch = state_answer;
    srv = mcp_create(&o);
    // Listening starts before the thread does, so a caller of server() can ask for the port at
    // once. Port 0 leaves the choice of port to the system.
    mcp_listen(srv);
    loop = std::thread([this] {
      auto t0 = std::chrono::steady_clock::now();
      while (!stop) {
        double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() + 100;
        mcp_poll(srv, now);
        int socks[16];
        bool wr[16];
        int n = mcp_wait_sockets(srv, socks, wr, 16);
        // The short timeout bounds how long the loop can sleep before it looks at stop again.
        plat_tcp_wait(socks, wr, n, 0.002);
      }
    });
  }
  ~served() {
    stop = true;
    // The thread uses srv until it leaves its loop, so it must be joined before the server is
    // destroyed.
    loop.join();
    mcp_destroy(srv);
  }
};

served &server() {
  static served s;
  return s;
}

// Reads until the connection ends, so it relies on the server closing after each answer. A failed
// send still goes on to the read, and the status line alone decides the result; an empty answer
// counts as failure.
bool round_trip(int port, const std::string &request, std::string *answer) {
  int s = plat_tcp_connect("127.0.0.1", port);
  if (s < 0) return false;
  size_t at = 0;
  while (at < request.size()) {
    long n = plat_tcp_send(s, request.data() + at, request.size() - at);
    if (n < 0) break;
    at += (size_t)n;
  }
  answer->clear();
  char buf[65536];
  for (;;) {
    long n = plat_tcp_recv(s, buf, sizeof buf);
    if (n <= 0) break;
    answer->append(buf, (size_t)n);
  }
  plat_tcp_close(s);
  return answer->compare(0, 15, "HTTP/1.1 200 OK") == 0;
}

std::string post(const std::string &body) {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sorts the samples in place and picks by rounded-down index: 10 samples give us[5] and us[9], a
// single one gives us[0] twice.
void percentiles(benchmark::State &state, std::vector<double> &us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p90_us"] = us[us.size() * 9 / 10];
}

void request_bench(benchmark::State &state, const std::string &body) {
  served &s = server();
  // Server start and request text are finished before the timed loop, so neither is in a sample.
  std::string request = post(body), answer;
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!round_trip(mcp_port(s.srv), request, &answer)) {
      state.SkipWithError("request failed");
      return;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  percentiles(state, us);
}

void BM_McpPing(benchmark::State &state) { request_bench(state, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}"); }
void BM_McpToolsList(benchmark::State &state) {
  request_bench(state, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}");
}
void BM_McpCallState(benchmark::State &state) {
  request_bench(state, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"state\"}}");
}

std::string picture(size_t n) {
  std::string p(n, '\0');
  // The shift moves the pattern on by one every 128 bytes; i * 131 alone would repeat every 256.
  // Byte 0 is 0, byte 256 is 2.
  for (size_t i = 0; i < n; i++) p[i] = (char)(i * 131 + (i >> 7));
  return p;
}

void BM_Base64(benchmark::State &state) {
  std::string p = picture((size_t)state.range(0)), out;
  for (auto _ : state) {
    out.clear();
    mcp_base64((const unsigned char *)p.data(), p.size(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p.size());
}

void BM_Base64OpenSsl(benchmark::State &state) {
  std::string p = picture((size_t)state.range(0));
  // Four characters per started group of three bytes, plus the terminating NUL that
  // EVP_EncodeBlock writes: 1048576 bytes need 349526 * 4 + 1 = 1398105.
  std::string out((p.size() + 2) / 3 * 4 + 1, '\0');
  for (auto _ : state) {
    EVP_EncodeBlock((unsigned char *)out.data(), (const unsigned char *)p.data(), (int)p.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)p.size());
}

}  // namespace

// Wall time is what counts here, because the server's share of the work runs on another thread.
BENCHMARK(BM_McpPing)->UseRealTime();
BENCHMARK(BM_McpToolsList)->UseRealTime();
BENCHMARK(BM_McpCallState)->UseRealTime();
BENCHMARK(BM_Base64)->Arg(1 << 20)->Arg(8 << 20);
BENCHMARK(BM_Base64OpenSsl)->Arg(1 << 20)->Arg(8 << 20);
