// Internal to the kit window's files (wick_window, wick_pacing, wick_still): not for callers.
#pragma once

#include "kit/draw/wick_window.h"

// Half-open: x >= left, y >= top, x < left + width, y < top + height.
inline bool wick_win_rect_holds(const wick_rect *r, float x, float y) {
  return x >= r->x && y >= r->y && x < r->x + r->w && y < r->y + r->h;
}

// The kit windows alive on the UI thread, for the "alone on the thread" test of pacing.
int wick_win_live_count(void);
wick_window *wick_win_live_at(int index);

// Still-frame hooks used by the window and by present (wick_still.cpp).
void wick_still_note_event(wick_window *w, const SDL_Event *e);  // the input-seen mark
void wick_still_free(wick_window *w);                             // unregister, free, clear still_active
