// Moving the main window by dragging the bar's empty stretch. The window manager's move starts only
// once the pointer travels with the button held, so a plain click (or the first of a double click)
// never hands the pointer over.
#pragma once

union SDL_Event;
struct SDL_Window;

// A left press on the drag area, at the pointer's position now; scale: device pixels per unit.
void window_drag_arm(SDL_Window *window, float scale);
// Mouse events of that window, before the rest of the routing: a motion with the button held past
// the threshold starts the window manager's move and is taken (true). A release ends the arming
// and cancels a move the window manager did not finish; it is never taken.
bool window_drag_event(const SDL_Event *e);
bool window_drag_armed(void);
