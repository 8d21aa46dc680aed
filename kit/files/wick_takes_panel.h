// The takes browser's panel views (filter field, cards, card menu, rename, BROWSE layout and file
// operations): their state block in the record and the calls the record makes into them.
#pragma once
#include <cstdint>

#include "kit/draw/wick_draw.h"
#include "kit/files/wick_takes_style.h"
#include "kit/ui/wick_ask.h"

struct wick_takes;
struct wick_list_row;
struct wick_text;
union SDL_Event;

constexpr int wick_takes_browse_path_max = 4096;  // what a BROWSE menu or delete may act on

struct wick_takes_panel_state {
  int32_t hover = -1;  // card under the pointer
  int32_t press = -1;  // card pressed

  // Shared by the views: the rect of the last draw, the time given last, the yes/no popover and
  // the three-second message line at the bottom of the list.
  wick_rect panel_rect{};
  double last_now = 0;
  wick_ask ask{};
  char toast[96] = {};
  double toast_time = 0;

  // BROWSE: where its menu opened and what it acts on, the rects of the last draw, the path the
  // delete question is about.
  float menu_x = 0, menu_y = 0;
  wick_rect folder_list_rect{};
  wick_rect fav_rect{};  // zero while the favourites column is hidden
  char browse_menu_target[wick_takes_browse_path_max] = {};
  bool browse_target_is_folder = false;
  char delete_target[wick_takes_browse_path_max] = {};
  float strip_fade = 0;
};

// What the panel holds (the keyboard capture and the favourites sidebar included), at destruction.
void wick_takes_panel_free(wick_takes *t);
void wick_takes_toast(wick_takes *t, const char *text, double now);

// BROWSE: the view below the header, its events, its menu commands (ids 100..110).
enum {
  WICK_BROWSE_OPEN = 100,
  WICK_BROWSE_FAVORITE = 101,
  WICK_BROWSE_MAKE_ROOT = 102,
  WICK_BROWSE_SIBLING = 103,
  WICK_BROWSE_SHOW = 104,
  WICK_BROWSE_FAV_OPEN = 105,
  WICK_BROWSE_FAV_SIBLING = 106,
  WICK_BROWSE_UNFAVORITE = 107,
  WICK_BROWSE_RENAME = 108,
  WICK_BROWSE_COPY_PATH = 109,
  WICK_BROWSE_DELETE = 110,
};
void wick_takes_draw_browse(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect *r,
                            const wick_takes_style *style, double now);
bool wick_takes_browse_event(wick_takes *t, const SDL_Event *e, float x, float y, double now);
void wick_takes_browse_command(wick_takes *t, int id);
// Makes the favourites sidebar and points the folder list's and sidebar's callbacks here (idempotent).
void wick_takes_browse_wire(wick_takes *t);
void wick_takes_on_list_activate(const wick_list_row *row, void *takes);
void wick_takes_on_list_select(const wick_list_row *row, void *takes);
void wick_takes_on_fav_pick(const char *path, void *takes);
