// wick_ask: the yes/no popover, a one-line confirmation beside the pointer.
//
// A short question in the pixel font with a "Y" and an "N" button. Yes (a click on "Y", Return,
// keypad Enter or y) closes it and calls the owner's callback with its tag; anything meaning no
// (a click on "N" or outside, another button, Escape or n) closes it without a call. While open it
// swallows keys and presses; pointer motion passes through. The owner draws it over everything
// and offers it events first. Depends on: kit/draw/wick_draw, wick_hit; kit/ui/wick_button.
#pragma once

#include <cstdint>

#include "kit/draw/wick_draw.h"

struct wick_anim_table;
union SDL_Event;

typedef void (*wick_ask_fn)(int32_t tag, void *user);

struct wick_ask {
  bool open;
  float x, y;     // point it was opened at (the owner's logical units)
  char text[96];  // cut to 95 bytes
  int32_t tag;
  wick_ask_fn on_yes;  // may be NULL
  void *user;
  wick_rect box;       // from the last draw
  wick_rect yes_rect;  // from the last draw
  wick_rect no_rect;   // from the last draw
};

void wick_ask_open(wick_ask *a, float x, float y, const char *text, int32_t tag, wick_ask_fn on_yes,
                   void *user);
bool wick_ask_is_open(const wick_ask *a);
// Lays out and draws while open; bounds is the owner's area, the pointer in its logical units.
void wick_ask_draw(wick_ask *a, wick_painter *p, wick_anim_table *table, const wick_rect *bounds,
                   float pointer_x, float pointer_y, bool pointer_valid, bool button_held, float dt,
                   bool instant);
// True when consumed; always false while closed. Key repeats and yes keys held with Ctrl, Alt or
// GUI are swallowed without answering.
bool wick_ask_handle_event(wick_ask *a, const SDL_Event *e, float x, float y);
