// The media window is not part of this build: creation reports it unavailable (none), which the
// browser treats as a window without a media window.
#include "media/vantrel.h"

#include "kit/draw/wick_window.h"

vantrel_window *vantrel_create(SDL_Window *) { return nullptr; }
void vantrel_destroy(vantrel_window *) {}
void vantrel_render_reset(vantrel_window *) {}
bool vantrel_handle_event(vantrel_window *, const SDL_Event *) { return false; }
void vantrel_frame(vantrel_window *, double, float, bool) {}
void vantrel_hide_window(vantrel_window *) {}
bool vantrel_is_open(const vantrel_window *) { return false; }
void vantrel_set_open(vantrel_window *, bool) {}
wick_placement *vantrel_get_rect(wick_placement *out, const vantrel_window *) {
  *out = wick_placement{};
  return out;
}
void vantrel_set_rect(vantrel_window *, const wick_placement *) {}
void vantrel_open_media(vantrel_window *, const char *) {}
void vantrel_stop(vantrel_window *) {}
int vantrel_scope_mode(const vantrel_window *) { return 0; }
void vantrel_set_scope_mode(vantrel_window *, int) {}
float vantrel_volume(const vantrel_window *) { return 1.0f; }
void vantrel_set_volume(vantrel_window *, float) {}
