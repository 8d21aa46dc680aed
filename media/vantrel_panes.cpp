// The media window's output scope and details pane: the seams of vantrel_internal.h filled with
// the scope (media/scope.h), the details pane (media/details.h) and the analysis runner.
#include <cstring>
#include <new>

#include "media/details.h"
#include "media/details_runner.h"
#include "media/scope.h"
#include "media/vantrel_internal.h"
#include "platform/plat_shell.h"

vantrel_scope *vantrel_scope_new(void) {
  vantrel_scope *s = new (std::nothrow) vantrel_scope;
  scope_init(s);
  return s;
}

void vantrel_scope_delete(vantrel_scope *s) {
  scope_free(s);
  delete s;
}

void vantrel_scope_reset(vantrel_scope *s) { scope_reset(s); }

void vantrel_scope_push(vantrel_scope *s, const float *left, const float *right, int32_t frames, double rate) {
  scope_push(s, left, right, frames, rate);
}

void vantrel_scope_draw(vantrel_window *v, const wick_rect *area) {
  scope_draw(v->painter, v->scope, area, v->now, v->reduce_motion);
}

int vantrel_scope_get_mode(const vantrel_scope *s) { return s ? s->mode : 0; }
void vantrel_scope_put_mode(vantrel_scope *s, int mode) {
  // Anything other than SCOPE_FFT becomes SCOPE_WAVE, so an unknown mode number never reaches the
  // scope.
  if (s) s->mode = mode == SCOPE_FFT ? SCOPE_FFT : SCOPE_WAVE;
}
void vantrel_scope_toggle(vantrel_scope *s) { scope_toggle_mode(s); }

void vantrel_details_tick(vantrel_window *v) { details_runner_tick(v->now); }
void vantrel_details_reload(vantrel_window *v) { details_reload(v->now); }

float vantrel_details_draw(vantrel_window *v, const wick_rect *pane, const char *path) {
  // Hover is off while the scrollbar is dragged, so rows passing under the pointer don't light up.
  bool hover = v->pointer_inside && !v->details_scrollbar.dragging;
  return details_draw(v->painter, v->text, path, vantrel_file_name(path), pane, v->details_scroll, v->pointer_x,
                      v->pointer_y, hover, v->mouse_down, v->dt, v->reduce_motion, v->now);
}

// Asks details_hit what lies under the point; it gives the kind of action and fills in the path.
// False means nothing was hit, so the caller may use the press elsewhere. True means the press was
// used up, even when the file could not be opened and only a notice was shown.
bool vantrel_details_press(vantrel_window *v, float x, float y) {
  char path[VANTREL_PATH_MAX + 1];
  int kind = details_hit(x, y, path, sizeof path);
  if (kind == 0) return false;
  // The whole buffer is copied, not just the string, so details_picked must hold at least
  // VANTREL_PATH_MAX + 1 bytes.
  std::memcpy(v->details_picked, path, sizeof path);
  if (kind == DETAILS_OPEN_HERE) {
    vantrel_open_media(v, path);
  } else if (!plat_shell_open_file(path)) {
    vantrel_say(v, "DIDN'T OPEN", vantrel_file_name(path));
  }
  return true;
}
