/*
 * Keeps the folder list's row array and the selection and scroll position that depend on it. A
 * listing comes from read_folder in tree mode, or from the background scan through flat_rebuild in
 * flat mode, and replaces l->rows whole. Opening or closing a folder only inserts or erases the
 * rows after it and shifts the selected index to match. Since an index means nothing across a
 * relisting, the selection is carried over as selected_path and looked up again. Folder dates and
 * scan results arrive later, through wick_list_poll.
 */
#include "kit/files/wick_list.h"

#include "kit/files/wick_list_internal.h"

#include "kit/files/wick_scan.h"
#include "platform/plat_dir.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_shell.h"

#include <algorithm>
#include <strings.h>

static bool name_before(const std::string &a, const std::string &b) {
  int c = strcasecmp(a.c_str(), b.c_str());
  return c != 0 ? c < 0 : a < b;  // exact order between names that differ only in case
}

static bool compare_rows(const wick_list_row &a, const wick_list_row &b) {
  if (a.is_folder != b.is_folder) return a.is_folder;
  return name_before(a.name, b.name);
}

// One folder's entries, folders first, by name ignoring case. Entries whose path would exceed the
// path limit are left out: a cut path could name a different existing file.
static std::vector<wick_list_row> read_folder(const wick_list *l, const std::string &folder, int depth) {
  std::vector<wick_list_row> out;
  plat_dir *d = plat_dir_open(folder);
  if (!d) return out;
  plat_dir_entry e;
  while (plat_dir_next(d, &e)) {
    if (!l->show_hidden && e.name[0] == '.') continue;
    if (e.kind == PLAT_DIR_OTHER) continue;
    std::string path = plat_join(folder, e.name);
    if (path.size() > plat_path_max) continue;
    out.push_back({e.name, std::move(path), depth, e.kind == PLAT_DIR_FOLDER, false, e.size, e.mtime_ms, false});
  }
  plat_dir_close(d);
  std::sort(out.begin(), out.end(), compare_rows);
  return out;
}

// Dates the new folder rows off this thread; wick_list_poll applies what comes back.
static void queue_census(wick_list *l, const std::vector<wick_list_row> &rows, bool replace) {
  std::vector<std::string> folders;
  for (const wick_list_row &r : rows)
    if (r.is_folder) folders.push_back(r.path);
  // An empty set is still handed on when replacing, because the new listing then has no folders to
  // date.
  if (folders.empty() && !replace) return;
  if (!l->census) l->census = wick_census_queue_create();
  wick_census_queue_set(l->census, std::move(folders), replace);
}

// Rebuilds the rows from what the scanner holds, provided it scanned this root; otherwise the list
// stays empty with nothing selected. The selection is found again by path, with row 0 as the
// fallback.
static void flat_rebuild(wick_list *l) {
  l->rows.clear();
  l->selected = -1;
  if (!l->scanner || l->root != wick_scan_root(l->scanner)) return;
  int n = wick_scan_count(l->scanner);
  // The cap applies before the sort, so a larger scan shows its first 20000 items in scan order,
  // and only those get sorted.
  for (int i = 0; i < n && (int)l->rows.size() < wick_list_flat_max_rows; ++i) {
    const wick_scan_item *it = wick_scan_item_at(l->scanner, i);
    l->rows.push_back({plat_path_name(it->path), it->path, 0, false, false, it->size, it->mtime, false});
  }
  std::sort(l->rows.begin(), l->rows.end(), [](const wick_list_row &a, const wick_list_row &b) {
    // Names that differ only in case count as equal here and are ordered by path, so same-named
    // files from different folders keep a fixed order.
    if (a.name != b.name && strcasecmp(a.name.c_str(), b.name.c_str()) != 0) return name_before(a.name, b.name);
    return name_before(a.path, b.path);
  });
  for (size_t i = 0; i < l->rows.size() && !l->selected_path.empty(); ++i)
    if (l->rows[i].path == l->selected_path) {
      l->selected = (int)i;
      break;
    }
  if (l->selected < 0 && !l->rows.empty()) l->selected = 0;
}

// Lists one folder and puts its entries right after its row, one level deeper. The caller checks
// that the index is a closed folder's.
static void insert_children(wick_list *l, int index) {
  wick_list_row &row = l->rows[(size_t)index];
  std::vector<wick_list_row> kids = read_folder(l, row.path, row.depth + 1);
  // Must come before the insert below, which can move the array and leave the row reference
  // dangling.
  row.expanded = true;
  queue_census(l, kids, false);
  l->rows.insert(l->rows.begin() + index + 1, kids.begin(), kids.end());
  // Rows below the folder move down: with row 5 selected, opening row 2 with 3 entries makes it
  // row 8.
  if (l->selected > index) l->selected += (int)kids.size();
}

