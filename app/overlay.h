// An overlay: a surface of the main window over the page with its own painter and text system,
// made on first use (the page's dialogs, the find bar). Logical units in, device pixels out.
#pragma once

#include "kit/draw/wick_draw.h"
#include "kit/ui/wick_anim.h"

struct plat_surface;
struct SDL_KeyboardEvent;
union SDL_Event;
struct wick_text;
struct SDL_Renderer;

struct overlay {
  plat_surface *surface;
  wick_painter *painter;
  wick_text *text;
  wick_anim_table anim;
  int rect[4];  // device pixels last given to the surface
  bool shown;
  float w, h;   // logical size of the last placement
};

bool overlay_ensure(overlay *o, SDL_Renderer *renderer, int z);  // false when it cannot be made
void overlay_destroy(overlay *o);
void overlay_reset(overlay *o);  // after a render-target or device reset
// Places (logical units of the main window at this scale) and shows or hides it.
void overlay_place(overlay *o, float x, float y, float w, float h, float scale, bool shown);
// A point of the main window in the overlay's logical units; false when outside it or hidden.
bool overlay_point(const overlay *o, int window_x, int window_y, float scale, float *x, float *y);
// A mouse event (motion, press, release) of the main window: its point in the overlay's logical
// units and whether it falls on the overlay. False for any other event or window.
bool overlay_mouse(const overlay *o, const SDL_Event *e, float scale, float *x, float *y, bool *on_it);
// Starts drawing into it (cleared to the panel colour, hit regions begun); false when hidden.
bool overlay_begin(overlay *o, float scale);
void overlay_end(overlay *o);

// Keys the window keeps while an overlay has the keyboard: closing it, a new window, the bar.
bool overlay_window_key(const SDL_KeyboardEvent &k);
