/*
 * Builds JSON lines from calls on several threads and has a background thread append them to
 * files. A record goes straight to the queue, or waits in a pending slot if its path was emitted
 * too recently; the writer moves held records on once they fall due. Where both locks are needed,
 * the write lock is taken first and the queue lock inside it, and code that needs them in the
 * other order would deadlock. Starting leaves recording off, so it has to be turned on separately
 * before anything is logged.
 */
#include "kit/services/wick_flow.h"

#include "kit/services/wick_ctl.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kCoalesce = 1.0 / 30;
// With more than this many lines queued, that is from the 64th on, the writer is woken early
// instead of at its next timeout.
constexpr size_t kWakeLines = 63;
constexpr size_t kTextMax = 399;

struct line_entry {
  std::string date;  // local YYYY-MM-DD
  std::string line;  // with its line feed
};

// A record held back because its path was emitted too recently. A path has at most one used slot;
// a newer value overwrites the entry in place.
struct pending_slot {
  bool used = false;
  std::string path;
  line_entry entry;
  double held = 0;  // when it was held (the coalescing clock)
};

// When a path last went to the queue. The hugely negative default makes unused slots the oldest,
// so they are claimed before a real path is evicted.
struct emitted_slot {
  std::string path;
  double when = -1e300;
};

struct flow_state {
  // Set by start, read-only while started.
  std::atomic<bool> started{false};
  std::string root, marker_folder, app, device, run;
  // Queue lock.
  std::mutex queue_lock;
  bool on = false;
  uint64_t seq = 0;
  std::deque<line_entry> queue;
  pending_slot pending[WICK_FLOW_SLOTS];
  emitted_slot emitted[WICK_FLOW_SLOTS];
  wick_flow_counts counts{};
  // Both flags are changed under the queue lock and tested in the writer's wait predicate, so a
  // notification sent while the writer is busy is not lost.
  bool stop = false;
  bool wake = false;
  std::condition_variable cv;
  // Write lock.
  std::mutex write_lock;
  std::thread writer;
};
flow_state g;
std::mutex g_start_lock;  // start and stop against each other
double (*g_clock)(void) = nullptr;

double monotonic(void) {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
double clock_now(void) { return g_clock ? g_clock() : monotonic(); }

bool plain_name(const char *s) {
  if (!s || !s[0] || !strcmp(s, ".") || !strcmp(s, "..") || strlen(s) > 63) return false;
  // The cast matters: where char is signed, UTF-8 bytes from 128 up would compare below 32 and be
  // refused.
  for (const char *c = s; *c; c++)
    if ((unsigned char)*c < 32 || *c == 127 || *c == '/' || *c == '\\') return false;
  return true;
}

std::string quoted(const char *text) {
  std::string s = text ? text : "";
  std::vector<char> buf(s.size() * 6 + 16);
  int n = wick_ctl_json_quote(buf.data(), (int)buf.size(), s.c_str());
  return n > 0 ? std::string(buf.data(), (size_t)n) : "\"\"";
}

// At most max bytes, never half a UTF-8 character.
std::string cut(const char *text, size_t max) {
  std::string s = text ? text : "";
  if (s.size() <= max) return s;
  // Steps back while the first byte left out is a continuation byte. With max 3, "ab" plus a
  // two-byte character has its second half at index 3, so n drops to 2 and only "ab" is kept.
  size_t n = max;
  while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) n--;
  return s.substr(0, n);
}

std::string object_or_empty(const char *args) {
  if (!args || !args[0]) return "{}";
  wick_json_value v;
  if (wick_json_parse(args, strlen(args), &v, nullptr, 0) && v.type == WICK_JSON_OBJECT) return args;
  return "{}";  // only a JSON object goes in whole: anything else would break the line
}