// Lists the current root again. In flat mode it requests a scan and shows what the scanner already
// has; in tree mode it reads the disk at once and reopens the remembered folders.
void wick_list_rescan(wick_list *l) {
  if (l->flat) {
    if (!l->scanner) l->scanner = wick_scan_create();
    wick_scan_request(l->scanner, l->root.c_str(), l->show_hidden);
    flat_rebuild(l);
    return;
  }
  l->rows = read_folder(l, l->root, 0);
  queue_census(l, l->rows, true);
  l->selected = -1;
  // The size is read again on each pass, so inserted rows are visited too. With "/a" and "/a/b"
  // remembered, opening "/a" inserts "/a/b", which the same loop reaches and opens.
  for (size_t i = 0; i < l->rows.size(); ++i) {
    wick_list_row &r = l->rows[i];
    if (r.is_folder && !r.expanded && std::find(l->remembered.begin(), l->remembered.end(), r.path) != l->remembered.end())
      insert_children(l, (int)i);
    // Indexes the array afresh instead of using r, which insert_children may have left dangling.
    if (!l->selected_path.empty() && l->rows[i].path == l->selected_path) l->selected = (int)i;
  }
  if (l->selected < 0 && !l->rows.empty()) l->selected = 0;
}

wick_list *wick_list_create(void) {
  wick_list *l = new (std::nothrow) wick_list;
  if (l) wick_list_style_default(&l->style);
  return l;
}

void wick_list_destroy(wick_list *l) {
  if (!l) return;
  wick_list_preview_release(l);
  wick_scan_destroy(l->scanner);
  wick_census_queue_destroy(l->census);
  delete l;
}

bool wick_list_set_root(wick_list *l, const char *folder) {
  // All checks come before the first change, so a refused folder leaves the list as it was.
  if (!l || !folder || std::string(folder).size() > plat_path_max || !plat_dir_exists(folder)) return false;
  l->root = folder;
  l->remembered.clear();
  l->selected_path.clear();
  l->scroll = l->scroll_target = 0;
  wick_list_rescan(l);
  return true;
}

const char *wick_list_root(const wick_list *l) { return l ? l->root.c_str() : ""; }

void wick_list_refresh(wick_list *l) {
  if (!l) return;
  // Flat rows hold no folders, so in flat mode the remembered set is left alone and the tree's
  // open folders are not lost.
  if (!l->flat) {
    l->remembered.clear();
    for (const wick_list_row &r : l->rows)
      if (r.expanded) l->remembered.push_back(r.path);
  }
  if (l->selected >= 0) l->selected_path = l->rows[(size_t)l->selected].path;
  wick_list_rescan(l);
}

bool wick_list_go_up(wick_list *l) {
  std::string parent;
  if (!l || !plat_path_parent(l->root, &parent)) return false;
  // Selects the folder just left, so that it stands out among the parent's entries.
  l->selected_path = l->root;
  l->remembered.clear();
  l->root = parent;
  wick_list_rescan(l);
  return true;
}

void wick_list_expand(wick_list *l, int index) {
  if (!l || index < 0 || index >= (int)l->rows.size()) return;
  if (!l->rows[(size_t)index].is_folder || l->rows[(size_t)index].expanded) return;
  insert_children(l, index);
}

// Removes the run of deeper rows after the folder. With depths 0, 1, 2, 0 and index 0, end becomes
// 3 and two rows go, nested open folders included.
void wick_list_collapse(wick_list *l, int index) {
  if (!l || index < 0 || index >= (int)l->rows.size() || !l->rows[(size_t)index].expanded) return;
  int depth = l->rows[(size_t)index].depth;
  int end = index + 1;
  while (end < (int)l->rows.size() && l->rows[(size_t)end].depth > depth) ++end;
  l->rows.erase(l->rows.begin() + index + 1, l->rows.begin() + end);
  l->rows[(size_t)index].expanded = false;
  int removed = end - index - 1;
  // A selection inside the closed folder moves to the folder itself; one further down moves up by
  // the number of rows removed.
  if (l->selected > index && l->selected < end) l->selected = index;
  else if (l->selected >= end) l->selected -= removed;
}

void wick_list_activate(wick_list *l, int index) {
  if (!l || index < 0 || index >= (int)l->rows.size()) return;
  const wick_list_row &r = l->rows[(size_t)index];
  if (r.is_folder) {
    if (r.expanded) wick_list_collapse(l, index);
    else wick_list_expand(l, index);
  } else if (l->on_activate) {
    // The callback gets a pointer into l->rows, which holds only until the rows next change.
    l->on_activate(&r, l->activate_user);
  } else {
    plat_shell_open_file(r.path.c_str());
  }
}

// Clamps any index into the list, scrolls to the row and then reports it; an empty list reports
// nothing. selected_path is not updated here: wick_list_refresh and wick_list_poll copy it from
// the row before they relist.
void wick_list_select(wick_list *l, int index) {
  if (!l || l->rows.empty()) return;
  l->selected = std::clamp(index, 0, (int)l->rows.size() - 1);
  wick_list_scroll_to_selection(l);
  if (l->on_select) l->on_select(&l->rows[(size_t)l->selected], l->select_user);
}

