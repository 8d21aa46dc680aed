// wick_tooltip: the one hover tooltip of a window.
//
// A small box with one line of text and an optional keycap row, placed below the hovered control
// and kept inside the window. It shows after the pointer rests on a control for 0.5 s, switches at
// once between neighbouring controls (or within 0.25 s of hiding), and fades in and out through the
// dissolve pattern. The owner reports the hovered control once per frame and draws it last.
// Depends on: kit/draw/wick_draw, wick_layer, wick_dissolve, wick_text; kit/ui/wick_keycaps.
#pragma once

#include <cstdint>

#include "kit/draw/wick_layer.h"
#include "kit/ui/wick_keycaps.h"

struct wick_text;

struct wick_tooltip_style {
  wick_color bg;
  wick_color border;
  wick_color fg;
  wick_keycap_style keys;
};

struct wick_tooltip {
  int64_t id;  // hovered control (any 32-bit widget id); -1 none
  wick_rect anchor;
  char text[96];  // cut to 95 bytes
  char keys[32];  // TAB-separated keycaps, cut to 31 bytes; empty for none
  double hover_start;
  bool shown;  // visible or fading in
  double show_time;
  double hide_time;  // -1e9 after init
  wick_rect box;     // placed by the last draw
  wick_layer layer;
  wick_tooltip_style style;
};

void wick_tooltip_init(wick_tooltip *t);
void wick_tooltip_free(wick_tooltip *t);
// Once per frame: the hovered control, or a negative id (or empty text) when none.
void wick_tooltip_hover(wick_tooltip *t, int64_t id, const wick_rect *anchor, const char *text,
                        const char *keys, double now);
// Draws when visible or fading out; bounds is the window's drawable area.
void wick_tooltip_draw(wick_painter *p, wick_text *text, wick_tooltip *t, const wick_rect *bounds,
                       double now, bool instant);
