// Drag-out of a card or a file row: arming, the in-window ghost, handing the file to the drag
// thread once the pointer leaves the window, and noticing the end of that drag.
#include "kit/files/wick_takes_drag.h"

#include "kit/draw/wick_hit.h"
#include "kit/files/wick_drag.h"
#include "kit/files/wick_takes_files.h"
#include "kit/files/wick_takes_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

wick_color mix(const wick_color &a, const wick_color &b, float f) {
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

// The pointer of a motion event still lies over its window. The event's own position, in the
// window's coordinates, is used: SDL's global pointer state is a cached copy while a button is held.
bool pointer_in_window(SDL_Window *w, const SDL_MouseMotionEvent &m) {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  return m.x >= 0 && m.y >= 0 && m.x < ww && m.y < wh;
}

// The drag leaves the moving phase either way: to the system phase when the thread takes the file,
// back to none when it does not. The picture is optional, so a file that is no take is still
// dragged.
void hand_to_system(wick_takes *t, SDL_Window *w) {
  wick_takes_drag_state &d = t->drag;
  wick_drag_image image{};
  bool has_image = wick_takes_drag_image(t, &image);
  const char *paths[1] = {d.path};
  if (wick_drag_start(nullptr, paths, 1, has_image ? &image : nullptr) != 0) {
    // A thread still busy with an earlier drag drops this one quietly.
    if (!wick_drag_busy()) wick_takes_toast(t, "CAN'T DRAG OUT", t->panel.last_now);
    d.state = WICK_TAKES_DRAG_NONE;
    return;
  }
  // Capture keeps mouse events coming while the pointer is outside the window.
  // wick_takes_drag_poll gives it back when the drag ends.
  SDL_CaptureMouse(SDL_TRUE);
  d.window_id = SDL_GetWindowID(w);
  d.state = WICK_TAKES_DRAG_SYSTEM;
}

}  // namespace

bool wick_takes_drag_out_active(const wick_takes *t) { return t && t->drag.state != WICK_TAKES_DRAG_NONE; }

void wick_takes_drag_arm(wick_takes *t, const char *path, const char *label, float x, float y) {
  if (!t || !path || !*path || wick_path_missing(path)) return;
  wick_takes_drag_state &d = t->drag;
  // A path that does not fit is refused, not cut, since a cut path could name another file.
  if (std::strlen(path) >= sizeof d.path) return;
  std::snprintf(d.path, sizeof d.path, "%s", path);
  const char *l = label && *label ? label : path;
  // At most 63 bytes are kept. If a two-byte character sits at bytes 62 and 63, l[63] is a
  // continuation byte, so n steps back to 62 and the character is left out whole.
  size_t n = std::min(std::strlen(l), sizeof d.label - 1);
  while (n > 0 && n < std::strlen(l) && ((unsigned char)l[n] & 0xC0) == 0x80) n--;  // whole characters
  std::memcpy(d.label, l, n);
  d.label[n] = 0;
  d.press_x = x;
  d.press_y = y;
  d.state = WICK_TAKES_DRAG_ARMED;
}

// Moves the drag through its phases and returns whether the event is used up. An armed press
// consumes nothing until it moves far enough, so a plain click still reaches the card or row.
bool wick_takes_drag_event(wick_takes *t, const SDL_Event *e, float x, float y) {
  if (!t || !e) return false;
  wick_takes_drag_state &d = t->drag;
  if (d.state == WICK_TAKES_DRAG_NONE) return false;
  // Until wick_takes_drag_poll resets the state, motion and buttons are swallowed here, while the
  // wheel and other events pass.
  if (d.state == WICK_TAKES_DRAG_SYSTEM)
    return e->type == SDL_MOUSEMOTION || e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP;
  switch (e->type) {
    case SDL_MOUSEMOTION: {
      // Motion without the left button means its release never arrived here, so the drag is
      // dropped.
      if (!(e->motion.state & SDL_BUTTON_LMASK)) {
        d.state = WICK_TAKES_DRAG_NONE;
        return false;
      }
      if (d.state == WICK_TAKES_DRAG_ARMED) {
        // The distance is the sum of both axes: 3 + 3 stays armed, 4 + 3 starts the drag.
        if (std::fabs(x - d.press_x) + std::fabs(y - d.press_y) <= 6) return false;
        d.state = WICK_TAKES_DRAG_MOVING;
      }
      t->mouse_x = x;
      t->mouse_y = y;
      SDL_Window *w = SDL_GetWindowFromID(e->motion.windowID);
      // The ghost stays in the window phase when the event's window is unknown, as there is
      // nothing to hand over from.
      if (!w || pointer_in_window(w, e->motion)) return true;
      hand_to_system(t, w);
      return true;
    }
    case SDL_MOUSEBUTTONUP:
      // Releasing another button does not end the drag; it is only swallowed once the ghost is
      // moving.
      if (e->button.button != SDL_BUTTON_LEFT) return d.state == WICK_TAKES_DRAG_MOVING;
      if (d.state == WICK_TAKES_DRAG_MOVING) {
        d.state = WICK_TAKES_DRAG_NONE;  // dropped inside the window: nothing happens to the file
        t->cards.card_press = false;
        return true;
      }
      d.state = WICK_TAKES_DRAG_NONE;
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL: return d.state == WICK_TAKES_DRAG_MOVING;
    default: return false;
  }
}