std::string local_date(void) {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  char d[40];
  snprintf(d, sizeof d, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return d;
}

std::string utc_stamp(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  gmtime_r(&ts.tv_sec, &tm);
  char t[80];
  snprintf(t, sizeof t, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
           tm.tm_hour, tm.tm_min, tm.tm_sec, (int)(ts.tv_nsec / 1000000));
  return t;
}

// Members in alphabetical order; a and p only for "do", x only for "mark".
bool build_line(line_entry *out, bool is_do, const char *path, const char *args, const char *mark, double time,
                const char *by) {
  uint64_t seq;
  {
    // The number is taken before the record is known to survive, so one dropped for length or
    // replaced in a pending slot leaves a gap in the sequence.
    std::lock_guard<std::mutex> lock(g.queue_lock);
    seq = ++g.seq;
  }
  char h[48], seq_text[32];
  // Uses the real monotonic clock even when a test clock is set; that one only drives coalescing.
  snprintf(h, sizeof h, "%.6f", time < 0 ? monotonic() : time);
  snprintf(seq_text, sizeof seq_text, "%llu", (unsigned long long)seq);
  std::string s = "{";
  if (is_do) s += "\"a\":" + object_or_empty(args) + ",";
  s += "\"app\":" + quoted(g.app.c_str());
  if (by && by[0] && strcmp(by, "user") != 0) s += ",\"by\":" + quoted(cut(by, 31).c_str());
  s += ",\"dev\":" + quoted(g.device.c_str());
  s += std::string(",\"h\":") + h;
  s += std::string(",\"k\":") + (is_do ? "\"do\"" : "\"mark\"");
  if (is_do) s += ",\"p\":" + quoted(cut(path, kTextMax).c_str());
  s += ",\"run\":" + quoted(g.run.c_str());
  s += std::string(",\"seq\":") + seq_text;
  s += ",\"t\":\"" + utc_stamp() + "\"";
  s += ",\"v\":1";
  if (!is_do) s += ",\"x\":{\"text\":" + quoted(cut(mark, kTextMax).c_str()) + "}";
  s += "}\n";
  // The size includes the line feed, so a line of exactly WICK_FLOW_LINE_MAX bytes still passes.
  if (s.size() > WICK_FLOW_LINE_MAX) {
    std::lock_guard<std::mutex> lock(g.queue_lock);
    g.counts.dropped_long++;
    return false;
  }
  // The file is chosen by local date while "t" is UTC, so shortly after midnight in a zone ahead
  // of UTC a line in the new day's file carries the previous date.
  out->date = local_date();
  out->line = std::move(s);
  return true;
}

// Queue lock held. The queue keeps its newest lines when full.
void push_line(line_entry &&e) {
  if (g.queue.size() >= WICK_FLOW_QUEUE_MAX) {
    g.queue.pop_front();
    g.counts.dropped_full++;
  }
  g.queue.push_back(std::move(e));
}

// Queue lock held. Without claim, an unknown path gives nullptr; with it, the slot emitted longest
// ago is renamed to the path. Its time is left alone, so the caller must set it.
emitted_slot *emitted_for(const std::string &path, bool claim) {
  emitted_slot *oldest = &g.emitted[0];
  for (emitted_slot &s : g.emitted) {
    if (s.path == path) return &s;
    if (s.when < oldest->when) oldest = &s;
  }
  if (!claim) return nullptr;
  oldest->path = path;
  return oldest;
}

// Queue lock held: pending records into the queue, oldest first; all of them, or only those due.
void queue_pending(double now, bool only_due) {
  for (;;) {
    pending_slot *first = nullptr;
    for (pending_slot &p : g.pending) {
      if (!p.used) continue;
      if (only_due) {
        emitted_slot *e = emitted_for(p.path, false);
        // A path that has lost its emitted slot to another one counts as due at once.
        if (e && now - e->when < kCoalesce) continue;
      }
      if (!first || p.held < first->held) first = &p;
    }
    if (!first) return;
    // Stamping the emission here starts a new interval, so the next value for this path is held
    // again rather than written straight after this one.
    emitted_for(first->path, true)->when = now;
    push_line(std::move(first->entry));
    *first = pending_slot{};
  }
}

// Queue lock held: the earliest time a pending record falls due, or a second from now.
double next_due(double now) {
  double due = now + 1;
  for (pending_slot &p : g.pending)
    if (p.used) {
      emitted_slot *e = emitted_for(p.path, false);
      // The result can lie in the past; the writer clamps the wait to zero.
      due = std::min(due, e ? e->when + kCoalesce : now);
    }
  return due;
}

void write_queue(void) {
  std::lock_guard<std::mutex> wlock(g.write_lock);
  std::deque<line_entry> lines;
  {
    std::lock_guard<std::mutex> lock(g.queue_lock);
    // Swapping the queue out lets other threads keep logging while the files are written.
    lines.swap(g.queue);
  }
  std::deque<line_entry> failed;
  uint64_t written = 0;
  // Each pass takes one run of neighbouring lines with the same date and writes it with a single
  // open. Three lines from one day and two from the next make two passes, with i going 0, 3, 5.
  for (size_t i = 0; i < lines.size();) {
    size_t j = i;
    std::string run;
    while (j < lines.size() && lines[j].date == lines[i].date) run += lines[j++].line;
    std::string folder = plat_join(plat_join(g.root, g.app), lines[i].date);
    std::string file = plat_join(folder, g.device + ".jsonl");
    bool ok = plat_make_dirs(folder);
    if (ok) {
      FILE *f = fopen(file.c_str(), "ab");
      ok = f && fwrite(run.data(), 1, run.size(), f) == run.size();
      // Buffered data may only reach the file at close, so a failing close counts as a failed
      // write too.
      if (f && fclose(f) != 0) ok = false;
    }
    if (ok)
      written += j - i;
    else
      for (size_t k = i; k < j; k++) failed.push_back(std::move(lines[k]));
    i = j;
  }
  // The write lock is still held here, so no other flush can write newer lines before the failed
  // ones are back in the queue.
  std::lock_guard<std::mutex> lock(g.queue_lock);
  g.counts.written += written;
  // Failed lines go back before anything queued meanwhile; the bound holds, the oldest going first.
  while (!failed.empty()) {
    g.queue.push_front(std::move(failed.back()));
    failed.pop_back();
  }
  while (g.queue.size() > WICK_FLOW_QUEUE_MAX) {
    g.queue.pop_front();
    g.counts.dropped_full++;
  }
}

void writer_loop(void) {
  std::unique_lock<std::mutex> lock(g.queue_lock);
  while (!g.stop) {
    double now = clock_now();
    // With nothing pending this is one second, which is also how soon lines left over from a
    // failed write are tried again.
    double wait = std::max(0.0, next_due(now) - now);
    g.cv.wait_for(lock, std::chrono::duration<double>(wait), [] { return g.stop || g.wake; });
    g.wake = false;
    queue_pending(clock_now(), true);
    bool any = !g.queue.empty();
    // write_queue takes the queue lock itself, and the mutex is not recursive, so it must be
    // released first.
    lock.unlock();
    if (any) write_queue();
    lock.lock();
  }
}

// Queue lock held. The flag has to be set as well as the notification sent, or the predicate would
// put the writer back to sleep.
void wake_writer(void) {
  g.wake = true;
  g.cv.notify_one();
}

void log_record(bool is_do, const char *path, const char *args, const char *mark, bool coalesce, double time,
                const char *by) {
  if (!wick_flow_is_on()) return;
  line_entry e;
  if (!build_line(&e, is_do, path, args, mark, time, by)) return;
  std::lock_guard<std::mutex> lock(g.queue_lock);
  double now = clock_now();
  bool woke = false;
  // Marks come this way too, having no path. Held records are queued first, so that values set
  // earlier stay ahead of this one in the file.
  if (!coalesce || !path || !path[0]) {
    queue_pending(now, false);
    push_line(std::move(e));
  } else {
    std::string p = cut(path, kTextMax);
    emitted_slot *em = emitted_for(p, false);
    pending_slot *slot = nullptr;
    // Say a path is emitted at 0 s and gets new values at 0.01 and 0.02 s. The first is held, the
    // second replaces it, and that one falls due at about 0.033 s.
    if (em && now - em->when < kCoalesce) {
      for (pending_slot &s : g.pending)
        if (s.used && s.path == p) slot = &s;
      // A free slot is used only if the path has none yet. With all slots taken, the record is
      // emitted directly in spite of the interval.
      for (pending_slot &s : g.pending)
        if (!slot && !s.used) slot = &s;
    }
    if (slot) {
      // A replacement keeps the first holding time, so a steady stream of values does not push the
      // record back in the order.
      if (!slot->used) slot->held = now;
      slot->used = true;
      slot->path = p;
      slot->entry = std::move(e);
      woke = true;
    } else {
      // Any held value of the same path is older than this record and is discarded; those of other
      // paths go to the queue ahead of it.
      emitted_for(p, true)->when = now;
      for (pending_slot &s : g.pending)
        if (s.used && s.path == p) s = pending_slot{};
      queue_pending(now, false);
      push_line(std::move(e));
    }
  }
  // The writer worked out its sleep before this record was held, so it is woken to compute a new
  // due time.
  if (woke || g.queue.size() > kWakeLines) wake_writer();
}

}  // namespace

