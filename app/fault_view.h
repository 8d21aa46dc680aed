// The message over the page while the page host has a fault (a crashed, closed or hung page, a
// lost or silent engine): what happened, how to go on, and a TRY AGAIN button.
#pragma once

struct wick_painter;
union SDL_Event;

// Draws in logical units over a window width x height (the painter is begun).
void fault_view_draw(wick_painter *p, float width, float height, double now);
// A press on TRY AGAIN (window pixels; scale: device pixels per logical unit). True when taken.
bool fault_view_event(const SDL_Event *e, float scale);
