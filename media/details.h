// The details pane: what the family's analysis script found out about the file the media window
// shows (length, key, tempo, sections, related files, chips, lyrics), read from details.txt in the
// family's details folder. A file without a record is queued for the analysis runner, whose progress
// is shown instead. UI thread only; process-wide (one loaded text, one row table, one list of
// clickable rows).
#pragma once
#include <cstddef>
#include <string>

struct wick_painter;
struct wick_text;
struct wick_rect;

enum { DETAILS_ROWS_MAX = 16, DETAILS_ITEMS_MAX = 64, DETAILS_CLICKABLE_MAX = 64 };
enum { DETAILS_OPEN_HERE = 1, DETAILS_OPEN_WITH_SHELL = 2 };

struct details_row {
  std::string key;    // at most 15 bytes
  std::string value;  // at most 4,095 bytes, one final CR dropped
};

// Runs the runner's tick, then rereads details.txt when due: at most every 2 s and only after the
// file changed, at once after an analysis run ended.
void details_reload(double now);
// The record body of a path (just after its "@" line), or null.
const char *details_lookup(const char *path);
// The KEY<TAB>VALUE lines of a record body, at most max (lines without a tab are skipped).
int details_parse_rows(const char *body, details_row *rows, int max);
// A value's " | "-separated items, at most 64.
int details_split_items(const std::string &value, std::string *items, int max);
// Draws the pane for the file at path (its name shown as the title) and returns the content height.
// now is the frame clock, for the runner tick that follows queueing a file.
float details_draw(wick_painter *p, wick_text *t, const char *path, const char *name, const wick_rect *r,
                   float scroll, float pointer_x, float pointer_y, bool hover_ok, bool button_held, float dt,
                   bool reduce_motion, double now);
// The kind of the clickable row at the point with its path copied out; 0 when there is none, when
// the row's path is not a file it may open (details_row_target_ok) or when it does not fit out.
int details_hit(float x, float y, char *out, size_t out_size);
// What a row may open: an existing, absolute path of a regular file without execute bits.
bool details_row_target_ok(const char *path);
// Forgets the loaded text (tests).
void details_reset(void);