bool wick_flow_start(const char *root, const char *marker_folder, const char *app, const char *device,
                     const char *run_id) {
  std::lock_guard<std::mutex> start(g_start_lock);
  // A second start succeeds but ignores its arguments; the names from the first stay in force.
  if (g.started) return true;
  if (!root || !root[0] || !plain_name(app) || !plain_name(device) || !plain_name(run_id)) return false;
  g.root = root;
  g.marker_folder = marker_folder && marker_folder[0] ? marker_folder : root;
  g.app = app;
  g.device = device;
  g.run = run_id;
  {
    std::lock_guard<std::mutex> lock(g.queue_lock);
    g.on = false;
    g.stop = g.wake = false;
    g.queue.clear();
    for (pending_slot &p : g.pending) p = pending_slot{};
    for (emitted_slot &e : g.emitted) e = emitted_slot{};
    g.counts = wick_flow_counts{};
  }
  try {
    g.writer = std::thread(writer_loop);
  } catch (...) {
    return false;
  }
  // Set last, so that other entry points, which test it first, do not see half-set names.
  g.started = true;
  return true;
}

void wick_flow_stop(void) {
  std::lock_guard<std::mutex> start(g_start_lock);
  if (!g.started) return;
  wick_flow_flush();
  {
    std::lock_guard<std::mutex> lock(g.queue_lock);
    g.stop = true;
    g.cv.notify_one();
  }
  // Joined without the queue lock, which the writer needs in order to see the stop flag and leave
  // its loop.
  g.writer.join();
  g.started = false;
  std::lock_guard<std::mutex> lock(g.queue_lock);
  g.on = false;
}

