// Walkers of folder trees for the folder list. The census is a bounded count (depth and entry
// budget) whose newest time dates a folder; the census queue runs it on a worker so listing a folder
// with many sub-folders never stalls a frame. The scanner collects every file under a root on a
// thread of its own and hands the result over as a finished job. Neither follows symbolic links.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wick_census {
  int images, videos, files, folders;
  double newest_ms;  // latest write time of any counted entry, ms since 1970 UTC; 0 when none
  bool complete;     // false when the entry budget ran out
};

// Dot-named entries are neither counted nor entered. depth < 1 counts as 1, budget < 1 as 1500.
void wick_folder_census(const char *path, int depth, int budget, wick_census *out);

struct wick_census_queue;
wick_census_queue *wick_census_queue_create(void);
void wick_census_queue_destroy(wick_census_queue *q);  // waits for the census at work (bounded)
// Queues folders to be counted (depth 3, budget 1500 each), after those waiting or in their place.
void wick_census_queue_set(wick_census_queue *q, std::vector<std::string> folders, bool replace = true);
// A finished count; false when none is ready.
bool wick_census_queue_take(wick_census_queue *q, std::string *folder, double *newest_ms);
bool wick_census_queue_idle(wick_census_queue *q);  // nothing waiting, at work or untaken

constexpr int wick_scan_max_items = 200000;
constexpr int wick_scan_max_depth = 32;

struct wick_scan_item {
  std::string path;
  uint64_t size;
  double mtime;  // ms since 1970 UTC
  int kind;      // wick_file_kind
};

struct wick_scan;
wick_scan *wick_scan_create(void);
void wick_scan_destroy(wick_scan *s);
// True when a new scan started; a request for the root and flag already running is remembered and
// served once when that scan ends.
bool wick_scan_request(wick_scan *s, const char *root, bool include_hidden);
bool wick_scan_poll(wick_scan *s);  // once per frame: true when a finished scan was collected
const char *wick_scan_root(const wick_scan *s);  // of the finished job; "" when none
bool wick_scan_hidden(const wick_scan *s);
int wick_scan_count(const wick_scan *s);
const wick_scan_item *wick_scan_item_at(const wick_scan *s, int index);
bool wick_scan_truncated(const wick_scan *s);
bool wick_scan_running(const wick_scan *s);
void wick_scan_set_wait_budget(wick_scan *s, unsigned ms);  // 60 by default
int wick_scan_threads_started(const wick_scan *s);
