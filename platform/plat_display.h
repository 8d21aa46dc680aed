// Displays: DPI and usable bounds, through SDL, with an override for tests.
#pragma once

struct SDL_Window;

struct plat_rect_i {
  int x, y, w, h;
};

// DPI of the display a window is on (96 = 100 %): what the desktop asks for (plat_desktop_dpi),
// else the display's physical DPI. WICK_DPI in the environment overrides it (tests use it to run at
// 144 = 150 % on any machine). Falls back to 96.
// Called once after the first renderer exists. Keeps its drivers loaded for the life of the
// process: closing the last GL window would otherwise unload them (and the next one load them
// again), and a driver unloaded before exit leaves its allocations unattributable to the leak checker.
void plat_display_started(void);

float plat_window_dpi(SDL_Window *window);
float plat_display_dpi(int display_index);

int plat_display_count(void);
// The usable area of a display (screen minus panels), in screen pixels. False when there is none.
bool plat_display_usable(int display_index, plat_rect_i *out);
// Index of the display nearest a rectangle (largest overlap, else 0).
int plat_display_for_rect(const plat_rect_i *r);

// The descriptor the window's display connection reads its events from (readable when the display
// sent something), so a wait can sleep until input comes instead of looking every few milliseconds.
// -1 when the video driver has none (offscreen, a driver that is not X11).
int plat_display_event_fd(SDL_Window *window);
