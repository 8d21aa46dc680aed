/*
 * Lists the files under a root on a worker thread and keeps the last finished list readable while
 * a newer walk runs. wick_scan_request starts a job and waits briefly for it, so a quick folder is
 * ready on return; a slower one is collected by wick_scan_poll. The scanner's own fields belong to
 * the calling thread, and the worker touches only its scan_job, whose results may be read once
 * done is seen under the mutex.
 */
#include "kit/files/wick_scan.h"

#include "kit/files/wick_places.h"
#include "platform/plat_dir.h"
#include "platform/plat_paths.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Shared by the scanner and its thread; the last owner frees it (a cancelled job is dropped by the
// scanner at once and freed by its thread when the walk stops).
struct scan_job {
  std::atomic<bool> cancel{false};
  std::string root;
  bool include_hidden = false;
  std::vector<wick_scan_item> items;  // written by the thread alone until done
  bool truncated = false;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;  // under mutex
};

// Shares one path string across the recursion: each entry is appended and then cut off again, so
// path must hold the folder's own path on entry and must not be empty. The truncated flag ends the
// loop at every level.
void walk(scan_job *job, plat_dir *d, std::string &path, int depth) {
  plat_dir_entry e;
  while (!job->cancel.load(std::memory_order_relaxed) && !job->truncated && plat_dir_next(d, &e)) {
    if (!job->include_hidden && e.name[0] == '.') continue;
    size_t keep = path.size();
    if (path.back() != '/') path += '/';
    path += e.name;
    // Over-long paths are left out, never cut.
    if (path.size() <= plat_path_max) {
      if (e.kind == PLAT_DIR_FILE) {
        if ((int)job->items.size() >= wick_scan_max_items) {
          job->truncated = true;
        } else {
          try {
            job->items.push_back({path, e.size, e.mtime_ms, wick_file_kind(e.name)});
          } catch (...) {
            job->truncated = true;
          }
        }
      } else if (e.kind == PLAT_DIR_FOLDER && !e.is_link && depth < wick_scan_max_depth) {
        if (plat_dir *sub = plat_dir_open_at(d, e.name)) {
          walk(job, sub, path, depth + 1);
          plat_dir_close(sub);
        }
      }
    }
    path.resize(keep);
  }
}

void run_job(const std::shared_ptr<scan_job> &job) {
  if (plat_dir *d = plat_dir_open(job->root)) {
    std::string path = job->root;
    job->items.reserve(1024);
    walk(job.get(), d, path, 0);
    plat_dir_close(d);
  }
  std::lock_guard<std::mutex> lock(job->mutex);
  // Set under the mutex after the last write to items, so whoever sees done there also sees the
  // complete list. A root that cannot be opened ends as a finished, empty job.
  job->done = true;
  job->finished.notify_all();
}

bool job_done(scan_job *job) {
  std::lock_guard<std::mutex> lock(job->mutex);
  return job->done;
}

}  // namespace

struct wick_scan {
  // Both can be set at once: the accessors go on reading finished until the running job replaces
  // it.
  std::shared_ptr<scan_job> running, finished;
  std::thread thread;
  bool rescan_wanted = false;
  bool last_wait_timed_out = false;
  unsigned wait_budget_ms = 60;
  int threads_started = 0;
};

static void scan_cancel(wick_scan *s) {
  if (!s->running) return;
  s->running->cancel.store(true);
  // Detached because destroying or assigning over a joinable std::thread ends the program, and
  // joining would stall the caller until the walk stops.
  if (s->thread.joinable()) s->thread.detach();  // it runs on until it sees the flag, then frees the job
  s->running.reset();
  s->rescan_wanted = false;
}

// Call only once the job is done, or the join blocks for the rest of the walk. The previous result
// is released here, which ends pointers got from wick_scan_root and wick_scan_item_at.
static void scan_collect(wick_scan *s) {
  if (s->thread.joinable()) s->thread.join();
  s->finished = std::move(s->running);
  s->running.reset();
}

// True when the result was collected before returning. root may refer to the finished job's own
// string, as it does from wick_scan_poll, so it must not be read after scan_collect.
static bool scan_start(wick_scan *s, const std::string &root, bool hidden) {
  bool same_root = s->finished && s->finished->root == root;
  scan_cancel(s);
  std::shared_ptr<scan_job> job;
  try {
    job = std::make_shared<scan_job>();
    job->root = root;
  } catch (...) {
    return false;
  }
  job->include_hidden = hidden;
  s->running = job;
  try {
    s->thread = std::thread(run_job, job);
    ++s->threads_started;
  } catch (...) {
    run_job(job);  // no thread: walk here
    scan_collect(s);
    return true;
  }
  // A root that has just outlasted the wait is not waited for again, so rescans of a slow folder
  // do not hold up the caller each time.
  unsigned wait = (same_root && s->last_wait_timed_out) ? 0 : s->wait_budget_ms;
  // No budget: the job is always collected by a poll, however quickly it walked, so whether it
  // is still the running job never depends on the thread's speed.
  if (wait == 0) {
    s->last_wait_timed_out = true;
    return false;
  }
  {
    std::unique_lock<std::mutex> lock(job->mutex);
    if (!job->finished.wait_for(lock, std::chrono::milliseconds(wait), [&] { return job->done; })) {
      s->last_wait_timed_out = true;
      return false;
    }
  }
  s->last_wait_timed_out = false;
  scan_collect(s);
  return true;
}

wick_scan *wick_scan_create(void) { return new (std::nothrow) wick_scan; }

void wick_scan_destroy(wick_scan *s) {
  if (!s) return;
  scan_cancel(s);
  delete s;
}

bool wick_scan_request(wick_scan *s, const char *root, bool include_hidden) {
  if (!s || !root || !*root) return false;
  // However many repeats arrive during a walk, they set one flag and cost one further walk.
  // Another root or flag cancels the walk instead.
  if (s->running && s->running->root == root && s->running->include_hidden == include_hidden) {
    s->rescan_wanted = true;
    return false;
  }
  scan_start(s, root, include_hidden);
  return true;
}

bool wick_scan_poll(wick_scan *s) {
  if (!s || !s->running || !job_done(s->running.get())) return false;
  // Read and cleared before the restart, so that the new walk does not ask for yet another.
  bool again = s->rescan_wanted;
  s->rescan_wanted = false;
  scan_collect(s);
  if (again) scan_start(s, s->finished->root, s->finished->include_hidden);
  return true;
}

const char *wick_scan_root(const wick_scan *s) { return s && s->finished ? s->finished->root.c_str() : ""; }
bool wick_scan_hidden(const wick_scan *s) { return s && s->finished && s->finished->include_hidden; }
int wick_scan_count(const wick_scan *s) { return s && s->finished ? (int)s->finished->items.size() : 0; }
const wick_scan_item *wick_scan_item_at(const wick_scan *s, int index) {
  if (index < 0 || index >= wick_scan_count(s)) return nullptr;
  return &s->finished->items[(size_t)index];
}
bool wick_scan_truncated(const wick_scan *s) { return s && s->finished && s->finished->truncated; }
bool wick_scan_running(const wick_scan *s) { return s && s->running; }
void wick_scan_set_wait_budget(wick_scan *s, unsigned ms) {
  if (s) s->wait_budget_ms = ms;
}
int wick_scan_threads_started(const wick_scan *s) { return s ? s->threads_started : 0; }
