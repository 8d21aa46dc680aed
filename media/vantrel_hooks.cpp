// The media window's seams for its library pane, whose own files replace these: until then the
// window has no library.
#include "media/vantrel_internal.h"

void vantrel_fill_bar_menu_hooks(vantrel_window *, wick_takes *) {}
void vantrel_open_library(vantrel_window *) {}
void vantrel_close_library(vantrel_window *) {}
void vantrel_set_library(vantrel_window *, bool) {}
bool vantrel_library_open_path(vantrel_window *, const char *) { return false; }
