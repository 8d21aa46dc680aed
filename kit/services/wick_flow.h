// wick_flow: the activity log. JSON lines of what was done to an application of the family (commands
// over the control service, settings changed from the panel or the service, controllers' marks),
// appended to one file per application, local day and device: <root>/<app>/<YYYY-MM-DD>/<device>.jsonl.
// Off unless the application starts it; every entry point then returns at once (the browser never
// starts it). Any thread: a queue lock guards the sequence, the queue and the coalescing slots, a write
// lock keeps the day files in order; a writer thread flushes when woken and once a second.
// Depends on: platform/plat_file, plat_paths, kit/services/wick_ctl (JSON quoting), kit/ui/wick_json.
#pragma once
#include <cstdint>

enum {
  WICK_FLOW_LINE_MAX = 8191,     // a record longer than this is dropped and counted
  WICK_FLOW_QUEUE_MAX = 4096,    // lines waiting to be written; past it the oldest are dropped and counted
  WICK_FLOW_SLOTS = 16,          // coalescing slots
};

// Starts the log (idempotent while started). The application, device and run names are used in paths
// and must be plain names: not empty, no "/" or "\", no control characters, not "." or "..", at most
// 63 bytes. False (and not started) otherwise or when the writer cannot start.
bool wick_flow_start(const char *root, const char *marker_folder, const char *app, const char *device,
                     const char *run_id);
// Flushes, stops the writer and forgets the start (shut-down and tests).
void wick_flow_stop(void);

bool wick_flow_is_on(void);        // started and on
bool wick_flow_started(void);
void wick_flow_set_on(bool on);    // when started: turning off flushes first; writes the on-marker
// A "do" record. args: a JSON object or NULL/"" for {}; time < 0 takes the high-resolution clock; by:
// "agent" or "controller" (NULL, "" and "user" leave it out). Number rows coalesce: at most one record
// per path per 1/30 s, the last value of each burst kept.
void wick_flow_do(const char *path, const char *args, bool coalesce, double time, const char *by);
void wick_flow_mark(const char *text, const char *by);
// A control-service command, as "/quillmar/<app>/fn/<name>"; state reads and the flow commands are not logged.
void wick_flow_log_call(const char *name, const char *args, const char *by);
void wick_flow_flush(void);        // queue every pending record, then write the queue
const char *wick_flow_app(void);   // "" when not started

struct wick_flow_counts {
  uint64_t written;        // lines written to day files
  uint64_t dropped_long;   // records over the line limit
  uint64_t dropped_full;   // lines dropped because the queue was full
  uint64_t queued;         // lines waiting now
};
wick_flow_counts wick_flow_get_counts(void);
// The clock of coalescing (seconds); NULL restores the monotonic clock (tests).
void wick_flow_set_clock(double (*now)(void));
