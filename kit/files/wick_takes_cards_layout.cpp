// Card geometry and hit tests: arithmetic on the 96-unit pitch, no search.
#include "kit/files/wick_takes_cards.h"

#include "kit/files/wick_takes_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

}  // namespace

// A negative swipe_target marks an open swipe, so this returns -1 once the swipe is closed,
// whatever swipe_pos still holds. The take is found again by path because indices move when takes
// are removed.
int wick_takes_swipe_take(const wick_takes *t) {
  if (!(t->swipe_target < 0)) return -1;
  return wick_takes_find(t, t->cards.swipe_path);
}

void wick_takes_swipe_open(wick_takes *t, int index) {
  if (index < 0 || index >= t->take_count) return;
  std::snprintf(t->cards.swipe_path, sizeof t->cards.swipe_path, "%s", t->takes[index].path);
  t->swipe_pos = 0;
  t->swipe_vel = 0;
  t->swipe_stiffness = 28;
  t->swipe_damping = 0.9f;
  t->swipe_target = wick_card_swipe_open;
}

void wick_takes_swipe_close(wick_takes *t) {
  t->swipe_target = 0;
  t->cards.swipe_path[0] = 0;
}

wick_rect wick_takes_list_rect_in(const wick_rect *r) {
  float cw = std::min(r->w - 28, 760.0f);
  // A 1000-wide panel gives a 760 column and a 250-wide one gives 222. At 100 the floor of 120
  // wins and the column sticks out by 10 on each side.
  if (cw < 240) cw = std::max(r->w - 28, 120.0f);
  return {r->x + (r->w - cw) / 2, r->y + 30 + 8, cw, r->h - 30 - 8};
}

float wick_takes_list_max_scroll(const wick_takes *t) {
  // The gap of 14 after the last card is taken off and 16 of space added: ten cards in a list 500
  // high scroll by 960 + 2 - 500 = 462.
  return std::max(0.0f, wick_card_pitch * (float)t->order_count - 14 + 16 - t->cards.list_rect.h);
}

void wick_takes_card_layout_at(const wick_takes *t, int visible, wick_takes_card_layout *o) {
  const wick_rect &L = t->cards.list_rect;
  int take = visible >= 0 && visible < t->order_count ? t->order[visible] : -1;
  // The take >= 0 test matters: with no swipe open the lookup also gives -1, which would match an
  // out-of-range row.
  float s = take >= 0 && take == wick_takes_swipe_take(t) ? t->swipe_pos : 0;
  float x = L.x, w = L.w;
  float y = t->cards.list_top + wick_card_pitch * (float)visible - t->view.scroll;
  float R = x + s + w - 34;
  o->base = {x, y, w, wick_card_height};
  o->card = {x + s, y, w, wick_card_height};
  o->play = {x + s + 10, y + 13, 32, 56};
  o->wave = {x + s + 52, y + 14, R - 6 - (x + s + 52), 32};
  o->bin = {R - 30, y + 50, 24, 24};
  o->open = {R, y + 13, 24, 56};
  // Cancel and delete leave out s, so they stay put while the card slides left off them.
  o->cancel = {x + w - 112, y, 56, wick_card_height};
  o->del = {x + w - 56, y, 56, wick_card_height};
  o->row_left = x + s + 52;
  o->row_top = y + 50;
  o->row_right = R - 36;
}

int wick_takes_card_at(const wick_takes *t, float x, float y) {
  if (!inside(t->cards.list_rect, x, y)) return -1;
  float yy = y - t->cards.list_top + t->view.scroll;
  int i = (int)std::floor(yy / wick_card_pitch);
  // Points in the gap below a card belong to no card.
  if (i < 0 || i >= t->order_count || yy - wick_card_pitch * (float)i > wick_card_height) return -1;
  return i;
}

int wick_takes_card_zone(const wick_takes *t, int visible, float x, float y) {
  if (visible < 0 || visible >= t->order_count) return WICK_ZONE_BODY;
  wick_takes_card_layout L;
  wick_takes_card_layout_at(t, visible, &L);
  bool swiped = t->order[visible] == wick_takes_swipe_take(t) && t->swipe_pos < -8;
  // These come first because the sliding card's own zones can overlap them: at s = -20 the open
  // strip covers x + w - 54 to x + w - 30, across the delete button's left edge.
  if (swiped) {
    if (inside(L.del, x, y)) return WICK_ZONE_DELETE;
    if (inside(L.cancel, x, y)) return WICK_ZONE_CANCEL;
  }
  if (inside(L.play, x, y)) return WICK_ZONE_PLAY;
  if (inside(L.open, x, y)) return WICK_ZONE_OPEN;
  if (!swiped && inside(L.bin, x, y)) return WICK_ZONE_BIN;
  return WICK_ZONE_BODY;
}