int wick_list_selected(const wick_list *l) { return l ? l->selected : -1; }
int wick_list_count(const wick_list *l) { return l ? (int)l->rows.size() : 0; }
const wick_list_row *wick_list_row_at(const wick_list *l, int index) {
  if (!l || index < 0 || index >= (int)l->rows.size()) return nullptr;
  return &l->rows[(size_t)index];
}

bool wick_list_has_parent_row(const wick_list *l) {
  std::string parent;
  return l && !l->flat && plat_path_parent(l->root, &parent);
}

static float content_height(const wick_list *l) {
  return ((float)l->rows.size() + (wick_list_has_parent_row(l) ? 1.0f : 0.0f)) * wick_list_row_height;
}

float wick_list_max_scroll(const wick_list *l) {
  if (!l) return 0;
  // For example 10 rows and the ".." row make 286, plus 12 of overscroll; in a list 200 high the
  // furthest scroll is 98.
  return std::max(0.0f, content_height(l) + wick_list_overscroll - l->rect.h);
}

void wick_list_scroll_to_selection(wick_list *l) {
  if (!l || l->selected < 0) return;
  // Without a height there is no view to scroll within, so the request waits for wick_list_draw to
  // set the rect.
  if (l->rect.h <= 0) {
    l->reveal_pending = true;
    return;
  }
  // Moves the target just far enough to show the whole row. Row 10 below a ".." row spans 286 to
  // 312, so a list 200 high at scroll 0 goes to 112.
  float top = ((float)l->selected + (wick_list_has_parent_row(l) ? 1.0f : 0.0f)) * wick_list_row_height;
  float bottom = top + wick_list_row_height;
  if (top < l->scroll_target) l->scroll_target = top;
  else if (bottom > l->scroll_target + l->rect.h) l->scroll_target = bottom - l->rect.h;
  l->scroll_target = std::clamp(l->scroll_target, 0.0f, wick_list_max_scroll(l));
}

int wick_list_hit_row(const wick_list *l, float x, float y) {
  if (!l) return -1;
  const wick_rect &r = l->rect;
  if (!(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)) return -1;
  // Uses the scroll as drawn, not its target, so a press during a scroll hits the row seen under
  // the pointer.
  float d = y - r.y + l->scroll;
  bool up = wick_list_has_parent_row(l);
  if (up && d >= 0 && d < wick_list_row_height) return -2;
  float first = up ? wick_list_row_height : 0.0f;
  if (l->rows.empty() || d < first || d >= content_height(l)) return -1;
  // With a ".." row, d = 60 gives (60 - 26) / 26, so row 1. The min keeps rounding at the bottom
  // edge from giving an index past the end.
  return std::min((int)((d - first) / wick_list_row_height), (int)l->rows.size() - 1);
}

void wick_list_on_select(wick_list *l, wick_list_row_fn fn, void *user) {
  if (!l) return;
  l->on_select = fn;
  l->select_user = fn ? user : nullptr;
}

void wick_list_on_activate(wick_list *l, wick_list_row_fn fn, void *user) {
  if (!l) return;
  l->on_activate = fn;
  l->activate_user = fn ? user : nullptr;
}

void wick_list_set_marked(wick_list *l, const char *path) {
  if (l) l->marked_path = path ? path : "";
}

void wick_list_set_instant(wick_list *l, bool on) {
  if (l) l->instant = on;
}

void wick_list_set_show_hidden(wick_list *l, bool on) {
  if (!l || l->show_hidden == on) return;
  l->show_hidden = on;
  // Before a root is set there is nothing to relist; the flag simply applies to the first listing.
  if (!l->root.empty()) wick_list_refresh(l);
}

void wick_list_poll(wick_list *l) {
  if (!l) return;
  std::string folder;
  double newest = 0;
  // Takes all waiting results. A date only ever raises a row's mtime, and a result for a folder no
  // longer listed is dropped.
  while (l->census && wick_census_queue_take(l->census, &folder, &newest))
    for (wick_list_row &r : l->rows)
      if (r.is_folder && newest > r.mtime && r.path == folder) r.mtime = newest;
  if (!l->flat || !wick_scan_poll(l->scanner)) return;
  if (l->selected >= 0) l->selected_path = l->rows[(size_t)l->selected].path;
  // The scan may have run for an earlier root or hidden setting, in which case one with the
  // current values is requested.
  if (l->root != wick_scan_root(l->scanner) || l->show_hidden != wick_scan_hidden(l->scanner))
    wick_scan_request(l->scanner, l->root.c_str(), l->show_hidden);
  flat_rebuild(l);
  l->scroll_target = std::clamp(l->scroll_target, 0.0f, wick_list_max_scroll(l));
  // Reveals only when the selected row is the wanted path, not the row 0 fallback; until then the
  // flag stays set. The scroll then jumps there without easing.
  if (l->flat_reveal_pending && l->selected >= 0 && l->rows[(size_t)l->selected].path == l->selected_path) {
    l->flat_reveal_pending = false;
    wick_list_scroll_to_selection(l);
    l->scroll = l->scroll_target;
  }
}
