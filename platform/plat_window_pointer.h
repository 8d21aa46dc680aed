// Where the pointer is against a window, asked of the desktop rather than taken from the last motion
// event (which goes stale when the window moves or is maximised under a still pointer).
#pragma once

struct SDL_Window;

// The pointer in the window's coordinates (may lie outside it). Without a desktop to ask (the
// offscreen driver), SDL's last known position.
void plat_window_pointer(SDL_Window *window, int *x, int *y);
