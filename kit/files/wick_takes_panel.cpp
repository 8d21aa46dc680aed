// The panel's drawing and input entry points.
#include "kit/files/wick_takes_panel.h"

#include "kit/draw/wick_key.h"
#include "kit/files/wick_takes_internal.h"

// Gives the panel's entry points a minimal form: destruction releases the key capture, drawing
// only runs a pending refilter, and the event and editing queries answer false.
void wick_takes_panel_free(wick_takes *t) { wick_key_release(t); }

void wick_takes_draw(wick_painter *, wick_text *, wick_takes *t, const wick_rect *, const wick_takes_style *, void *,
                     double) {
  if (t && t->refilter) wick_takes_refilter(t);
}

bool wick_takes_handle_event(wick_takes *, const SDL_Event *, float, float, void *, double) { return false; }

bool wick_takes_is_editing(const wick_takes *) { return false; }
