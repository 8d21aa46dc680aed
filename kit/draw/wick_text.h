// wick_text: UTF-8 text for one SDL renderer, drawn and measured through a painter.
//
// Nine font families are probed at creation (two of them from the kit's private font files in fonts/
// beside the executable); four font kinds are fallback chains over them, and every code point takes the
// first family of its kind's chain that has its glyph. Each distinct string is shaped once into a run,
// rendered once into a white texture whose alpha is the coverage, and reused while it is drawn.
// One text system per renderer, UI thread only. Depends on: kit/draw/wick_draw, platform/plat_font.
#pragma once

struct SDL_Renderer;
struct wick_painter;
struct wick_color;
struct wick_text;

// Font kinds: the `kind` argument of every call (4 or more means 0).
enum {
  WICK_TEXT_UI = 0,     // interface text
  WICK_TEXT_MONO = 1,   // monospace
  WICK_TEXT_PIXEL = 2,  // the pixel face ("Micro 5"), then monospace
  WICK_TEXT_BODY = 3,   // the body face ("Finlandica"), then monospace
};

// ---- Lifetime ----
wick_text *wick_text_create(SDL_Renderer *renderer);  // NULL without renderer or memory
void wick_text_destroy(wick_text *t);
// The folder searched for fonts/ and the private font files in place of the executable's
// (tests and tools); NULL restores the default. Takes effect at the next wick_text_create.
void wick_text_set_base_dir(const char *dir);

// ---- Drawing and measuring (logical units; y is the top of the line box) ----
// align 0 left, 1 centre, 2 right. Returns the width, 0 when nothing can be drawn.
float wick_text_draw(wick_text *t, wick_painter *p, int kind, const char *text, float x, float y, float size,
                     int weight, const wick_color *c, int align);
// Left-aligned, cut with an ellipsis when wider than max_w. Returns the width drawn.
float wick_text_draw_fit(wick_text *t, wick_painter *p, int kind, const char *text, float x, float y,
                         float max_w, float size, int weight, const wick_color *c);
// Width and height (ascent + descent); a NULL painter measures at scale 1. Both outs are set to 0 first.
void wick_text_measure(wick_text *t, wick_painter *p, int kind, const char *text, float size, int weight,
                       float *out_w, float *out_h);

// ---- Frames and resets ----
void wick_text_tick(wick_text *t);   // once per frame for each text system drawn in it
void wick_text_clear(wick_text *t);  // drops every run and texture (after a render-target or device reset)

// ---- UTF-8 ----
// Decodes the sequence at *pos of text[0..length) and moves *pos past it. A bad lead byte, a cut sequence,
// a bad continuation byte, an overlong form, a surrogate or a value above U+10FFFF yields U+FFFD and
// consumes one byte.
unsigned wick_utf8_decode(const char *text, int length, int *pos);
