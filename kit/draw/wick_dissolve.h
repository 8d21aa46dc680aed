// The dissolve pattern: a fixed, cloudy reveal order of a 32 x 32 cell grid in twelve eased levels.
// Pure data built once per process (UI thread). A cell shows at a level when rank < count(level).
#pragma once
#include <cstdint>

int wick_dissolve_level(double seconds);  // 0..12; 30 ms a level
int wick_dissolve_rank(int cell);         // 0..1023; 1024 (never shown) outside the grid
int wick_dissolve_count(int level);       // cells shown at a level
void wick_dissolve_build(void);
