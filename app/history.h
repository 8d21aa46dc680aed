// History store: the append-only JSON-lines file of visits in the family folder (one
// {"t":..,"url":..,"title":..} object per line, oldest first) and the in-memory list of the newest
// 400 distinct addresses, newest first. Every window process appends to the same file and reloads
// when another one changed it. UI thread only; nothing is written in a private window.
#pragma once
#include <string>

// One history or bookmark entry (shared with the bookmarks store).
struct place_record {
  char url[600];    // NUL-terminated
  char title[160];  // NUL-terminated, never ending in a cut UTF-8 sequence
  char time[32];    // "2026-12-21T17:04:05Z"
};

enum {
  HISTORY_MAX = 400,              // records in memory
  HISTORY_TAIL_BYTES = 524288,    // a load reads at most this much of the file's end
  HISTORY_MIGRATE_MAX = 4194304,  // an old plain-text history larger than this is not converted
};

extern place_record *g_history;  // newest first; null before the first load
extern int g_history_count;

// <family folder>/wickpane-history.jsonl unless set (tests set their own; this also re-arms the
// one-time conversion of the old plain-text file).
void history_set_path(const std::string &path);
const std::string &history_path(void);

void history_migrate_txt(void);     // sets the path; converts wickpane-history.txt once
void history_load(void);            // (re)builds the list from the file's last 512 KiB
bool history_file_changed(void);    // time, size or inode differ from what was last noted
void history_add(const char *url, const char *title);  // records a visit (http, https, file only)
int history_find(const char *url);  // index in the list, or -1

// The "history.clear" action: an empty file, an empty list, and the clear hook (the main loop's
// recorder forgets its last address so the page on screen is recorded again).
void history_clear(void);
void history_set_clear_hook(void (*fn)(void *user), void *user);
