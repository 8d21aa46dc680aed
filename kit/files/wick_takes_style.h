// The takes browser's colour set, shared by its strips and views. A host may pass its own; none
// means the defaults.
#pragma once
#include "kit/draw/wick_draw.h"

struct wick_takes_style {
  wick_color background, panel, line, text, dim, accent, danger, cloud, highlight;
};

void wick_takes_style_default(wick_takes_style *out);
// The style to draw with: the given one, else the defaults.
const wick_takes_style *wick_takes_style_or_default(const wick_takes_style *style);
