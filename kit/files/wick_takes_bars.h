// The takes browser's bars strip (tempo, bar grid, loop follow, levels, parts, bar shifts, bar menu,
// notice and split): its state block in the record and the calls the record makes into it.
#pragma once
#include <cstdint>

struct wick_takes;

struct wick_takes_bars_state {
  uint8_t shown;      // the strip is on
  int32_t bar_group;  // bars per loop: 1, 2, 4 or 8
};

// Defaults and bars.ini, at creation.
void wick_takes_bars_init(wick_takes *t);
// Everything the strip holds (a split thread is waited for), at destruction before the worker ends.
void wick_takes_bars_free(wick_takes *t);
// Per frame: a finished split, then (with a voice) the tempo and bar driver.
void wick_takes_split_poll(wick_takes *t);
void wick_takes_tempo_tick(wick_takes *t);
