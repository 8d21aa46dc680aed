// The marks store (loop regions by path) and its file marks.ini in the family folder: one line per
// entry, "in out<TAB>path", replaced atomically on every save.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_takes_internal.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"

namespace {

constexpr size_t kMarksFileMax = 16u << 20;

bool grow_marks(wick_takes *t) {
  if (t->mark_count < t->mark_cap) return true;
  int cap = t->mark_cap ? t->mark_cap * 2 : 64;
  wick_takes_mark *grown = (wick_takes_mark *)realloc(t->marks, sizeof(wick_takes_mark) * (size_t)cap);
  if (!grown) return false;
  t->marks = grown;
  t->mark_cap = cap;
  return true;
}

void reapply(wick_takes *t, const char *path) {
  int i = wick_takes_find(t, path);
  if (i >= 0) wick_takes_apply_marks(t, &t->takes[i]);
}

// One line: "%f %f", a TAB, the path up to the line's end. False for a line to skip.
bool parse_line(const std::string &line, float *in, float *out, std::string *path) {
  size_t tab = line.find('\t');
  if (tab == std::string::npos) return false;
  std::string head = line.substr(0, tab);
  if (sscanf(head.c_str(), "%f %f", in, out) != 2) return false;
  *path = line.substr(tab + 1);
  size_t end = path->find_first_of("\r\n");
  if (end != std::string::npos) path->resize(end);
  return !path->empty() && path->size() < wick_takes_path_max;
}

}  // namespace

bool wick_takes_dragging(const wick_takes *t) { return t->player.mark_drag != 0 || t->player.range_drag.mode != 0; }

int wick_takes_find_mark(const wick_takes *t, const char *path) {
  if (!path || !*path) return -1;
  for (int i = 0; i < t->mark_count; i++)
    if (strcmp(t->marks[i].path, path) == 0) return i;
  return -1;
}

void wick_takes_apply_marks(wick_takes *t, wick_take *take) {
  int i = wick_takes_find_mark(t, take->path);
  take->mark_in = i >= 0 ? t->marks[i].in : 0;
  take->mark_out = i >= 0 ? t->marks[i].out : 1;
  take->has_marks = i >= 0;
}

void wick_takes_marks_changed(wick_takes *t) {
  if (wick_takes_dragging(t)) {
    t->marks_dirty = 1;
    return;
  }
  t->marks_dirty = 0;
  wick_takes_save_marks(t);
}

bool wick_takes_put_mark(wick_takes *t, const char *path, float in, float out) {
  if (!path || !*path || strlen(path) >= wick_takes_path_max) return false;
  int i = wick_takes_find_mark(t, path);
  if (i < 0) {
    if (!grow_marks(t)) return false;
    i = t->mark_count++;
    snprintf(t->marks[i].path, sizeof t->marks[i].path, "%s", path);
  }
  t->marks[i].in = in;
  t->marks[i].out = out;
  reapply(t, path);
  wick_takes_marks_changed(t);
  return true;
}

void wick_takes_clear_marks(wick_takes *t, wick_take *take) {
  if (!take) return;
  char path[wick_takes_path_max];
  snprintf(path, sizeof path, "%s", take->path);
  // Every entry of the path goes, so no older duplicate can bring the marks back.
  int kept = 0;
  for (int i = 0; i < t->mark_count; i++)
    if (strcmp(t->marks[i].path, path) != 0) t->marks[kept++] = t->marks[i];
  t->mark_count = kept;
  reapply(t, path);
  if (t->voice && strcmp(path, t->current_path) == 0) wick_voice_set_region(t->voice, 0, 1, false);
  wick_takes_marks_changed(t);
}

void wick_takes_load_marks(wick_takes *t) {
  if (!t->marks_path[0]) return;
  std::string text;
  if (plat_file_read(t->marks_path, &text, kMarksFileMax) != PLAT_READ_OK) return;
  for (std::string &line : plat_text_lines(text)) {
    float in, out;
    std::string path;
    if (!parse_line(line, &in, &out, &path)) continue;
    // A path listed twice keeps its first entry: that is the one lookups have always found.
    if (wick_takes_find_mark(t, path.c_str()) >= 0) continue;
    if (!grow_marks(t)) break;
    wick_takes_mark *m = &t->marks[t->mark_count++];
    memcpy(m->path, path.c_str(), path.size() + 1);
    m->in = in;
    m->out = out;
  }
}

void wick_takes_save_marks(wick_takes *t) {
  if (!t->marks_path[0]) return;
  std::string text;
  char line[64];
  for (int i = 0; i < t->mark_count; i++) {
    const wick_takes_mark *m = &t->marks[i];
    // A path with a line break would split into lines of its own; such a file cannot be stored.
    if (!plat_path_fits_line(m->path)) continue;
    snprintf(line, sizeof line, "%.6f %.6f\t", m->in, m->out);
    text += line;
    text += m->path;
    text += '\n';
  }
  plat_file_replace(t->marks_path, text);
}
