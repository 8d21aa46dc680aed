/*
 * Fills the default colours from the theme palette and a few fixed values, and chooses between a
 * caller's own style and one shared default set.
 */
#include "kit/files/wick_takes_style.h"

void wick_takes_style_default(wick_takes_style *out) {
  if (!out) return;
  const wick_color *pal = wick_theme_palette();
  out->background = pal[0];
  out->panel = pal[1];
  out->line = {1, 1, 1, 0.08f};
  out->text = pal[7];
  out->dim = {pal[7].r, pal[7].g, pal[7].b, 0.56f};
  out->accent = pal[2];
  out->danger = pal[9];
  out->cloud = pal[11];
  out->highlight = {0.95f, 0.76f, 0.22f, 1.0f};
}

const wick_takes_style *wick_takes_style_or_default(const wick_takes_style *style) {
  // Built once, on the first call, so later palette changes do not reach it.
  static const wick_takes_style defaults = [] {
    wick_takes_style s;
    wick_takes_style_default(&s);
    return s;
  }();
  return style ? style : &defaults;
}
