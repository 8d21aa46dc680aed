// Lets the window manager move a window from a press inside it, as a press on a title bar would.
#pragma once

struct SDL_Window;

// Starts a move of the window with the pointer, for a left press that is down now. False where the
// desktop offers no such request (the offscreen driver, no window manager).
bool plat_window_begin_move(SDL_Window *window);
