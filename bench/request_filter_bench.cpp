// Cost of judging one request: the filter runs for every request of every page.
#include "app/host/blocklist.h"
#include "app/host/request_filter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

static void setup_list(void) {
  size_t n = 0;
  const char *const *hosts = blocklist_defaults(&n);
  std::string text;
  for (size_t i = 0; i < n; ++i) text += std::string(hosts[i]) + "\n";
  webview_set_block_list(true, text.c_str());
  request_filter_page_started();
}

// Requests of a page to its own site: host extraction and site comparison only.
static void BM_SameSite(benchmark::State &state) {
  setup_list();
  request_info r{"https://cdn.news.example.org/static/app.js?v=3", "Script", "https://news.example.org/article/1", false};
  for (auto _ : state) benchmark::DoNotOptimize(request_filter_judge(&r));
}
BENCHMARK(BM_SameSite);

// Requests to other sites: the map update and the pass over the 98 default hosts.
static void BM_OtherSite(benchmark::State &state) {
  setup_list();
  std::vector<std::string> urls;
  for (int i = 0; i < 64; ++i) urls.push_back("https://img" + std::to_string(i) + ".cdn-example.net/p.png");
  urls.push_back("https://stats.g.doubleclick.net/collect");
  size_t i = 0;
  for (auto _ : state) {
    request_info r{urls[i++ % urls.size()].c_str(), "Image", "https://news.example.org/article/1", false};
    benchmark::DoNotOptimize(request_filter_judge(&r));
  }
}
BENCHMARK(BM_OtherSite);
