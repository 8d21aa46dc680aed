// wick_keycaps: keyboard shortcuts drawn as a row of small key chips.
//
// A shortcut is one string of key labels separated by TAB characters ("Ctrl\tL"); each label
// becomes a chip with a raised face, a darker lip and a faint top highlight. "␣" is drawn as an
// open bracket (the space bar) and "…" as three dots without a chip. Labels keep at most 31 bytes;
// empty labels are skipped. Depends on: kit/draw/wick_draw, kit/draw/wick_text.
#pragma once

#include "kit/draw/wick_draw.h"

struct wick_text;

struct wick_keycap_style {
  wick_color panel;   // not read by the chips (for the tooltip and menu around them)
  wick_color ground;  // not read by the chips
  wick_color label;   // chip label and space-bar symbol
  wick_color dots;    // the three dots of "…"
  wick_color face;
  wick_color shadow;  // lip below the face
  wick_color accent;  // label of an accented sequence, and face tint
  wick_color line;    // not read by the chips
};

void wick_keycap_style_default(wick_keycap_style *out);
// Draws the chips left to right from (x, y); returns the row's width (also when p or style is
// NULL, which draws nothing). text may be NULL (pixel font); alpha is clamped to 0..1.
float wick_keycaps_draw(wick_painter *p, wick_text *text, const wick_keycap_style *style, float x,
                        float y, float height, const char *keys, float alpha, bool accent);
// The width wick_keycaps_draw would use, without drawing.
float wick_keycaps_width(wick_painter *p, wick_text *text, float height, const char *keys);
