/*
 * Runs an analysis script over queued files, one child process at a time. Queueing adds a path to
 * a deque; the tick moves as many paths as fit into a batch, starts Python on them, and on later
 * ticks polls the child and follows its progress line until it exits or hangs. The pid is the
 * state switch: 0 means idle, and the batch counts as running while it is non-zero. Without
 * regular ticks no run starts and no exit or hang is noticed.
 */
#include "media/details_runner.h"

#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

// Bytes of argument text one batch may take (the paths themselves are never cut).
constexpr size_t kBatchBytes = 32768;

struct runner_state {
  int pid = 0;
  double last_progress_read = 0;
  double last_progress_change = 0;
  std::string progress;
  std::vector<std::string> batch;
  std::deque<std::string> queue;
  std::vector<details_recent> recent;
  int next_slot = 0;
  bool no_reader = false;
  int finished = 0;
  int last_exit = -1;
  double timeout_s = 600;
};
runner_state g_run;

double system_ms() {
  using namespace std::chrono;
  return (double)duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool is_regular(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string find_script() {
  const char *env = std::getenv("SERELUNE_ANALYZE");
  if (env && is_regular(env)) return env;
  std::string exe = plat_exe_dir();
  for (const char *rel : {"/analyze/serelune_analyze.py", "/../../tarnhold/analyze/serelune_analyze.py"})
    if (is_regular(exe + rel)) return exe + rel;
  return "";
}

std::string find_python() {
  std::string p = plat_find_program("python3");
  return p.empty() ? plat_find_program("python") : p;
}

// Once 512 entries exist, next_slot walks round and overwrites them in turn, slot 511 being
// followed by 0. A path already in the ring keeps its slot and gets fresh times, so it is not
// listed twice.
void remember(const std::string &path) {
  int at = details_recent_index(path.c_str());
  if (at < 0) {
    if ((int)g_run.recent.size() < DETAILS_RECENT_MAX) {
      at = (int)g_run.recent.size();
      g_run.recent.push_back({});
    } else {
      at = g_run.next_slot;
      g_run.next_slot = (g_run.next_slot + 1) % DETAILS_RECENT_MAX;
    }
    g_run.recent[at].path = path;
  }
  g_run.recent[at].submitted_ms = system_ms();
  g_run.recent[at].mtime_ms = details_file_mtime_ms(path.c_str());
}

void read_progress(double now) {
  g_run.last_progress_read = now;
  std::string text;
  // When the file cannot be read, the old line and its change time stay, so a missing reading.txt
  // counts towards the timeout.
  if (plat_file_read_regular(details_folder() + "/reading.txt", &text, 63, nullptr) != PLAT_READ_OK) return;
  text = text.substr(0, text.find_first_of("\r\n"));
  if (text != g_run.progress) g_run.last_progress_change = now;
  g_run.progress = text;
}

// Shared ending for exit, timeout and cancel. Raising finished is what tells the pane to reread
// its text, so code that ends a started run must come through here.
void run_ended(int exit_code) {
  g_run.pid = 0;
  g_run.last_exit = exit_code;
  g_run.finished++;
  g_run.progress.clear();
  g_run.batch.clear();
  if (exit_code != 0) std::fprintf(stderr, "analysis: the script ended with status %d\n", exit_code);
}

bool start_batch(double now) {
  std::string script = find_script(), python = find_python();
  if (script.empty() || python.empty()) {
    g_run.no_reader = true;
    g_run.queue.clear();
    return false;
  }
  plat_child_args a;
  a.argv = {python, "-u", script};
  a.env = {"PYTHONIOENCODING=utf-8"};
  a.nice = 10;
  // The 20 bytes cover the fixed arguments and terminators, 17 in all: 3 for -u, 10 for --workers,
  // 2 for 4, and the ends of the two paths.
  size_t used = python.size() + script.size() + 20;
  while (!g_run.queue.empty() && g_run.batch.size() < DETAILS_QUEUE_MAX) {
    const std::string &path = g_run.queue.front();
    // The first path goes in whatever its length; otherwise one over the limit would stay at the
    // front and block the queue for good.
    if (!g_run.batch.empty() && used + path.size() + 1 > kBatchBytes) break;
    used += path.size() + 1;
    a.argv.push_back(path);
    g_run.batch.push_back(path);
    remember(path);
    // path refers to the front element, so the pop must follow its last use.
    g_run.queue.pop_front();
  }
  a.argv.push_back("--workers");
  a.argv.push_back("4");
  // A script still running when the program ends goes with it, workers and all.
  static bool kill_at_exit = std::atexit([] {
    // The handler is registered after g_run was built, so it runs before g_run is destroyed.
    if (g_run.pid) plat_child_kill(g_run.pid);
  }) == 0;
  (void)kill_at_exit;
  g_run.pid = plat_child_start(a);
  if (g_run.pid <= 0) {
    g_run.pid = 0;
    g_run.batch.clear();
    return false;
  }
  g_run.last_progress_read = 0;
  g_run.last_progress_change = now;
  g_run.progress = "STARTING";
  return true;
}

}  // namespace

std::string details_folder(void) { return plat_join(plat_family_dir(), "details"); }

double details_file_mtime_ms(const char *path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return -1;
  return (double)st.st_mtim.tv_sec * 1000.0 + (double)st.st_mtim.tv_nsec / 1e6;
}

void details_runner_tick(double now) {
  if (g_run.pid) {
    int code = -1;
    int r = plat_child_poll(g_run.pid, &code);
    if (r == 0) {
      // Reads at most every 0.4 s; a clock that went backwards also triggers a read.
      if (now - g_run.last_progress_read > 0.4 || now < g_run.last_progress_read) read_progress(now);
      if (g_run.timeout_s > 0 && now - g_run.last_progress_change > g_run.timeout_s) {
        std::fprintf(stderr, "analysis: no progress for %.0f s, the script is stopped\n", g_run.timeout_s);
        plat_child_kill(g_run.pid);
        run_ended(128 + 9);
      }
      return;
    }
    run_ended(code);
  }
  // Also reached in the tick in which a run exits, so the next batch need not wait a frame; after
  // a timeout it starts on a later tick.
  if (!g_run.queue.empty()) start_batch(now);
}

bool details_runner_queue(const char *path) {
  if (!path || !*path || g_run.no_reader || g_run.queue.size() >= DETAILS_QUEUE_MAX || details_queue_state(path))
    return false;
  g_run.queue.emplace_back(path);
  return true;
}

int details_queue_state(const char *path) {
  if (!path || !*path) return 0;
  if (g_run.pid)
    for (const std::string &p : g_run.batch)
      if (plat_path_equal(p, path)) return 2;
  for (const std::string &p : g_run.queue)
    if (plat_path_equal(p, path)) return 1;
  return 0;
}

int details_recent_index(const char *path) {
  if (!path || !*path) return -1;
  for (size_t i = 0; i < g_run.recent.size(); ++i)
    if (plat_path_equal(g_run.recent[i].path, path)) return (int)i;
  return -1;
}

const details_recent *details_recent_at(int index) {
  return index >= 0 && index < (int)g_run.recent.size() ? &g_run.recent[index] : nullptr;
}

bool details_runner_no_reader(void) { return g_run.no_reader; }
const char *details_runner_progress(void) { return g_run.progress.c_str(); }
bool details_runner_running(void) { return g_run.pid != 0; }
int details_runner_finished(void) { return g_run.finished; }
int details_runner_last_exit(void) { return g_run.last_exit; }
void details_runner_set_timeout(double seconds) { g_run.timeout_s = seconds; }

void details_runner_cancel(void) {
  g_run.queue.clear();
  if (!g_run.pid) return;
  plat_child_kill(g_run.pid);
  run_ended(128 + 9);
}

// Cancelling comes first because overwriting g_run would lose the pid of a live child. The timeout
// also returns to 600 s.
void details_runner_reset(void) {
  details_runner_cancel();
  g_run = runner_state{};
}
