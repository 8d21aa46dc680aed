// The folder list: the entries below one root folder as one flat row array in display order, in
// which folders open in place (their contents follow them one level deeper) and a ".." row leads up.
// Flat mode lists every file under the root from a background scan. Folders are dated by a bounded
// census that runs on a worker; wick_list_poll takes its results once per frame.
#pragma once
#include "kit/draw/wick_draw.h"
#include "kit/ui/wick_scrollbar.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct wick_scan;
struct wick_census_queue;
struct wick_peaks;
struct wick_text;
union SDL_Event;

// Colours of the list view, by use: 0 background, 1 selected row, 2 folder names (and the hovered
// ".." row, the open triangle), 3 file names, 4 dim items (".." at rest, closed triangle, the selected
// row's size, the badge, the scroll bar), 5 sizes of other rows, 6 the selected row's name and the
// hover glow, 7 the marked row, 8 the colour-tag digit, 9 the row preview's waveform.
struct wick_list_style {
  wick_color c[10];
};

constexpr int wick_list_preview_peaks = 200;
constexpr int wick_list_preview_slots = 48;

// One finished row preview; ok false (the decode could not start or failed) draws nothing.
struct wick_list_preview {
  std::string path;
  float peaks[wick_list_preview_peaks];
  double duration;
  bool ok;
};

struct wick_list_row {
  std::string name;
  std::string path;  // parent joined with the whole name; never cut
  int depth;
  bool is_folder;
  bool expanded;
  uint64_t size;
  double mtime;       // ms since 1970 UTC; a folder's is raised to the newest time its census finds
  bool virtual_row;   // stands for no file on disk (never produced by a listing)
};

typedef void (*wick_list_row_fn)(const wick_list_row *row, void *user);

constexpr float wick_list_row_height = 26.0f;
constexpr float wick_list_overscroll = 12.0f;
constexpr int wick_list_flat_max_rows = 20000;

struct wick_list {
  std::string root;
  std::vector<wick_list_row> rows;
  int selected = -1;
  std::string selected_path;
  std::vector<std::string> remembered;  // folders to reopen on the next listing
  bool show_hidden = false;
  float scroll = 0, scroll_target = 0;
  float indent = 0;
  wick_rect rect{};
  bool instant = false;
  std::string marked_path;
  wick_list_row_fn on_activate = nullptr;
  void *activate_user = nullptr;
  wick_list_row_fn on_select = nullptr;
  void *select_user = nullptr;
  bool reveal_pending = false;
  bool flat = false;
  bool flat_reveal_pending = false;
  wick_scan *scanner = nullptr;
  wick_census_queue *census = nullptr;

  // The view: its own colours, the pointer as the host last passed it, the scroll bar, and the
  // hover preview (one peaks job for one path, a ring of finished results, a fade).
  wick_list_style style{};
  float pointer_x = 0, pointer_y = 0;
  bool pointer_inside = false;
  wick_scrollbar bar{};
  wick_peaks *preview_job = nullptr;
  std::string preview_job_path;
  std::string preview_path;  // the hovered file the fade belongs to
  float preview_fade = 0;
  bool preview_drawn = false;
  std::vector<wick_list_preview> previews;  // the ring, reserved on the first store
  int preview_next = 0;
};

wick_list *wick_list_create(void);
void wick_list_destroy(wick_list *l);
bool wick_list_set_root(wick_list *l, const char *folder);  // false when it is not an existing folder
const char *wick_list_root(const wick_list *l);
void wick_list_refresh(wick_list *l);
bool wick_list_go_up(wick_list *l);
void wick_list_expand(wick_list *l, int index);
void wick_list_collapse(wick_list *l, int index);
void wick_list_activate(wick_list *l, int index);
void wick_list_select(wick_list *l, int index);
int wick_list_selected(const wick_list *l);
int wick_list_count(const wick_list *l);
const wick_list_row *wick_list_row_at(const wick_list *l, int index);
int wick_list_hit_row(const wick_list *l, float x, float y);  // -2 the ".." row, -1 none
void wick_list_on_select(wick_list *l, wick_list_row_fn fn, void *user);
void wick_list_on_activate(wick_list *l, wick_list_row_fn fn, void *user);
void wick_list_set_marked(wick_list *l, const char *path);
void wick_list_set_instant(wick_list *l, bool on);
void wick_list_set_show_hidden(wick_list *l, bool on);  // relists
bool wick_list_has_parent_row(const wick_list *l);
float wick_list_max_scroll(const wick_list *l);
void wick_list_scroll_to_selection(wick_list *l);
// Once per frame: folder dates from the census, and in flat mode a finished scan.
void wick_list_poll(wick_list *l);

// The view. The host passes the pointer in the list's coordinates with every event (its last
// position with key events); true when the list consumed the event.
void wick_list_style_default(wick_list_style *style);
void wick_list_draw(wick_painter *p, wick_text *text, wick_list *l, const wick_rect *r,
                    const wick_list_style *style, double now, float dt);
bool wick_list_handle_event(wick_list *l, const SDL_Event *e, float x, float y);
void wick_list_draw_preview(wick_painter *p, wick_list *l, const wick_list_style *style, const wick_rect *row,
                            const char *path, float dt);
int wick_list_preview_find(const wick_list *l, const char *path);  // index into previews, or -1
void wick_list_preview_store(wick_list *l, const char *path, const float *peaks, double duration, bool ok);
void wick_list_preview_release(wick_list *l);  // cancels the running peaks job

// The saved state: root, selected path, then the open folders (or in flat mode the remembered ones
// and "<flat>"), joined by "|". '\', '|' and control bytes in paths are escaped ("\\", "\|", "\xHH"),
// since Linux names may hold them and the string is kept as one line.
bool wick_list_save_state(const wick_list *l, char *out, size_t cap);  // false when it did not fit (cut)
void wick_list_restore_state(wick_list *l, const char *state);
