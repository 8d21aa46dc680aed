// The takes browser's worker reading overviews of 100 one-minute files (WAV, mp3 and flac mixed),
// beside the ffmpeg tool measuring the same files with `-af astats -f null -`, in one run. Counters:
// files per second and peak memory (the process's, or the ffmpeg children's, in MiB; and the most
// one overview job held in its own buffers, by the worker's accounting).
// The files are made by the ffmpeg tool into a temporary folder on first use.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "kit/files/wick_takes_internal.h"

namespace {

constexpr int kFiles = 100;

const std::vector<std::string> &files() {
  static std::vector<std::string> list = [] {
    std::vector<std::string> out;
    char tmpl[] = "/tmp/wick-takes-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    static const char *const kinds[3][2] = {{"wav", "pcm_s16le"}, {"mp3", "libmp3lame -b:a 192k"}, {"flac", "flac"}};
    for (int i = 0; i < kFiles; i++) {
      const char *const *k = kinds[i % 3];
      std::string path = dir + "/take" + std::to_string(i) + "." + k[0];
      std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=" + std::to_string(200 + i) +
                        ":sample_rate=44100:duration=60 -ac 2 -c:a " + k[1] + " '" + path + "'";
      if (system(cmd.c_str()) != 0) return std::vector<std::string>();
      out.push_back(path);
    }
    return out;
  }();
  return list;
}

double max_rss_mib(int who) {
  rusage u{};
  getrusage(who, &u);
  return (double)u.ru_maxrss / 1024.0;
}

void BM_TakesWorkerOverviews(benchmark::State &state) {
  const auto &list = files();
  if (list.empty()) return state.SkipWithError("no ffmpeg tool");
  int64_t held = 0;
  for (auto _ : state) {
    wick_takes *t = wick_takes_create();
    for (const auto &f : list) wick_takes_add_file(t, f.c_str(), true);
    double now = 0;
    while (t->jobs_queued != 0) {
      SDL_Delay(1);
      wick_takes_tick(t, now += 0.001, 0.001f);
    }
    int ready = 0;
    for (int i = 0; i < t->take_count; i++) ready += t->takes[i].overview_ready;
    if (ready != kFiles) state.SkipWithError("an overview failed");
    held = std::max<int64_t>(held, t->overview_bytes_max.load());
    wick_takes_destroy(t);
  }
  state.counters["files_per_s"] = benchmark::Counter((double)kFiles, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MiB"] = max_rss_mib(RUSAGE_SELF);
  state.counters["job_held_KiB"] = (double)held / 1024.0;
}
BENCHMARK(BM_TakesWorkerOverviews)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_FfmpegAstats(benchmark::State &state) {
  const auto &list = files();
  if (list.empty()) return state.SkipWithError("no ffmpeg tool");
  for (auto _ : state)
    for (const auto &f : list) {
      std::string cmd = "ffmpeg -nostdin -loglevel error -i '" + f + "' -af astats -f null - >/dev/null 2>&1";
      if (system(cmd.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    }
  state.counters["files_per_s"] = benchmark::Counter((double)kFiles, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MiB"] = max_rss_mib(RUSAGE_CHILDREN);
}
BENCHMARK(BM_FfmpegAstats)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
