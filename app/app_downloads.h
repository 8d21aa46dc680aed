// The download banner of the main window: the kit notice banner shows a page download's progress,
// where it was saved, or that it failed or was cancelled. A click on it while the download runs
// cancels it.
#pragma once

struct wick_painter;
struct SDL_Renderer;
union SDL_Event;

// Once per frame, inside the main painter's frame (window units): follows the page's downloads.
void app_downloads_draw(wick_painter *p, SDL_Renderer *renderer, float width, float height, double now, float dt,
                        bool instant);
// Mouse events of the main window (positions in pixels, scale pixels per unit). True when taken.
bool app_downloads_event(const SDL_Event *e, float scale);
void app_downloads_shutdown(void);
// Whether the banner needs frames: it is on screen, or a download changed since the last draw.
bool app_downloads_busy(void);
// The banner as last drawn (tests).
const struct wick_notice *app_downloads_banner(void);
