// wick_dissolve: the kit's fixed dissolve pattern.
//
// A 32 x 32 grid of cells revealed in one cloudy order, the same in every run, over twelve
// levels of 30 ms. A cell is shown at a level when its rank is below the level's count.
// Pure data, built on first use. Depends on: nothing.
#pragma once

enum {
  WICK_DISSOLVE_CELLS = 1024,  // 32 x 32, index = row * 32 + column
  WICK_DISSOLVE_LEVELS = 12,   // 0 shows nothing, 12 everything
};

int wick_dissolve_level(double seconds);  // 0 for NaN or negative, floor(s / 0.03), at most 12
int wick_dissolve_rank(int cell);         // 0..1023; 1024 (never shown) outside 0..1023
int wick_dissolve_count(int level);       // cells shown: 0 below 1, 1024 from 12
void wick_dissolve_build(void);           // builds the tables once
