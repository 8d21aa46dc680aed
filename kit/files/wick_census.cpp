/*
 * Counts the files, images, videos and folders below a path within a depth and an entry budget,
 * and can run such counts on a background thread. Callers put folders in a waiting list; the one
 * worker takes them from the front, walks each without holding the lock and appends the newest
 * modification time to a done list, which callers empty one result at a time. A single mutex
 * guards both lists and the two flags. Destroying the queue waits for the walk in progress and
 * drops the folders still waiting.
 */
#include "kit/files/wick_scan.h"

#include "kit/ui/wick_image.h"
#include "platform/plat_dir.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <strings.h>
#include <thread>

static bool is_census_video(const char *name) {
  static const char *const exts[] = {"mp4", "m4v", "mov", "wmv", "avi", "mpg", "mpeg",
                                     "ts",  "m2ts", "mkv", "webm", "3gp", "ogv"};
  const char *dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (const char *e : exts)
    if (strcasecmp(dot + 1, e) == 0) return true;
  return false;
}

// The budget is one counter shared by the whole recursion. Names starting with a dot and entries
// of other kinds cost nothing.
static void census_walk(plat_dir *d, int depth, int *budget, wick_census *out) {
  plat_dir_entry e;
  while (plat_dir_next(d, &e)) {
    if (e.name[0] == '.' || e.kind == PLAT_DIR_OTHER) continue;
    // Checked only once another entry turns up, so a tree with exactly as many entries as the
    // budget still counts as complete.
    if (*budget <= 0) {
      out->complete = false;
      return;
    }
    --*budget;
    if (e.mtime_ms > out->newest_ms) out->newest_ms = e.mtime_ms;
    if (e.kind == PLAT_DIR_FOLDER) {
      ++out->folders;
      // A linked folder is counted but not entered, which keeps a link to a parent from looping
      // and using up the budget.
      if (depth > 1 && !e.is_link) {
        plat_dir *sub = plat_dir_open_at(d, e.name);
        if (sub) {
          census_walk(sub, depth - 1, budget, out);
          plat_dir_close(sub);
        }
      }
    } else {
      ++out->files;
      if (wick_image_is_supported(e.name)) ++out->images;
      else if (is_census_video(e.name)) ++out->videos;
    }
  }
}

// A depth of zero or less means this folder's own entries only, and such a budget means 1500. An
// empty path or a folder that can't be opened leaves zero counts.
void wick_folder_census(const char *path, int depth, int budget, wick_census *out) {
  if (!out) return;
  *out = wick_census{};
  out->complete = true;
  if (!path || !*path) return;
  int left = budget > 0 ? budget : 1500;
  plat_dir *d = plat_dir_open(path);
  if (!d) return;
  census_walk(d, depth > 0 ? depth : 1, &left, out);
  plat_dir_close(d);
}

struct wick_census_queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> waiting;
  std::deque<std::pair<std::string, double>> done;
  bool working = false, stop = false;
  std::thread thread;
};

static void census_worker(wick_census_queue *q) {
  std::unique_lock<std::mutex> lock(q->mutex);
  for (;;) {
    // The predicate also covers folders queued before the wait began and wake-ups without cause.
    q->wake.wait(lock, [q] { return q->stop || !q->waiting.empty(); });
    if (q->stop) return;
    std::string folder = std::move(q->waiting.front());
    q->waiting.pop_front();
    // Set before the lock is released: the folder is now in neither list, and
    // wick_census_queue_idle would otherwise report idle during the walk.
    q->working = true;
    lock.unlock();
    wick_census c;
    wick_folder_census(folder.c_str(), 3, 1500, &c);
    lock.lock();
    q->working = false;
    q->done.emplace_back(std::move(folder), c.newest_ms);
  }
}

wick_census_queue *wick_census_queue_create(void) {
  auto *q = new wick_census_queue;
  try {
    q->thread = std::thread(census_worker, q);
  } catch (...) {
    delete q;
    return nullptr;
  }
  return q;
}

void wick_census_queue_destroy(wick_census_queue *q) {
  if (!q) return;
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    // Changed under the lock so the worker can't miss the notify between testing the predicate and
    // going to sleep.
    q->stop = true;
  }
  q->wake.notify_one();
  q->thread.join();
  delete q;
}

// replace drops only folders not yet started; the running walk and finished results are still
// delivered.
void wick_census_queue_set(wick_census_queue *q, std::vector<std::string> folders, bool replace) {
  if (!q) return;
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    if (replace) q->waiting.clear();
    for (std::string &f : folders) q->waiting.push_back(std::move(f));
  }
  q->wake.notify_one();
}

// Hands out the oldest result. Both outputs are written only when it returns true.
bool wick_census_queue_take(wick_census_queue *q, std::string *folder, double *newest_ms) {
  if (!q) return false;
  std::lock_guard<std::mutex> lock(q->mutex);
  if (q->done.empty()) return false;
  *folder = std::move(q->done.front().first);
  *newest_ms = q->done.front().second;
  q->done.pop_front();
  return true;
}

// Results not yet taken count as work, so a caller that polls until idle has received them all.
bool wick_census_queue_idle(wick_census_queue *q) {
  if (!q) return true;
  std::lock_guard<std::mutex> lock(q->mutex);
  return q->waiting.empty() && !q->working && q->done.empty();
}