void wick_takes_draw_drag_ghost(wick_painter *p, wick_takes *t, const wick_takes_style *st, double) {
  if (!p || !t || !st || t->drag.state != WICK_TAKES_DRAG_MOVING) return;
  // A file row that is no take in the store gets the accent colour.
  int i = wick_takes_find(t, t->drag.path);
  wick_color c = i >= 0 ? wick_color{t->takes[i].colour[0], t->takes[i].colour[1], t->takes[i].colour[2],
                                     t->takes[i].colour[3]}
                        : st->accent;
  // The plane reaches 100000 units to each side of the origin, so it covers the whole window and
  // not just the ghost's bar.
  const wick_rect plane{-100000, -100000, 200000, 200000};
  wick_hit_add(&plane, 9);
  float x = t->mouse_x, y = t->mouse_y;
  wick_color bar = mix(st->background, c, 0.35f);
  wick_draw_rect(p, x + 14, y + 10, 180, 22, &bar);
  char label[28];
  // The ghost shows at most 27 bytes. When the label fits, byte n is its terminator and the loop
  // below stops at once; otherwise it backs up to a character start.
  size_t n = std::min(std::strlen(t->drag.label), sizeof label - 1);
  while (n > 0 && ((unsigned char)t->drag.label[n] & 0xC0) == 0x80) n--;
  std::memcpy(label, t->drag.label, n);
  label[n] = 0;
  wick_draw_pixel_text(p, label, x + 22, y + 17, 1, &st->text, 0);
}

// The picture points into t->drag.pixels, so it lives as long as the record and the next call
// overwrites it.
bool wick_takes_drag_image(wick_takes *t, wick_drag_image *out) {
  if (!t || !out) return false;
  int i = wick_takes_find(t, t->drag.path);
  if (i < 0 || !t->takes[i].overview_ready) return false;
  const wick_take &k = t->takes[i];
  const wick_color &panel = wick_theme_palette()[1];
  // The clamp keeps the product within 0 to 255, so the conversion cannot overflow.
  auto byte = [](float v) { return (uint8_t)(255.0f * std::clamp(v, 0.0f, 1.0f)); };
  uint8_t *px = t->drag.pixels;
  for (int j = 0; j < 44; j++)
    for (int col = 0; col < 160; col++) {
      // Each overview value spans two columns, so 80 values fill 160. A level of 0.5 gives 9.5 and
      // lights rows 13 to 31; the floor of 0.04 gives 0.76, so silence still draws the centre row
      // 22.
      float v = 19.0f * std::clamp(k.overview[col / 2], 0.04f, 1.0f);
      bool on = col == 0 || col == 159 || j == 0 || j == 43 || std::fabs((float)j - 22) <= v;
      uint8_t *q = px + ((size_t)j * 160 + (size_t)col) * 4;
      if (on) {
        // Bytes are stored blue, green, red, alpha. The wave and the one-pixel frame are opaque,
        // the ground slightly see-through.
        q[0] = byte(k.colour[2]), q[1] = byte(k.colour[1]), q[2] = byte(k.colour[0]), q[3] = 255;
      } else {
        q[0] = byte(panel.b), q[1] = byte(panel.g), q[2] = byte(panel.r), q[3] = 215;
      }
    }
  *out = {px, 160, 44, 0, 0};
  return true;
}

void wick_takes_drag_poll(wick_takes *t, double now) {
  if (!t || t->drag.state != WICK_TAKES_DRAG_SYSTEM || wick_drag_busy()) return;
  // The state is cleared before the release is queued, because wick_takes_drag_event would swallow
  // that release in the system phase.
  t->drag.state = WICK_TAKES_DRAG_NONE;
  t->cards.card_press = false;
  SDL_CaptureMouse(SDL_FALSE);
  if (wick_drag_result() < 0) wick_takes_toast(t, "CAN'T DRAG OUT", now);
  SDL_Event up{};
  up.type = SDL_MOUSEBUTTONUP;
  up.button.button = SDL_BUTTON_LEFT;
  up.button.state = SDL_RELEASED;
  up.button.clicks = 1;
  up.button.windowID = t->drag.window_id;
  int mx = 0, my = 0;
  SDL_GetMouseState(&mx, &my);
  up.button.x = mx;
  up.button.y = my;
  SDL_PushEvent(&up);
}
