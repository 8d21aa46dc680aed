// Internal to the text field and its tests: the focus stack and the input-method caret record.
#pragma once

struct SDL_Window;
struct wick_field;

// Where input methods were last told the caret is (device pixels), standing for the system caret.
struct wick_field_ime {
  SDL_Window *window;  // NULL: no caret placed
  int x, y, h;
  int moves;           // rectangles handed to SDL
};

const wick_field_ime *wick_field_ime_state(void);
int wick_field_focus_depth(void);          // fields waiting on the focus stack
wick_field *wick_field_focus_at(int i);    // 0 is the oldest
