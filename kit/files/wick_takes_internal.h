// The takes browser's record, shared by its parts: the card store and order, the current take, the
// worker's job ring and result list, the marks store, and one state block for each of the panel's
// strips and views (declared in that block's own header).
// Threads: the worker reads only stop, cancel and, under lock, jobs and results; everything else
// belongs to the UI thread.
#pragma once
#include "kit/files/wick_takes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "kit/files/wick_scene.h"
#include "kit/files/wick_takes_bars.h"
#include "kit/files/wick_takes_drag.h"
#include "kit/files/wick_takes_panel.h"
#include "kit/files/wick_takes_player.h"
#include "kit/files/wick_wave.h"
#include "kit/ui/wick_anim.h"
#include "kit/ui/wick_menu.h"

struct wick_clip;

enum wick_takes_job_kind { WICK_TAKES_OVERVIEW = 0, WICK_TAKES_LOAD = 1 };

struct wick_takes_mark {
  char path[wick_takes_path_max];
  float in, out;
};

struct wick_takes_job {
  int32_t kind;
  char path[wick_takes_path_max];
};

struct wick_takes_result {
  int32_t kind;
  char path[wick_takes_path_max];
  uint8_t ok;
  float overview[wick_takes_overview_n];
  double duration;
  wick_clip *clip;  // load results only: a heap clip (wick_voice_clip_new), owned by the result
};

constexpr int wick_takes_envelope_n = 1024;

// Made by wick_takes_create with every field zero except the defaults written there and the
// initialisers of the blocks' own structs.
struct wick_takes {
  wick_take *takes;
  int32_t take_count, take_cap;
  int32_t *order;  // indices into takes passing the tab and filter, in card order; take_cap entries
  int32_t order_count;
  int32_t local_count;
  wick_takes_view view;
  float scroll_target;
  int32_t selected;  // index into takes, -1 none
  float swipe_pos, swipe_vel, swipe_target;
  float swipe_stiffness, swipe_damping;
  wick_menu menu;
  // The card menu's take, by path: sorting and previews move takes, so an index would go stale.
  char menu_path[wick_takes_path_max];
  uint8_t refilter;
  uint8_t browse_enabled, browse_only, favorites_shown;
  wick_list *folder_list;
  wick_fav_bar *fav_bar;
  char pending_preview[520 > wick_takes_path_max ? 520 : wick_takes_path_max];
  double pending_since;  // below 0: stamp at the next tick
  char preview_path[wick_takes_path_max];
  wick_voice *voice;
  char current_path[wick_takes_path_max];
  uint8_t loading;
  wick_bar_springs springs;
  double springs_clock;
  wick_takes_open_hook on_open_file;
  void *on_open_file_user;
  uint8_t no_animation;
  float envelope[wick_takes_envelope_n];
  uint8_t envelope_ready;
  float span;
  float view_seconds;
  uint8_t player_only;
  float gain;
  wick_takes_mark *marks;
  int32_t mark_count, mark_cap;
  char marks_path[4096];
  uint8_t marks_dirty;

  // The worker and its queues.
  std::thread worker;
  std::mutex lock;
  std::condition_variable wake;
  bool wake_signalled;  // the condition's auto-reset flag, under lock
  wick_takes_job *jobs;
  int32_t job_cap, job_head, job_count;
  wick_takes_result *results;
  int32_t result_cap, result_count;
  std::atomic<int32_t> stop;
  int32_t cancel;  // handed to the decoder, which reads it atomically; written through atomic_ref
  int32_t jobs_queued, jobs_done;
  // The most memory one overview job held for its own buffers (bytes), for tests and benchmarks.
  std::atomic<int64_t> overview_bytes_max;

  wick_anim_table anim;
  float mouse_x, mouse_y;
  float dt;
  uint8_t mouse_down;
  uint8_t no_autoplay;

  // The blocks of the strips and views.
  wick_takes_player_state player;
  wick_takes_bars_state bars;
  wick_takes_panel_state panel;
  wick_takes_drag_state drag;
  wick_star stars[wick_scene_star_count];
};

// --- Store and order --------------------------------------------------------------------------------
int wick_takes_find(const wick_takes *t, const char *path);  // -1 for an empty path or none
wick_take *wick_takes_current(wick_takes *t);
void wick_takes_select(wick_takes *t, int index);        // ignored outside the takes
void wick_takes_set_selected(wick_takes *t, int index);  // no range check; negative clears
bool wick_takes_reserve(wick_takes *t, int n);
void wick_takes_refilter(wick_takes *t);
// The card menu's take: remembered by path, found again by path (none once it is gone).
void wick_takes_set_menu_take(wick_takes *t, int index);  // negative forgets it
int wick_takes_menu_take(const wick_takes *t);            // index now, -1 none
wick_take *wick_takes_menu_item(wick_takes *t);

// --- Current take -----------------------------------------------------------------------------------
// play_item with a choice: a load queued here starts paused unless autoplay (the flag lives only until
// that load's result, so a later play is never loaded paused).
void wick_takes_play(wick_takes *t, wick_take *take, bool autoplay);
void wick_takes_stop_current(wick_takes *t);
void wick_takes_preview(wick_takes *t, const char *path);
void wick_takes_drop_preview(wick_takes *t);
// The folder list's callbacks: a picked audio file is previewed after a short pause, an activated one
// at once; other files go to the open hook.
void wick_takes_list_selected(const wick_list_row *row, void *user);
void wick_takes_list_activated(const wick_list_row *row, void *user);

// --- Worker -----------------------------------------------------------------------------------------
bool wick_takes_enqueue(wick_takes *t, int kind, const wick_take *take, bool at_front);
void wick_takes_worker(wick_takes *t);
void wick_takes_signal_stop(wick_takes *t);  // stop and cancel raised, the worker woken
// An overview of any readable audio file: WAV through the streaming peak reader, everything else
// streamed through the decode sink into a fixed bucket table, so memory does not grow with the
// file's length. 0 done, else the reader's failure code. *held_bytes (may be null) is the most the
// call held in its own buffers.
int wick_takes_overview_file(const char *path, float *values, int n, double *duration, const int32_t *cancel,
                             int64_t *held_bytes);

// --- Marks ------------------------------------------------------------------------------------------
void wick_takes_apply_marks(wick_takes *t, wick_take *take);
int wick_takes_find_mark(const wick_takes *t, const char *path);
// Stores (or replaces) the entry of a path as given, re-applies it to the take and saves, or only sets
// marks_dirty while a drag is in progress. False when the store cannot grow.
bool wick_takes_put_mark(wick_takes *t, const char *path, float in, float out);
void wick_takes_clear_marks(wick_takes *t, wick_take *take);
void wick_takes_save_marks(wick_takes *t);
void wick_takes_load_marks(wick_takes *t);  // the store from marks_path, duplicates merged
bool wick_takes_dragging(const wick_takes *t);  // a mark-handle or range drag is in progress
// Saves now, or marks the store dirty while a drag holds it.
void wick_takes_marks_changed(wick_takes *t);

// --- Paths and texts --------------------------------------------------------------------------------
bool wick_takes_reroot_path(char *path, size_t cap, const char *old_prefix, const char *new_prefix);
bool wick_takes_is_audio_path(const char *path);
void wick_takes_card_color(const char *path, float out[4]);
double wick_takes_now_ms(void);
