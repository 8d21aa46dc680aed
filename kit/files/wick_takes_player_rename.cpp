// The player strip's title and the panel's inline rename field: a click on the title opens the field
// there, the field draws in the title's place and takes the events while it is open.
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_player_internal.h"

#include "kit/files/wick_takes_rename.h"

void wick_takes_player_rename(wick_takes *t, wick_take *take) {
  wick_takes_rename_begin(t, take->path, WICK_RENAME_PLAYER);
}

bool wick_takes_player_draw_rename(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect &field, double now) {
  if (!t->rename.active || t->rename.mode != WICK_RENAME_PLAYER) return false;
  t->rename.rect = field;
  wick_takes_rename_draw(p, text, t, now);
  return true;
}

bool wick_takes_player_rename_event(wick_takes *t, const SDL_Event *e, float x, float y) {
  return t->rename.active && wick_takes_rename_event(t, e, x, y);
}
