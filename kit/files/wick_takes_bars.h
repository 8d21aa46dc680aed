// The takes browser's bars strip: the tempo and key of the voice's clip, its cells (loops of whole
// bars on the beat grid, or one per part of a parts list) with level outlines, a cell played or
// looped by a click, the loop following the playhead, a cell exported as a loop file when dragged
// out, the bar menu, the per-file beat shifts of bars.ini, and splitting the current WAV take in two
// on a thread of its own. Its state block in the record and its calls. UI thread, except the split's
// body. Depends on kit/audio (tempo, voice, WAV writer), kit/files/wick_bar_grid, wick_bar_shifts.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "kit/audio/wick_tempo.h"
#include "kit/draw/wick_draw.h"
#include "kit/files/wick_bar_grid.h"
#include "kit/files/wick_bar_shifts.h"

union SDL_Event;
struct wick_takes;
struct wick_menu_item;
typedef int (*wick_takes_bar_fill_fn)(const wick_takes_bar_info *bar, wick_menu_item *items, int cap, void *user);
typedef void (*wick_takes_bar_act_fn)(int id, const wick_takes_bar_info *bar, void *user);

// Starts dragging an exported loop file out of the window, without waiting for the drop: 0 started,
// negative when it cannot start. The browser's loop keeps running while the drag goes on.
typedef int (*wick_takes_drag_out_fn)(wick_takes *t, const char *path, void *user);

// Colours of the strip (the panel's style: background, panel, line, text, dim text, highlight).
struct wick_bars_palette {
  wick_color background, panel, line, text, dim, highlight;
};

enum wick_split_phase { WICK_SPLIT_IDLE = 0, WICK_SPLIT_RUNNING = 1, WICK_SPLIT_FINISHED = 2 };

struct wick_takes_bars_state {
  uint8_t shown;      // the strip is on
  int32_t bar_group;  // bars per loop: 1, 2, 4 or 8
  // The player strip's region-loop mode (the marks own the voice's loop region), shared with it:
  // the strip's LOOP button clears it.
  uint8_t region_loop;

  // Analysis of the voice's clip (current, else pending), which the voice owns.
  wick_tempo tempo;
  wick_tempo_result beat;  // the finished analysis; done = valid
  const wick_clip *tempo_clip;
  int32_t tempo_load;
  float *levels;  // owned
  int32_t level_count;
  double level_seconds;

  char parts_path[600];
  wick_takes_part *parts;  // sorted by start; owned with their words
  int32_t part_count;
  int32_t current_part = -1;  // kept by the parts lane
  double part_time;

  float bar_scroll;
  int32_t beat_shift;
  uint8_t loop_follow;  // the bar loop owns the voice's loop region
  double loop_start, loop_end;

  // From the last drawing, for the events.
  wick_rect strip, cells, loop_button, group_buttons[4], shift_buttons[2];  // groups 8, 4, 2, 1; shifts -1, +1
  int32_t bar_press;  // 1 while a cell is pressed
  int32_t pressed_bar;
  float press_x, press_y;

  char notice[96];
  double notice_time;  // below 0: stamped by the next drawing or event
  double now;          // the last time given to a drawing or an event

  wick_bar_shifts shifts;
  char shifts_path[4096];  // bars.ini; empty: none

  wick_takes_bar_fill_fn on_bar_menu_fill;
  wick_takes_bar_act_fn on_bar_menu_act;
  void *bar_menu_user;
  uint8_t bar_menu_open;
  int32_t bar_menu_bar = -1;  // -1 when the player strip opened it for the marked region
  wick_takes_bar_info bar_menu_info;

  wick_takes_drag_out_fn on_drag_out;
  void *drag_out_user;

  // The split: the UI thread writes path and time before it raises the state to running; the thread
  // writes the new path, result and kept flag before it raises it to finished.
  std::atomic<int32_t> split_state;
  std::thread split_thread;
  char split_path[600];
  char split_new_path[600];
  double split_time;
  int32_t split_result;
  uint8_t split_was_playing;
  uint8_t split_kept_beside;  // the trash refused the original: it is kept beside the file
};

// --- Record --------------------------------------------------------------------------------------
void wick_takes_bars_init(wick_takes *t);  // defaults and bars.ini, at creation
// Everything the strip holds (a running split is waited for), at destruction before the worker ends.
void wick_takes_bars_free(wick_takes *t);
void wick_takes_split_poll(wick_takes *t);   // per frame: finishes a split whose thread has ended
void wick_takes_tempo_tick(wick_takes *t);   // per frame with a voice: the tempo and bar driver
void wick_takes_reset_tempo(wick_takes *t);  // drops the analysis, levels and bar loop
// The voice's clip (current, else pending) when it has samples; the voice owns it.
const wick_clip *wick_takes_bars_clip(const wick_takes *t);
// The clip the analysis, grid and levels belong to, while the voice still holds it; else none.
const wick_clip *wick_takes_tempo_clip(const wick_takes *t);

// --- Host ----------------------------------------------------------------------------------------
// The drag-out starter for exported loops (none: the loop is saved and the notice says where).
void wick_takes_on_drag_out(wick_takes *t, wick_takes_drag_out_fn fn, void *user);

// --- The other views of the takes browser ----------------------------------------------------------
inline bool wick_bars_rect_holds(const wick_rect &r, float x, float y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}
void wick_bars_palette_default(wick_bars_palette *out);
// The strip in rect (78 high) under the player strip; take is the current take's colour.
void wick_takes_draw_bars(wick_painter *p, wick_takes *t, const wick_color *take, const wick_bars_palette *colours,
                          const wick_rect *rect, double now);
bool wick_takes_bars_event(wick_takes *t, const SDL_Event *e, float x, float y, double now);  // consumed
bool wick_takes_bar_grid(wick_takes *t, wick_takes_grid *out);  // false without a grid
bool wick_takes_bar_cell_info(wick_takes *t, int32_t cell, wick_takes_bar_info *out);
void wick_takes_bar_label(wick_takes *t, const wick_takes_bar_info *bar, char *out, size_t size);
// Exports a cell as a loop file and starts dragging it out.
void wick_takes_export_loop(wick_takes *t, int32_t cell, double now);
void wick_takes_follow_loop(wick_takes *t);  // the bar loop follows the playhead while repeat is on
bool wick_takes_split_at(wick_takes *t, double seconds, double now);
bool wick_takes_can_split(const wick_takes *t, const wick_take *take);
int32_t wick_takes_find_shift(const wick_takes *t, const char *path);  // index, -1 none
void wick_takes_set_shift(wick_takes *t, const char *path, int32_t shift);
void wick_takes_load_bars(wick_takes *t);
void wick_takes_save_bars(wick_takes *t);
// A file or folder renamed: shifts and the parts list follow it; bars.ini is saved when a shift moved.
bool wick_takes_bars_rename(wick_takes *t, const char *old_prefix, const char *new_prefix);
int32_t wick_takes_parts_active(const wick_takes *t);  // parts of the current take, else 0
bool wick_takes_parts_one_label(const wick_takes *t);  // two or more parts, all with the first's label
void wick_takes_bars_notice(wick_takes *t, const char *text, double now);  // shows for 3 s
// A row of the bar menu was chosen: the act hook gets it with the cell (its take refreshed to the
// current one). False when the menu showing is not a bar menu.
bool wick_takes_bar_menu_choose(wick_takes *t, int32_t id);
