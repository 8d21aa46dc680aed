// History reload: the last 512 KiB of a 100,000-visit file into the 400 newest distinct places,
// beside jq reading the same tail and the whole file.
#include "app/bar_typed.h"
#include "app/history.h"
#include "app/json_text.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

struct fixture {
  std::string dir, file, tail;
  size_t file_bytes = 0, tail_bytes = 0;
  explicit fixture(unsigned distinct) {
    dir = (std::filesystem::temp_directory_path() / ("wick-history-bench-" + std::to_string(distinct))).string();
    std::filesystem::create_directories(dir);
    file = dir + "/wickpane-history.jsonl";
    tail = dir + "/tail.jsonl";
    std::mt19937 rng(42);
    std::string text;
    const char *words[] = {"news", "docs", "shop", "wiki", "mail", "maps", "video", "blog", "forum", "search"};
    for (int i = 0; i < 100000; ++i) {
      unsigned site = rng() % distinct;  // the same places visited again and again
      std::string url = "https://" + std::string(words[site % 10]) + std::to_string(site) + ".example.org/" +
                        words[(site / 10) % 10] + "/" + std::to_string(site * 7919 % 100000) + "?ref=" + std::to_string(site);
      std::string title = std::string(words[site % 10]) + " \xE2\x80\x94 page " + std::to_string(i) + " of site " +
                          std::to_string(site) + " \"quoted\"";
      char t[32];
      utc_timestamp_at(1.7e9 + i * 60.0, t, sizeof t);
      text += "{\"t\":\"";
      text += t;
      text += "\",\"url\":";
      json_append_string(&text, url.c_str());
      text += ",\"title\":";
      json_append_string(&text, title.c_str());
      text += "}\n";
    }
    std::ofstream(file, std::ios::binary) << text;
    file_bytes = text.size();
    size_t from = text.size() > HISTORY_TAIL_BYTES ? text.size() - HISTORY_TAIL_BYTES : 0;
    from = text.find('\n', from) + 1;  // whole lines, so jq reads it too
    std::ofstream(tail, std::ios::binary) << text.substr(from);
    tail_bytes = text.size() - from;
  }
  ~fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Many distinct places: a reload stops after the newest 400. Few: it walks the whole tail.
fixture &data(unsigned distinct) {
  static fixture many(5000), few(300);
  return distinct == 300 ? few : many;
}

void BM_history_reload(benchmark::State &state) {
  fixture &f = data((unsigned)state.range(0));
  history_set_path(f.file);
  for (auto _ : state) {
    history_load();
    benchmark::DoNotOptimize(g_history_count);
  }
  state.counters["records"] = g_history_count;
  state.counters["file_MiB"] = f.file_bytes / 1048576.0;
  state.SetBytesProcessed(int64_t(state.iterations()) * HISTORY_TAIL_BYTES);
}
BENCHMARK(BM_history_reload)->Arg(5000)->Arg(300)->Unit(benchmark::kMillisecond);

// Inline completion at every keystroke of a typed address, over the places a reload of the
// 100,000-visit file keeps and 500 bookmarks, with the candidate list built as the bar builds it.
// Beside it the floor: a plain prefix test of each typed text against the same candidates.
struct completion_fixture {
  std::vector<std::string> bookmarks;
  std::vector<std::string> typed;
  completion_fixture() {
    fixture &f = data(5000);
    history_set_path(f.file);
    history_load();
    for (int i = 0; i < 500; ++i)
      bookmarks.push_back("https://bookmark" + std::to_string(i) + ".example.net/section/" + std::to_string(i * 31));
    std::string address = "docs1234.example.org/wiki/1234";
    for (size_t n = 1; n <= address.size(); ++n) typed.push_back(address.substr(0, n));
  }
  std::vector<const char *> candidates() const {
    std::vector<const char *> urls;
    urls.reserve((size_t)g_history_count + bookmarks.size());
    for (int i = 0; i < g_history_count; ++i) urls.push_back(g_history[i].url);
    for (const std::string &b : bookmarks) urls.push_back(b.c_str());
    return urls;
  }
};

void BM_completion_per_keystroke(benchmark::State &state) {
  static completion_fixture c;
  std::string out;
  for (auto _ : state) {
    for (const std::string &t : c.typed) {
      std::vector<const char *> urls = c.candidates();
      benchmark::DoNotOptimize(bar_completion(t.c_str(), urls.data(), (int)urls.size(), &out));
    }
  }
  state.counters["keystrokes"] = (double)c.typed.size();
  state.counters["candidates"] = (double)c.candidates().size();
}
BENCHMARK(BM_completion_per_keystroke)->Unit(benchmark::kMicrosecond);

void BM_prefix_scan_floor(benchmark::State &state) {
  static completion_fixture c;
  for (auto _ : state) {
    for (const std::string &t : c.typed) {
      std::vector<const char *> urls = c.candidates();
      int hits = 0;
      for (const char *u : urls) hits += std::strncmp(u + 8, t.c_str(), t.size()) == 0;
      benchmark::DoNotOptimize(hits);
    }
  }
}
BENCHMARK(BM_prefix_scan_floor)->Unit(benchmark::kMicrosecond);

void run_jq(benchmark::State &state, const std::string &path, size_t bytes) {
  std::string cmd = "jq -c '[.url,.title,.t]' '" + path + "' > /dev/null 2>&1";
  if (std::system("command -v jq > /dev/null 2>&1") != 0) return state.SkipWithError("jq not installed");
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("jq failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// jq runs as a child process: its time is wall time.
void BM_jq_tail(benchmark::State &state) { run_jq(state, data(5000).tail, data(5000).tail_bytes); }
BENCHMARK(BM_jq_tail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_jq_whole_file(benchmark::State &state) { run_jq(state, data(5000).file, data(5000).file_bytes); }
BENCHMARK(BM_jq_whole_file)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
