// The analysis runner: feeds queued audio files to the family's analysis script, one child process at
// a time, and watches its progress line (reading.txt in the family's details folder) and its end.
// It remembers the last 512 files it submitted, so the details pane can tell a file analysed without
// result from one still to analyse. UI thread only; process-wide.
#pragma once
#include <cstdint>
#include <string>

enum { DETAILS_QUEUE_MAX = 128, DETAILS_RECENT_MAX = 512 };

struct details_recent {
  std::string path;
  double submitted_ms;  // system time of the last submission, ms since 1970 UTC
  double mtime_ms;      // the file's write time then (-1 when it could not be read)
};

// The family's details folder (details.txt, reading.txt): <family folder>/details.
std::string details_folder(void);
// A file's write time in ms since 1970 UTC, -1 when it cannot be read.
double details_file_mtime_ms(const char *path);

// Polls the running script or starts the next batch. now: the media window's frame clock, seconds.
void details_runner_tick(double now);
// Appends a file to the queue; false when the queue is full, the path empty or already waiting.
bool details_runner_queue(const char *path);
// 2 in the running batch, 1 queued, 0 neither.
int details_queue_state(const char *path);
int details_recent_index(const char *path);  // in the submitted ring, or -1
const details_recent *details_recent_at(int index);
bool details_runner_no_reader(void);         // no script (or no Python) was found; never cleared
const char *details_runner_progress(void);   // reading.txt's first line, "STARTING", or ""
bool details_runner_running(void);
// How many script runs have ended: the pane reloads details.txt at once when it changes.
int details_runner_finished(void);
// The exit status of the last run that ended (128 + signal when killed; -1 before any).
int details_runner_last_exit(void);
// Kills the running script (and the workers it started) and empties the queue.
void details_runner_cancel(void);
// A run whose progress line stays the same this long is taken for hung and killed (0 never).
void details_runner_set_timeout(double seconds);
// Back to the first state (tests): cancels, forgets the ring and the no-reader flag.
void details_runner_reset(void);
