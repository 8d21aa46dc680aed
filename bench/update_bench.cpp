// The updater's download and verification of a 200 MiB package from a local HTTPS server, beside
// the same done with the curl command and sha256sum. Both read from one server in one run.
#include "platform/plat_http.h"
#include "platform/plat_sha256.h"
#include "test_https_server.h"
#include "test_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Measures fetching and hashing one package through the updater's own functions and through
// command line tools. The first call starts the HTTPS server and fills a 200 MiB file (200 x
// 1,048,576 = 209,715,200 bytes) with random data; later calls reuse both, so neither benchmark
// times the setup. A server without a port makes the benchmarks skip.
test_https_server *server() {
  static std::unique_ptr<test_https_server> srv = [] {
    auto s = std::make_unique<test_https_server>();
    test_run_command("head -c 209715200 /dev/urandom > '" + s->folder() + "/package.zip'");
    return s;
  }();
  return srv.get();
}

void BM_updater_download_and_verify(benchmark::State &state) {
  test_https_server *s = server();
  if (!s->port) return state.SkipWithError("openssl or python3 missing");
  // Named strings, because the request arguments hold bare pointers into them during every
  // iteration.
  std::string url = s->origin() + "/package.zip", ca = s->ca_file(), out = s->dir.file("mine.part");
  for (auto _ : state) {
    plat_http_get_args a{};
    a.url = url.c_str();
    a.user_agent = "bench";
    a.ca_file = ca.c_str();
    // 512 MiB, well above the 200 MiB package, so the limit does not cut the download short.
    a.max_bytes = 512 << 20;
    long status = 0;
    if (plat_http_get(a, nullptr, out.c_str(), &status) != PLAT_HTTP_OK) return state.SkipWithError("download failed");
    std::string hex;
    plat_sha256_file(out, &hex);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(state.iterations() * 209715200);
}

void BM_curl_then_sha256sum(benchmark::State &state) {
  test_https_server *s = server();
  if (!s->port) return state.SkipWithError("openssl or python3 missing");
  std::string cmd = "curl -s -o '" + s->dir.file("curl.part") + "' --cacert '" + s->ca_file() + "' '" + s->origin() +
                    "/package.zip' && sha256sum '" + s->dir.file("curl.part") + "'";
  for (auto _ : state) benchmark::DoNotOptimize(test_run_command(cmd));
  state.SetBytesProcessed(state.iterations() * 209715200);
}

// Wall time is used because the server and the child processes work outside this thread's CPU
// time.
BENCHMARK(BM_updater_download_and_verify)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_curl_then_sha256sum)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
