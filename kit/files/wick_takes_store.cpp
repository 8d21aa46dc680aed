// The card store: adding files, lookups, selection and the filtered, sorted card order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "kit/files/wick_takes_internal.h"

namespace {

// Copies at most n bytes and ends the text with a zero, cutting to cap - 1 bytes if needed. cap
// must be at least 1.
void copy_cut(char *dst, size_t cap, const char *src, size_t n) {
  if (n >= cap) n = cap - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

// The longest prefix of at most max bytes that does not end inside a UTF-8 sequence.
size_t utf8_fit(const char *s, size_t n, size_t max) {
  // Text that fits is returned whole. Otherwise s[max] is the first byte left out: if it is a
  // continuation byte (10xxxxxx), the cut falls inside a character and moves back to that
  // character's lead byte. With a two-byte character at 62 and 63 and max 63, the result is 62.
  if (n <= max) return n;
  size_t k = max;
  while (k > 0 && ((unsigned char)s[k] & 0xC0) == 0x80) k--;
  return k;
}

// Ignores case by trying the needle at each start. An empty hay never matches, so a card without a
// folder is not found through it.
bool contains_folded(const char *hay, const char *needle) {
  size_t n = strlen(needle);
  for (const char *p = hay; *p; p++)
    if (strncasecmp(p, needle, n) == 0) return true;
  return false;
}

// A card must pass the tab first, then match the filter in its name, folder or extension; an empty
// filter lets everything through. A tab value outside the three shows no cards.
bool passes(const wick_takes *t, const wick_take *k) {
  switch (t->view.tab) {
    case WICK_TAKES_ALL: break;
    case WICK_TAKES_CLOUD:
      if (k->kind != 0) return false;
      break;
    case WICK_TAKES_LOCAL:
      if (k->kind != 1) return false;
      break;
    default: return false;
  }
  const char *f = t->view.filter;
  return !f[0] || contains_folded(k->name, f) || contains_folded(k->folder, f) || contains_folded(k->ext, f);
}

// Fills a new take's names from its path: folder, name without its extension, upper-case extension.
void name_take(wick_take *k, const char *path) {
  // Expects a zeroed record, since a path without a slash or dot leaves folder or ext untouched.
  // "/music/day one/riff.wav" gives folder "day one", name "riff" and ext "WAV". A file directly
  // under "/" gets no folder.
  const char *last = strrchr(path, '/');
  const char *file = last ? last + 1 : path;
  if (last && last != path) {
    const char *start = last;
    while (start > path && start[-1] != '/') start--;
    size_t n = (size_t)(last - start);
    copy_cut(k->folder, sizeof k->folder, start, utf8_fit(start, n, sizeof k->folder - 1));
  }
  const char *dot = strrchr(file, '.');
  // A dot that opens the file name does not end the stem, so ".wav" keeps its whole name instead
  // of an empty one.
  size_t stem = dot && dot != file ? (size_t)(dot - file) : strlen(file);
  copy_cut(k->name, sizeof k->name, file, utf8_fit(file, stem, sizeof k->name - 1));
  if (dot) {
    size_t i = 0;
    for (const char *p = dot + 1; *p && i < sizeof k->ext - 1; p++) {
      char c = *p;
      k->ext[i++] = c >= 'a' && c <= 'z' ? (char)(c - 32) : c;
    }
    k->ext[i] = 0;
  }
}

}  // namespace

// Exact, case-sensitive search. An empty path finds nothing, which is how a cleared current_path
// or menu_path means "none". The index holds only until the next refilter sorts the takes.
int wick_takes_find(const wick_takes *t, const char *path) {
  if (!path || !*path) return -1;
  for (int i = 0; i < t->take_count; i++)
    if (strcmp(t->takes[i].path, path) == 0) return i;
  return -1;
}

// The pointer goes stale when the array grows or is sorted, so look it up again after adding a
// file or refiltering.
wick_take *wick_takes_current(wick_takes *t) {
  int i = wick_takes_find(t, t->current_path);
  return i >= 0 ? &t->takes[i] : nullptr;
}

wick_take *wick_takes_current_item(wick_takes *t) { return t ? wick_takes_current(t) : nullptr; }

wick_take *wick_takes_selected_item(wick_takes *t) {
  return t && t->selected >= 0 && t->selected < t->take_count ? &t->takes[t->selected] : nullptr;
}

void wick_takes_select(wick_takes *t, int index) {
  if (index < 0 || index >= t->take_count) return;
  wick_takes_set_selected(t, index);
}

// Index and path are written together: the path is what lets a refilter find the same take after
// the sort has moved it. An index out of range clears the path.
void wick_takes_set_selected(wick_takes *t, int index) {
  t->selected = index;
  if (index >= 0 && index < t->take_count)
    snprintf(t->view.selected_path, sizeof t->view.selected_path, "%s", t->takes[index].path);
  else
    t->view.selected_path[0] = 0;
}

// Doubles from 256 until n fits, so 300 takes need 512 slots. Both arrays share take_cap, because
// order may have to list every take. Growth can move the takes, which invalidates pointers into
// them.
bool wick_takes_reserve(wick_takes *t, int n) {
  if (t->take_cap >= n) return true;
  int64_t cap = t->take_cap ? t->take_cap : 256;
  while (cap < n) cap *= 2;
  if (cap > INT32_MAX / 2) return false;
  wick_take *takes = (wick_take *)realloc(t->takes, sizeof(wick_take) * (size_t)cap);
  if (!takes) return false;
  t->takes = takes;
  int32_t *order = (int32_t *)realloc(t->order, sizeof(int32_t) * (size_t)cap);
  if (!order) return false;  // takes grew, which is harmless: take_cap still names the smaller size
  t->order = order;
  t->take_cap = (int32_t)cap;
  return true;
}

void wick_takes_refilter(wick_takes *t) {
  // A copy is needed because the sort moves the records this path may be read from.
  char remembered[wick_takes_path_max];
  const char *from = t->selected >= 0 && t->selected < t->take_count ? t->takes[t->selected].path
                                                                      : t->view.selected_path;
  snprintf(remembered, sizeof remembered, "%s", from);
  if (t->take_count >= 2)
    std::sort(t->takes, t->takes + t->take_count, [](const wick_take &a, const wick_take &b) {
      // Newest first; equal times fall back to the name without regard to case.
      if (a.mtime != b.mtime) return a.mtime > b.mtime;
      return strcasecmp(a.name, b.name) < 0;
    });
  // Selection is rebuilt from the remembered path. If that take no longer passes the filter,
  // selected stays -1 and the remembered path is cleared below.
  t->selected = -1;
  t->order_count = 0;
  for (int i = 0; i < t->take_count; i++) {
    if (!passes(t, &t->takes[i])) continue;
    t->order[t->order_count++] = i;
    if (remembered[0] && strcmp(t->takes[i].path, remembered) == 0) t->selected = i;
  }
  wick_takes_set_selected(t, t->selected);
  t->swipe_target = 0;
  t->refilter = 0;
}

// Returns true when the file is in the store and selected, whether it was added now or known
// before. A known path is not read again here.
bool wick_takes_add_file(wick_takes *t, const char *path, bool autoplay) {
  if (!t || !path || !*path) return false;
  size_t len = strlen(path);
  if (len >= wick_takes_path_max || !wick_takes_is_audio_path(path)) return false;
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int index = wick_takes_find(t, path);
  if (index < 0) {
    if (!wick_takes_reserve(t, t->take_count + 1)) return false;
    index = t->take_count++;
    wick_take *k = &t->takes[index];
    // Zeroing comes first because name_take fills only the parts it finds in the path.
    memset(k, 0, sizeof *k);
    k->kind = 1;
    name_take(k, path);
    // Milliseconds, with the fraction cut to whole ones: 5 s and 250000000 ns become 5250.
    k->mtime = (double)st.st_mtim.tv_sec * 1000.0 + (double)(st.st_mtim.tv_nsec / 1000000);
    k->size = (int64_t)st.st_size;
    memcpy(k->path, path, len + 1);
    wick_takes_card_color(path, k->colour);
    wick_takes_apply_marks(t, k);
    t->local_count++;
    // Queued at the front so the new card's overview is read next. The path must already be set,
    // since the job copies it.
    if (wick_takes_enqueue(t, WICK_TAKES_OVERVIEW, k, true)) t->jobs_queued++;
    t->refilter = 1;
  }
  wick_takes_set_selected(t, index);
  if (strcmp(t->current_path, path) != 0) wick_takes_play(t, &t->takes[index], autoplay);
  return true;
}

// The menu's take is kept as a path, not an index, so a sort while the menu is open cannot point
// it at another card.
void wick_takes_set_menu_take(wick_takes *t, int index) {
  if (index >= 0 && index < t->take_count)
    snprintf(t->menu_path, sizeof t->menu_path, "%s", t->takes[index].path);
  else
    t->menu_path[0] = 0;
}

int wick_takes_menu_take(const wick_takes *t) { return wick_takes_find(t, t->menu_path); }

wick_take *wick_takes_menu_item(wick_takes *t) {
  int i = wick_takes_menu_take(t);
  return i >= 0 ? &t->takes[i] : nullptr;
}
