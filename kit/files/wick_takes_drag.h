// The takes browser's drag-out of a card or a file row: armed by a left press, a ghost follows the
// pointer inside the window, and once the pointer leaves the window the drag thread (wick_drag.h)
// carries the file to other programs; the next frame notices its end. UI thread only.
#pragma once
#include <cstdint>

union SDL_Event;
struct wick_painter;
struct wick_takes;
struct wick_takes_style;
struct wick_drag_image;

enum wick_takes_drag_phase {
  WICK_TAKES_DRAG_NONE = 0,
  WICK_TAKES_DRAG_ARMED = 1,
  WICK_TAKES_DRAG_MOVING = 2,  // the ghost follows the pointer inside the window
  WICK_TAKES_DRAG_SYSTEM = 3,  // the drag thread has it
};

struct wick_takes_drag_state {
  int32_t state;
  char path[4096];
  char label[64];
  float press_x, press_y;
  uint32_t window_id;  // the window the system drag started from
  uint8_t pixels[160 * 44 * 4];
};

// A drag-out is armed, carried in the window or handed to the system: its host keeps offering it
// the pointer's motion and release even off the panel.
bool wick_takes_drag_out_active(const wick_takes *t);
// Ignored for an empty path or one that names nothing.
void wick_takes_drag_arm(wick_takes *t, const char *path, const char *label, float x, float y);
bool wick_takes_drag_event(wick_takes *t, const SDL_Event *e, float x, float y);  // consumed
void wick_takes_draw_drag_ghost(wick_painter *p, wick_takes *t, const wick_takes_style *st, double now);
// The dragged take's overview as a 160 x 44 picture in the state's buffer; false when the path is
// not a take with an overview.
bool wick_takes_drag_image(wick_takes *t, wick_drag_image *out);
// Per frame: a system drag that has ended returns to none, releases the mouse, shows "CAN'T DRAG
// OUT" on failure and posts a left-button release so every widget sees the button go up.
void wick_takes_drag_poll(wick_takes *t, double now);
