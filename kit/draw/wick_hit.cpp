/*
 * Records which rectangles catch the pointer and answers what lies under a point. Each slot holds
 * two lists: begin empties the building list, the adds fill it while widgets draw, and end copies
 * it over the published list that the queries read. A query made in the middle of a frame
 * therefore still sees the last finished frame. Calls act on the slot in g_current, which stays
 * selected until the next wick_hit_select_window, so select the window before its begin and before
 * its queries.
 */
#include "kit/draw/wick_hit.h"

#include <cmath>

#include "kit/draw/wick_draw_internal.h"
#include "platform/plat_debug.h"

namespace {

struct hit_list {
  wick_hit_entry entries[WICK_HIT_MAX_ENTRIES];
  int count;
  float width, height;
  float edge_width;
  bool edges_off;
};

struct hit_slot {
  hit_list building;
  hit_list published;
  SDL_Window *owner;  // none for slot 0
};

hit_slot g_slots[WICK_HIT_SLOTS];
int g_current = 0;
bool g_shared_warned = false;

// Positions run from 1 to 256 and caller ids take 32 bits, so with this base the two ranges cannot
// meet within a slot.
constexpr int64_t CALLER_ID_BASE = int64_t(1) << 32;
constexpr int64_t SLOT_ID_STEP = int64_t(1) << 48;

// Half-open: a point on the edge shared by two neighbouring rects belongs to the right or lower
// one alone.
inline bool holds(const wick_rect &r, float x, float y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// Clips r to c in place; false when nothing is left.
bool clip_to(wick_rect &r, const wick_rect &c) {
  float l = std::fmax(r.x, c.x), t = std::fmax(r.y, c.y);
  float rr = std::fmin(r.x + r.w, c.x + c.w), b = std::fmin(r.y + r.h, c.y + c.h);
  if (!(rr > l) || !(b > t)) return false;
  r = wick_rect{l, t, rr - l, b - t};
  return true;
}

// Appends a region; returns the new entry or NULL when it was dropped.
wick_hit_entry *add(const wick_rect *rect, int kind, const wick_color *tint) {
  if (!rect || !(rect->w > 0.0f) || !(rect->h > 0.0f)) return nullptr;
  hit_list &list = g_slots[g_current].building;
  if (list.count >= WICK_HIT_MAX_ENTRIES) return nullptr;
  // A region scrolled out of the drawing painter's clip must not catch the pointer.
  wick_rect hit = *rect;
  wick_rect clip;
  if (wick_draw_active_clip(&clip) && !clip_to(hit, clip)) return nullptr;
  wick_hit_entry &e = list.entries[list.count++];
  e.hit = hit;
  // The unclipped rect is kept so that wick_hit_is_top still recognises a widget that is partly
  // scrolled out of view.
  e.drawn = *rect;
  e.kind = kind;
  e.tint = tint ? *tint : wick_color{1, 1, 1, 1};
  e.id = list.count;
  return &e;
}

}  // namespace

void wick_hit_select_window(SDL_Window *window) {
  if (!window) {
    g_current = 0;
    return;
  }
  // Look for an earlier claim before taking a free slot, or a window could end up owning two.
  for (int i = 1; i < WICK_HIT_SLOTS; i++) {
    if (g_slots[i].owner == window) {
      g_current = i;
      return;
    }
  }
  for (int i = 1; i < WICK_HIT_SLOTS; i++) {
    if (!g_slots[i].owner) {
      g_slots[i].owner = window;
      g_current = i;
      return;
    }
  }
  if (!g_shared_warned) {
    wick_debug_warn("more than %d windows select hit slots: the last ones share slot %d",
                    WICK_HIT_SLOTS - 1, WICK_HIT_SLOTS - 1);
    g_shared_warned = true;
  }
  g_current = WICK_HIT_SLOTS - 1;
}

int wick_hit_current_slot(void) { return g_current; }

void wick_hit_begin(float width, float height, float edge_width, bool edges_off) {
  hit_list &list = g_slots[g_current].building;
  list.count = 0;
  list.width = width;
  list.height = height;
  list.edge_width = edge_width;
  list.edges_off = edges_off;
}

void wick_hit_add(const wick_rect *rect, int kind) { add(rect, kind, nullptr); }

void wick_hit_add_id(const wick_rect *rect, int kind, uint32_t caller_id) {
  if (wick_hit_entry *e = add(rect, kind, nullptr)) e->id = CALLER_ID_BASE + caller_id;
}

void wick_hit_add_tinted(const wick_rect *rect, int kind, const wick_color *tint) {
  add(rect, kind, tint);
}

void wick_hit_end(void) {
  hit_slot &s = g_slots[g_current];
  const hit_list &b = s.building;
  hit_list &p = s.published;
  for (int i = 0; i < b.count; i++) p.entries[i] = b.entries[i];
  p.count = b.count;
  p.width = b.width;
  p.height = b.height;
  p.edge_width = b.edge_width;
  p.edges_off = b.edges_off;
}

// The pointer leads into the published list, so the next wick_hit_end on this slot overwrites what
// it refers to.
const wick_hit_entry *wick_hit_top_at(float x, float y) {
  const hit_list &list = g_slots[g_current].published;
  for (int i = list.count - 1; i >= 0; i--)
    if (holds(list.entries[i].hit, x, y)) return &list.entries[i];
  return nullptr;
}

bool wick_hit_is_top(float x, float y, const wick_rect *rect) {
  if (!rect) return false;
  const wick_hit_entry *e = wick_hit_top_at(x, y);
  if (!e) return false;
  return std::fabs(e->drawn.x - rect->x) < 0.5f && std::fabs(e->drawn.y - rect->y) < 0.5f &&
         std::fabs(e->drawn.w - rect->w) < 0.5f && std::fabs(e->drawn.h - rect->h) < 0.5f;
}

int wick_hit_kind_at(float x, float y, wick_color *out_tint) {
  if (const wick_hit_entry *e = wick_hit_top_at(x, y)) {
    if (out_tint) *out_tint = e->tint;
    return e->kind;
  }
  if (out_tint) *out_tint = wick_color{1, 1, 1, 1};
  const hit_list &list = g_slots[g_current].published;
  const float W = list.width, H = list.height, E = list.edge_width;
  if (!(E > 0.0f) || list.edges_off || !(W > 0.0f) || !(H > 0.0f)) return WICK_HIT_DEFAULT;
  // With W = 800 and E = 6, x = 3 is left and x = 795 is right. Corners are tested first because a
  // corner point also passes the single-edge tests.
  const bool left = x < E, right = x > W - E, top = y < E, bottom = y > H - E;
  if ((top && left) || (bottom && right)) return WICK_HIT_RESIZE_NWSE;
  if ((top && right) || (bottom && left)) return WICK_HIT_RESIZE_NESW;
  if (left || right) return WICK_HIT_RESIZE_H;
  if (top || bottom) return WICK_HIT_RESIZE_V;
  return WICK_HIT_DEFAULT;
}

int64_t wick_hit_id_at(float x, float y) {
  const wick_hit_entry *e = wick_hit_top_at(x, y);
  if (!e) return 0;
  // Slot 0 with position 3 gives 2^48 + 3. Adding 1 to the slot keeps 0 free to mean no region.
  return (g_current + 1) * SLOT_ID_STEP + e->id;
}
