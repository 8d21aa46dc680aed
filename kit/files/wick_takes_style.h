// The takes browser's nine colours, shared by its strips and views: 0 background, 1 panel, 2 line,
// 3 text, 4 dim, 5 accent, 6 danger, 7 cloud, 8 highlight. A host may pass its own; none means the
// defaults.
#pragma once
#include "kit/draw/wick_draw.h"

struct wick_takes_style {
  wick_color c[9];
};
void wick_takes_style_default(wick_takes_style *style);
