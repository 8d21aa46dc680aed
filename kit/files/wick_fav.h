// The favourites sidebar: a narrow column of the shared favourite folders (wick_places), one 26-unit
// row each. A click picks a folder (the host roots its folder list there), a drag reorders them, and
// the favourite holding the shown folder is marked current. The sidebar keeps only view state; every
// window of the family sees the same favourites in the same order. UI thread only.
#pragma once
#include "kit/draw/wick_draw.h"

#include <cstddef>
#include <string>

struct wick_text;
union SDL_Event;

// 0 background, 1 hovered and dragged names (and the dragged row's fill), 2 other names, 3 the name
// equal to the shown folder, the current favourite's glow and the pick flash, 4 the marked fill.
struct wick_fav_style {
  wick_color c[5];
};

typedef void (*wick_fav_pick_fn)(const char *path, void *user);

struct wick_fav_bar {
  std::string current_folder;     // the folder the host shows
  std::string selected_favorite;  // last picked or restored, "" none
  std::string marked_path;        // drawn with a faint fill (the favourite a menu acts on)
  wick_rect rect{};
  float pointer_x = 0, pointer_y = 0;
  bool pointer_inside = false;
  int pressed = -1;  // favourite under the left press
  std::string pressed_path;  // the same favourite by path: the move finds it again by this
  int drop_slot = -1;
  float press_y = 0;
  bool dragging = false;
  bool flash = false;
  double flash_start = -1;  // below 0: the next draw
  bool instant = false;
  wick_fav_pick_fn on_pick = nullptr;
  void *pick_user = nullptr;
  wick_fav_style style{};
};

constexpr float wick_fav_row_height = 26;
constexpr float wick_fav_top = 8;

wick_fav_bar *wick_fav_create(void);
void wick_fav_destroy(wick_fav_bar *f);
void wick_fav_style_default(wick_fav_style *style);
void wick_fav_draw(wick_painter *p, wick_text *text, wick_fav_bar *f, const wick_rect *r, const wick_fav_style *style,
                   double now);
bool wick_fav_handle_event(wick_fav_bar *f, const SDL_Event *e, float x, float y);
void wick_fav_set_folder(wick_fav_bar *f, const char *path);
void wick_fav_set_marked(wick_fav_bar *f, const char *path);
void wick_fav_set_instant(wick_fav_bar *f, bool on);
void wick_fav_on_pick(wick_fav_bar *f, wick_fav_pick_fn fn, void *user);
int wick_fav_current(const wick_fav_bar *f);           // index or -1
int wick_fav_hit_row(const wick_fav_bar *f, float x, float y);  // index or -1
int wick_fav_find(const wick_fav_bar *f, const char *path);
const char *wick_fav_at(const wick_fav_bar *f, int index);  // none out of range
bool wick_fav_toggle(wick_fav_bar *f, const char *path);   // true when it became a favourite
// Follows a held press with the left button's state: drag threshold and drop slot.
void wick_fav_drag_update(wick_fav_bar *f, bool left_held);
bool wick_fav_selected(const wick_fav_bar *f, char *out, size_t cap);  // false when missing or cut
// "selected|fav|fav...": the selection, and favourites applied only while no favs.ini was read.
void wick_fav_restore_state(wick_fav_bar *f, const char *text);
