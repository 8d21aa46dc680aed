#include "kit/files/wick_takes_style.h"

void wick_takes_style_default(wick_takes_style *style) {
  if (!style) return;
  const wick_color *pal = wick_theme_palette();
  style->c[0] = pal[0];
  style->c[1] = pal[1];
  style->c[2] = {1, 1, 1, 0.08f};
  style->c[3] = pal[7];
  style->c[4] = {pal[7].r, pal[7].g, pal[7].b, 0.56f};
  style->c[5] = pal[2];
  style->c[6] = pal[9];
  style->c[7] = pal[11];
  style->c[8] = {0.95f, 0.76f, 0.22f, 1.0f};
}
