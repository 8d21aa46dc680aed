// The takes browser: one card per audio file (overview, colour, age, length, loop marks), a folder
// view (BROWSE), and the current take played through a voice the host owns. A host creates one
// record, attaches its voice (or none), ticks it once per frame, draws it and feeds it events.
// Every function runs on the UI thread; a worker thread reads the files.
#pragma once
#include "kit/files/wick_list.h"

#include <cstddef>
#include <cstdint>

union SDL_Event;
struct wick_painter;
struct wick_text;
struct wick_rect;
struct wick_voice;
struct wick_takes;
struct wick_takes_style;
struct wick_fav_bar;

constexpr int wick_takes_overview_n = 80;
constexpr size_t wick_takes_path_max = 600;  // bytes with the NUL; longer paths are refused, never cut

enum wick_takes_tab { WICK_TAKES_ALL = 0, WICK_TAKES_CLOUD = 1, WICK_TAKES_LOCAL = 2, WICK_TAKES_BROWSE = 3 };

// One card. A take's identity is its path (exact comparison).
struct wick_take {
  int32_t kind;  // 1 local file; 0 a cloud record (none are made here)
  char folder[40];
  char ext[40];   // upper case, no dot
  char name[96];  // file name without its extension
  double mtime;   // ms since 1970 UTC
  int64_t size;
  char path[wick_takes_path_max];
  float overview[wick_takes_overview_n];  // peaks 0..1
  uint8_t overview_ready;
  uint8_t unplayable;
  double duration;  // seconds
  float colour[4];
  float mark_in, mark_out;  // fractions of the length; 0 and 1 without marks
  uint8_t has_marks;
};

// The panel's view state, which a host copies out and back in.
struct wick_takes_view {
  int32_t tab;  // wick_takes_tab
  char filter[32];
  float scroll;
  char selected_path[wick_takes_path_max];
};

typedef bool (*wick_takes_open_hook)(const char *path, void *user);  // true = handled
// The bars strip's context-menu hooks and its parts list (types of the bars strip's header).
struct wick_menu_item;
struct wick_takes_part;
struct wick_takes_bar_info;
typedef int (*wick_takes_bar_fill_fn)(const wick_takes_bar_info *bar, wick_menu_item *items, int cap, void *user);
typedef void (*wick_takes_bar_act_fn)(int id, const wick_takes_bar_info *bar, void *user);

wick_takes *wick_takes_create(void);  // none only when memory runs out
void wick_takes_destroy(wick_takes *t);  // null-safe; waits for the worker to end
void wick_takes_tick(wick_takes *t, double now, float dt);
void wick_takes_draw(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect *r,
                     const wick_takes_style *style, void *cloud, double now);
bool wick_takes_handle_event(wick_takes *t, const SDL_Event *e, float x, float y, void *cloud, double now);

// Adds (or finds) the take of an audio file, selects it and loads it unless it is already current.
// False for no path, an empty or too long one, a non-audio extension or a file that cannot be stat'ed.
bool wick_takes_add_file(wick_takes *t, const char *path, bool autoplay);
// Loads and plays a take, or toggles play and pause when it is the current, loaded take.
void wick_takes_play_item(wick_takes *t, wick_take *take);
// With BROWSE on and its folder list made, previews an audio file at once; true when its take exists.
bool wick_takes_open_path(wick_takes *t, const char *path);

void wick_takes_set_voice(wick_takes *t, wick_voice *voice);  // null detaches
void wick_takes_set_gain(wick_takes *t, float gain);          // clamped to 0..1
float wick_takes_gain(const wick_takes *t);                   // 1 without a panel
void wick_takes_on_open_file(wick_takes *t, wick_takes_open_hook hook, void *user);
void wick_takes_on_bar_menu(wick_takes *t, wick_takes_bar_fill_fn fill, wick_takes_bar_act_fn act, void *user);
void wick_takes_enable_browse(wick_takes *t, bool on);
void wick_takes_set_browse_only(wick_takes *t, bool on);
void wick_takes_show_favorites(wick_takes *t, bool on);
bool wick_takes_favorites_shown(const wick_takes *t);
wick_list *wick_takes_folder_list(wick_takes *t);  // none before BROWSE was first enabled
wick_fav_bar *wick_takes_fav_bar(wick_takes *t);   // none before BROWSE was first enabled
void wick_takes_set_player_only(wick_takes *t, bool on);
void wick_takes_set_no_animation(wick_takes *t, bool on);
void wick_takes_show_bars(wick_takes *t, bool on);
void wick_takes_set_bar_group(wick_takes *t, int n);  // 1, 2, 4 or 8
int wick_takes_bar_group(const wick_takes *t);        // 4 without a panel
void wick_takes_set_parts(wick_takes *t, const char *path, const wick_takes_part *parts, int count);
wick_takes_view *wick_takes_save_view(wick_takes_view *out, const wick_takes *t);
void wick_takes_restore_view(wick_takes *t, const wick_takes_view *v);
wick_take *wick_takes_current_item(wick_takes *t);
wick_take *wick_takes_selected_item(wick_takes *t);
bool wick_takes_is_editing(const wick_takes *t);
// Playing, loading, dragging out, renaming or showing a menu: its picture changes every frame.
bool wick_takes_busy(const wick_takes *t);
bool wick_takes_menu_open(const wick_takes *t);

// Texts of the cards.
void wick_fmt_size(int64_t bytes, char *out, size_t cap);               // "1 KB", "1.00 GB"; "" for <= 0
void wick_fmt_age(double then_ms, double now_ms, char *out, size_t cap);  // "NOW", "5 M", "JAN 3"
void wick_fmt_age_ago(double then_ms, double now_ms, char *out, size_t cap);  // "5 M AGO"
void wick_fmt_duration(double seconds, char *out, size_t cap);          // "m:ss"; "" for <= 0
