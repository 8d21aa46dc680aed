// The per-file beat shifts of the bars strip and their file, bars.ini: one "shift<TAB>path" line for
// each file whose shift is not 0. Read once, rewritten whole through an atomic replace after every
// change. Depends on platform/plat_file.
#pragma once
#include <cstddef>
#include <cstdint>

struct wick_takes_bar_shift {
  char path[600];
  int32_t shift;  // whole beats
};

// All zero is empty; the store owns its array.
struct wick_bar_shifts {
  wick_takes_bar_shift *items;
  int32_t count, cap;  // capacity 64 at first use, then doubled
};

// bars.ini beside marks.ini: marks_path ending in "marks.ini" (any case) with "bars.ini" in its place.
// False (out empty) for any other marks path or when it does not fit.
bool wick_bar_shifts_path(const char *marks_path, char *out, size_t size);
int32_t wick_bar_shifts_find(const wick_bar_shifts *s, const char *path);  // index, -1 for none
// The stored shift of a path, 0 when it has none.
int32_t wick_bar_shifts_get(const wick_bar_shifts *s, const char *path);
// Sets a path's shift (adding an entry when needed) and saves to file when it is not empty. False
// when the entry could not be added (nothing changes) or the path does not fit.
bool wick_bar_shifts_set(wick_bar_shifts *s, const char *path, int32_t shift, const char *file);
// Replaces the store with file's lines; a missing or unreadable file gives an empty store. The first
// line of a path wins; lines without a TAB, without a leading integer or with an empty path are skipped.
void wick_bar_shifts_load(wick_bar_shifts *s, const char *file);
bool wick_bar_shifts_save(const wick_bar_shifts *s, const char *file);  // false keeps the old file
void wick_bar_shifts_free(wick_bar_shifts *s);
