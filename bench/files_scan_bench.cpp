// The flat folder scan against find(1) on the same tree of 200,000 files (200 folders of 1,000),
// warm cache, in one run. The tree is made once on tmpfs when there is one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/files/wick_scan.h"

namespace {

// The tree outlives the process: the path is built once and kept in a static, and a later run that
// finds the marker file returns without making anything.
const std::string &tree() {
  static std::string root;
  if (!root.empty()) return root;
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  root = base + "/wick-scan-bench";
  std::string done = root + "/.made";
  if (access(done.c_str(), F_OK) == 0) return root;
  mkdir(root.c_str(), 0700);
  for (int d = 0; d < 200; ++d) {
    std::string folder = root + "/d" + std::to_string(d);
    mkdir(folder.c_str(), 0700);
    for (int f = 0; f < 1000; ++f) {
      // The files are empty, since just their names are scanned. Without O_EXCL a file already
      // there is simply opened again, so an interrupted build can be gone over from the start.
      int fd = open((folder + "/take " + std::to_string(f) + ".wav").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (fd >= 0) close(fd);
    }
  }
  // The marker comes last, so a build that was cut short is not taken for a finished tree.
  close(open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  return root;
}

void BM_wick_scan_flat(benchmark::State &state) {
  const std::string &root = tree();
  int items = 0;
  for (auto _ : state) {
    wick_scan *s = wick_scan_create();
    wick_scan_set_wait_budget(s, 600000);
    wick_scan_request(s, root.c_str(), false);
    // Read right after the request with no polling between, so the count covers the whole tree
    // only if the scan is over by then.
    items = wick_scan_count(s);
    wick_scan_destroy(s);
  }
  state.counters["items"] = items;
}
BENCHMARK(BM_wick_scan_flat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_find_type_f(benchmark::State &state) {
  // The marker lies inside the tree and is left out, so it does not add one to the 200,000. The
  // quotes are for the shell that popen starts.
  std::string cmd = "find '" + tree() + "' -type f -not -name .made";
  long lines = 0;
  for (auto _ : state) {
    FILE *f = popen(cmd.c_str(), "r");
    if (!f) {
      state.SkipWithError("find did not start");
      return;
    }
    char buf[1 << 16];
    lines = 0;
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
      for (size_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    pclose(f);
  }
  state.counters["items"] = (double)lines;
}
BENCHMARK(BM_find_type_f)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
