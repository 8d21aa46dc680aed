// Caption buttons: minimise, maximise and close as a block of three rects with eased hover,
// drawn with kit glyphs. The kit window embeds one; the location bar uses one on its own.
// Depends on the painter and the hit regions.
#pragma once

#include "kit/draw/wick_draw.h"

struct wick_caption {
  wick_rect rects[3];  // minimise, maximise, close
  float hover[3];      // 0..1, same order
  bool maximized;      // the maximise button shows the restore glyph
};

// Colours of the caption buttons; wick_caption_style_default fills in the theme defaults.
struct wick_caption_style {
  wick_color fill;            // base of the hover fill
  wick_color glyph_on_hover;  // glyph when the hover value exceeds 0.5
  wick_color glyph;           // glyph when hovered up to 0.5
  wick_color glyph_idle;      // glyph when not hovered
  wick_color hover;           // hover fill target of minimise and maximise
  wick_color hover_close;     // hover fill target of close
};

enum { WICK_CAPTION_NONE = 0, WICK_CAPTION_MINIMIZE = 1, WICK_CAPTION_MAXIMIZE = 2, WICK_CAPTION_CLOSE = 3 };

constexpr float WICK_CAPTION_W = 30;  // button size, logical units
constexpr float WICK_CAPTION_H = 22;

void wick_caption_reset(wick_caption *c);                           // zero it
void wick_caption_layout(wick_caption *c, float width, float top);  // buttons at W-105, W-70, W-35
void wick_caption_set_maximized(wick_caption *c, bool maximized);
// Eases each button's hover toward 1 when the pointer is inside and on it (min(1, 14 dt) of the
// gap per call), or jumps when reducing motion.
void wick_caption_hover(wick_caption *c, float x, float y, bool inside, float dt, bool reduce_motion);
int wick_caption_hit(const wick_caption *c, float x, float y);  // 0 none, 1..3 the button
// Registers each button as a clickable hit region and draws fills and glyphs (style NULL: defaults).
void wick_caption_draw(wick_painter *p, const wick_caption *c, const wick_caption_style *style);
// One glyph (1 minimise, 2 maximise, 3 close; restore replaces maximise) of size (11 when <= 0).
void wick_caption_glyph(wick_painter *p, int glyph, float cx, float cy, float size, const wick_color *color,
                        bool restore);
void wick_caption_style_default(wick_caption_style *out);

