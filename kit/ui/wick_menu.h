// wick_menu: the kit's popup (context) menu with one level of submenus.
//
// A dark panel of 28-px rows with pixel-font labels, optional keycap shortcuts, a chevron on rows
// that open a submenu, danger rows and disabled rows. It opens at a point with a dissolve and rows
// sliding in one after another, opens submenus after a short hover intent, is driven from the
// keyboard, and closes with a faster dissolve. The owner keeps a wick_menu in its own object,
// opens it from an array of rows, offers it every SDL event while open (with the pointer in
// logical units), draws it every frame over its content and takes the chosen id. UI thread only.
// Depends on: kit/draw/wick_draw, wick_layer, wick_dissolve, wick_hit; kit/ui/wick_anim, wick_keycaps.
#pragma once

#include <cstdint>

#include "kit/draw/wick_layer.h"
#include "kit/ui/wick_anim.h"
#include "kit/ui/wick_keycaps.h"

struct wick_text;
union SDL_Event;

enum {
  WICK_MENU_LIST_MAX = 24,  // rows of the top level, or of one submenu
  WICK_MENU_MAX = 72,       // rows in all
  WICK_MENU_SHORTCUT_MAX = 64,
  WICK_MENU_HIT_TAG = 0x574D0000,  // hit-region ids: the tag plus the row's item index
};

struct wick_menu_item {
  char label[40];        // the menu keeps at most 39 characters
  const char *shortcut;  // TAB-separated keycaps or NULL; the menu keeps its own copy
  int32_t id;            // handed back when chosen
  bool danger;
  bool disabled;
  bool child;  // belongs to the submenu of the nearest preceding row without this flag
};

struct wick_menu_style {
  wick_color background;
  wick_color outline;
  wick_color text_hover;
  wick_color text;
  wick_color highlight;
  wick_color danger;
  wick_keycap_style keycaps;
};

struct wick_menu {
  wick_menu_item items[WICK_MENU_MAX];  // accepted rows in input order
  int32_t count;
  bool open;
  double open_time;
  double close_time;  // -1e9
  float anchor_x, anchor_y;
  float list_x, list_y, list_w, list_h;  // top-level panel of the last draw
  int32_t hover;                         // item index hovered in the top level; -1
  int32_t press;                         // item index pressed in the top level; -1
  int32_t chosen_id;                     // -1
  bool has_choice;
  float pointer_x, pointer_y;
  wick_anim_table anim;
  wick_layer layer;
  wick_menu_style style;
  int32_t top[WICK_MENU_LIST_MAX];  // item indices of the top-level rows
  int32_t top_count;
  int32_t sub_parent;   // item whose submenu is open; -1
  int32_t sub_leaving;  // item whose submenu is fading out; -1
  int32_t sub_hover;
  int32_t sub_press;
  bool in_sub;  // pointer or keyboard focus is in the submenu
  double sub_open_time;
  double sub_leave_time;  // -1e9
  double hover_time;      // last top-level hover change; 1e18 after keyboard navigation
  float sub_x, sub_y, sub_w, sub_h;
  wick_layer sub_layer;
  char shortcuts[WICK_MENU_MAX][WICK_MENU_SHORTCUT_MAX];  // copies of the rows' shortcuts
};

void wick_menu_style_default(wick_menu_style *out);
void wick_menu_init(wick_menu *m);
// Copies the rows under the limits (dropped rows are reported on the debugger output) and opens.
void wick_menu_open(wick_menu *m, float x, float y, const wick_menu_item *items, int count,
                    double now);
bool wick_menu_is_open(const wick_menu *m);
// Offers one event while open; x, y is the pointer in the owner's logical units.
bool wick_menu_handle_event(wick_menu *m, const SDL_Event *e, float x, float y, double now);
// Draws (and fades out for 0.24 s after closing); panels stay 6 px inside bounds.
void wick_menu_draw(wick_painter *p, wick_text *text, wick_menu *m, const wick_rect *bounds,
                    double now, float dt, bool instant);
int32_t wick_menu_take_choice(wick_menu *m);  // the chosen id once, else -1
void wick_menu_free(wick_menu *m);
