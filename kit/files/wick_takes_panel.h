// The takes browser's panel views (filter field, cards, card menu, rename, BROWSE layout and file
// operations): their state block in the record and the calls the record makes into them.
#pragma once
#include <cstdint>

struct wick_takes;

struct wick_takes_panel_state {
  int32_t hover = -1;  // card under the pointer
  int32_t press = -1;  // card pressed
};

// What the panel holds (the keyboard capture included), at destruction.
void wick_takes_panel_free(wick_takes *t);