bool wick_flow_started(void) { return g.started; }

bool wick_flow_is_on(void) {
  if (!g.started) return false;
  std::lock_guard<std::mutex> lock(g.queue_lock);
  return g.on;
}

void wick_flow_set_on(bool on) {
  if (!g.started) return;
  // Flushed while recording is still on, so held values reach the file before the switch.
  if (!on) wick_flow_flush();
  {
    std::lock_guard<std::mutex> lock(g.queue_lock);
    g.on = on;
  }
  plat_make_dirs(g.marker_folder);
  // The marker holds "1" or "0"; for an application named "demo" it is ".on-demo".
  plat_file_replace(plat_join(g.marker_folder, ".on-" + g.app), on ? "1" : "0");
}

void wick_flow_do(const char *path, const char *args, bool coalesce, double time, const char *by) {
  log_record(true, path, args, nullptr, coalesce, time, by);
}

void wick_flow_mark(const char *text, const char *by) { log_record(false, nullptr, nullptr, text, false, -1, by); }

void wick_flow_log_call(const char *name, const char *args, const char *by) {
  if (!name || !name[0] || !wick_flow_is_on()) return;
  for (const char *skip : {"describe", "state", "state.get", "state.list", "state.set"})
    if (!strcmp(name, skip)) return;
  // The prefix test skips whole families of names, while the list above needs an exact match.
  if (!strncmp(name, "flow.", 5)) return;
  std::string path = "/quillmar/" + g.app + "/fn/" + name;
  wick_flow_do(path.c_str(), args, false, -1, by);
}

void wick_flow_flush(void) {
  if (!g.started) return;
  {
    std::lock_guard<std::mutex> lock(g.queue_lock);
    // Takes held records whether due or not, so a flush does not wait for the coalescing interval.
    queue_pending(clock_now(), false);
  }
  write_queue();
}

// The pointer refers to the shared string, so it must not be kept across a later start.
const char *wick_flow_app(void) { return g.started ? g.app.c_str() : ""; }

wick_flow_counts wick_flow_get_counts(void) {
  std::lock_guard<std::mutex> lock(g.queue_lock);
  wick_flow_counts c = g.counts;
  // Counts only the queue; records still held in pending slots are not included.
  c.queued = g.queue.size();
  return c;
}

void wick_flow_set_clock(double (*now)(void)) { g_clock = now; }
