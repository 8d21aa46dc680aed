// The media window's seams for its output scope and details pane, whose own files replace these:
// until then the window has no scope and an empty details pane.
#include "media/vantrel_internal.h"


vantrel_scope *vantrel_scope_new(void) { return nullptr; }
void vantrel_scope_delete(vantrel_scope *) {}
void vantrel_scope_reset(vantrel_scope *) {}
void vantrel_scope_push(vantrel_scope *, const float *, const float *, int32_t, double) {}
void vantrel_scope_draw(vantrel_window *, const wick_rect *) {}
int vantrel_scope_get_mode(const vantrel_scope *) { return 0; }
void vantrel_scope_put_mode(vantrel_scope *, int) {}
void vantrel_scope_toggle(vantrel_scope *) {}

void vantrel_details_tick(vantrel_window *) {}
void vantrel_details_reload(vantrel_window *) {}
float vantrel_details_draw(vantrel_window *, const wick_rect *, const char *) { return 0; }
bool vantrel_details_press(vantrel_window *, float, float) { return false; }
