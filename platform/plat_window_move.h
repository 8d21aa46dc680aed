// Lets the window manager move a window from a press inside it, as a press on a title bar would.
#pragma once

struct SDL_Window;

// Starts a move of the window with the pointer, for a left press that is down now. False where the
// desktop offers no such request (the offscreen driver) or the button is up already. The window then
// receives one button release at once (the press is over for this window).
bool plat_window_begin_move(SDL_Window *window);
// Ends a move the window manager may still be running (it missed the release).
void plat_window_cancel_move(SDL_Window *window);
