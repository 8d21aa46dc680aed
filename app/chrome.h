// Window chrome around the page: the resize grips, answered as resize zones of the main window's
// hit test (the window manager then resizes it), and the load sweep, a light segment running
// along the page's top edge while a page loads with the bar hidden.
#pragma once

#include <SDL_video.h>

struct wick_painter;
struct wick_window;

enum { GRIP_LEFT = 0, GRIP_RIGHT = 1, GRIP_TOP = 2, GRIP_BOTTOM = 3 };
enum { GRIP_WIDTH = 7, GRIP_CORNER = 21 };  // device pixels at scale 1

// The resize zone of a point along one grip: the first and last 21 pixels of its length are the
// corners at its ends. `along` runs down a side grip and rightwards along a top or bottom grip.
SDL_HitTestResult grip_hit_code(int grip, int along, int length);
// The main window's hit test: grips while they are wanted, else the kit window's own answer.
SDL_HitTestResult chrome_hit_test(SDL_Window *sdl_window, const SDL_Point *pt, void *window);
// The kit pointer kind of a resize answer (5..8), or -1 for any other answer.
int grip_pointer_kind(SDL_HitTestResult code);
// Grips are wanted while the window is shown, neither minimised, maximised nor fullscreen.
bool chrome_grips_wanted(const wick_window *w, bool page_fullscreen);

void chrome_create(wick_window *w);
// Motion of the pointer over the main window (device pixels): readies a press on a grip.
void chrome_pointer_moved(int x, int y);  // installs the hit test (none on drivers without native windows)

struct chrome_sweep {
  float x, w, h;  // device pixels along the top edge
};
// Where the sweep is at `now` on a window `width` pixels wide at `scale`.
chrome_sweep chrome_sweep_at(double now, int width, float scale);
// Draws the sweep over the page while it loads with the bar hidden (the painter in device pixels
// is begun by the caller) and keeps frames coming while it runs.
void chrome_place(wick_painter *p, bool loading, bool bar_shown, double now);
