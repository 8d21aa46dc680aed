// The program's window icon, drawn from code: a dark rounded tile holding a light page under a
// blue bar (the browser's page with its location bar above).
#pragma once

struct SDL_Surface;
struct SDL_Window;

// The icon at size x size pixels (ARGB, transparent outside the tile); none when out of memory.
SDL_Surface *app_icon_picture(int size);
// Sets it as the window's icon, the one desktops show large (switchers) and small (task bars).
// A failure leaves the window without one.
void app_icon_apply(SDL_Window *window);
