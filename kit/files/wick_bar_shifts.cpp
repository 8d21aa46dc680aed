/*
 * Keeps a beat shift for each file path in a growing array and mirrors it in a text file. The
 * file's path can be derived from the marks path; after a load, each successful set that is given
 * a file writes the whole store out again. Lookups are linear and compare paths byte for byte, so
 * case matters.
 */
#include "kit/files/wick_bar_shifts.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/plat_file.h"
#include "platform/plat_paths.h"

namespace {

constexpr size_t kMaxFile = 4u << 20;  // far more than any real store; a bigger file is not ours

bool grow(wick_bar_shifts *s) {
  if (s->count < s->cap) return true;
  int32_t cap = s->cap ? s->cap * 2 : 64;
  // The result goes through p so that a failed realloc leaves the old array and its entries in
  // place.
  void *p = realloc(s->items, (size_t)cap * sizeof *s->items);
  if (!p) return false;
  s->items = (wick_takes_bar_shift *)p;
  s->cap = cap;
  return true;
}

}  // namespace

bool wick_bar_shifts_path(const char *marks_path, char *out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = 0;
  if (!marks_path) return false;
  size_t n = strlen(marks_path), tail = strlen("marks.ini");
  // The length test must come first, or the pointer would step back before the start of a short
  // path.
  if (n < tail || strcasecmp(marks_path + n - tail, "marks.ini") != 0) return false;
  int w = snprintf(out, size, "%.*sbars.ini", (int)(n - tail), marks_path);
  if (w < 0 || (size_t)w >= size) {
    out[0] = 0;
    return false;
  }
  return true;
}

int32_t wick_bar_shifts_find(const wick_bar_shifts *s, const char *path) {
  if (!s || !path || !*path) return -1;
  for (int32_t i = 0; i < s->count; i++)
    if (strcmp(s->items[i].path, path) == 0) return i;
  return -1;
}

int32_t wick_bar_shifts_get(const wick_bar_shifts *s, const char *path) {
  int32_t i = wick_bar_shifts_find(s, path);
  return i < 0 ? 0 : s->items[i].shift;
}

bool wick_bar_shifts_set(wick_bar_shifts *s, const char *path, int32_t shift, const char *file) {
  // sizeof does not evaluate its operand, so this works while items is still null; paths of up to
  // 599 bytes fit.
  if (!s || !path || !*path || strlen(path) >= sizeof s->items[0].path) return false;
  int32_t i = wick_bar_shifts_find(s, path);
  if (i < 0) {
    if (!grow(s)) return false;
    i = s->count++;
    snprintf(s->items[i].path, sizeof s->items[i].path, "%s", path);
  }
  s->items[i].shift = shift;
  // A shift of 0 stays in the array but gets no line in the file. The save's result is not passed
  // on: true speaks for the store in memory.
  if (file && *file) wick_bar_shifts_save(s, file);
  return true;
}

void wick_bar_shifts_load(wick_bar_shifts *s, const char *file) {
  if (!s) return;
  s->count = 0;
  std::string text;
  if (!file || !*file || plat_file_read(file, &text, kMaxFile) != PLAT_READ_OK) return;
  for (std::string &line : plat_text_lines(text)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const char *head = line.c_str();
    char *stop = nullptr;
    // strtol never clears errno, so an old ERANGE would make a good line look out of range.
    errno = 0;
    long shift = strtol(head, &stop, 10);
    if (stop == head || errno == ERANGE || shift < INT32_MIN || shift > INT32_MAX) continue;
    std::string path = line.substr(tab + 1);
    size_t cr = path.find('\r');
    if (cr != std::string::npos) path.resize(cr);
    // Never cut a path: a cut one names another file.
    if (path.empty() || path.size() >= sizeof s->items[0].path || wick_bar_shifts_find(s, path.c_str()) >= 0)
      continue;
    // Running out of memory ends the load and keeps the lines read so far.
    if (!grow(s)) return;
    wick_takes_bar_shift &e = s->items[s->count++];
    memcpy(e.path, path.c_str(), path.size() + 1);
    e.shift = (int32_t)shift;
  }
}

bool wick_bar_shifts_save(const wick_bar_shifts *s, const char *file) {
  if (!s || !file || !*file) return false;
  std::string text;
  for (int32_t i = 0; i < s->count; i++) {
    const wick_takes_bar_shift &e = s->items[i];
    if (e.shift == 0 || !plat_path_fits_line(e.path)) continue;
    text += std::to_string(e.shift);
    text += '\t';
    text += e.path;
    text += '\n';
  }
  return plat_file_replace(file, text);
}

void wick_bar_shifts_free(wick_bar_shifts *s) {
  if (!s) return;
  free(s->items);
  *s = {};
}
