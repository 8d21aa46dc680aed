// wick_hit: hit regions of immediate-mode widgets.
//
// Widgets register their rects (with a pointer kind, a tint and an id) while they draw; the list
// is published at the end of the frame and the next frame's hover, pointer-kind and target-id
// queries are answered from it, last registered first. Lists live in process-wide slots: slot 0
// is the default, each SDL window that selects gets one of its own. UI thread only.
// Depends on: kit/draw/wick_draw (types; registered rects are clipped to the drawing painter's clip).
#pragma once

#include <cstdint>

#include "kit/draw/wick_draw.h"

struct SDL_Window;

// Pointer kinds (those of the kit pointer).
enum {
  WICK_HIT_DEFAULT = 0,
  WICK_HIT_BAR = 1,
  WICK_HIT_CLICK = 2,
  WICK_HIT_SYSTEM = 3,
  WICK_HIT_TEXT = 4,
  WICK_HIT_RESIZE_H = 5,
  WICK_HIT_RESIZE_V = 6,
  WICK_HIT_RESIZE_NWSE = 7,  // top-left and bottom-right corners
  WICK_HIT_RESIZE_NESW = 8,  // top-right and bottom-left corners
  WICK_HIT_MOVE = 9,
  WICK_HIT_PULSE_BAR = 10,
  WICK_HIT_ALERT = 11,
};

enum {
  WICK_HIT_SLOTS = 4,         // slot 0 default, 1..3 claimed by windows
  WICK_HIT_MAX_ENTRIES = 256,
};

struct wick_hit_entry {
  wick_rect hit;    // point tests (clipped to the painter's clip when registered)
  wick_rect drawn;  // the rect as registered: the hover identity test
  int kind;
  wick_color tint;  // 1, 1, 1, 1 unless registered tinted
  int64_t id;       // 1-based position, or caller id + 2^32
};

// Makes the window's slot current, claiming a free one of 1..3 on first use (the fourth and later
// windows share slot 3). NULL selects the default slot 0.
void wick_hit_select_window(SDL_Window *window);
int wick_hit_current_slot(void);

// One frame of the current slot: begin, add while drawing, end publishes.
void wick_hit_begin(float width, float height, float edge_width, bool edges_off);
void wick_hit_add(const wick_rect *rect, int kind);
void wick_hit_add_id(const wick_rect *rect, int kind, uint32_t caller_id);
void wick_hit_add_tinted(const wick_rect *rect, int kind, const wick_color *tint);
void wick_hit_end(void);

// Queries of the current slot's published list (the previous frame's regions).
const wick_hit_entry *wick_hit_top_at(float x, float y);         // topmost holding the point
bool wick_hit_is_top(float x, float y, const wick_rect *rect);    // top entry is this rect (< 0.5)
int wick_hit_kind_at(float x, float y, wick_color *out_tint);     // region kind, else edge kinds
int64_t wick_hit_id_at(float x, float y);  // (slot + 1) * 2^48 + stored id, 0 when none
