// What the browser draws over the page for the page: its context menu (the kit popup menu with the
// entries that apply where the person right-clicked) and short notices (the kit notice banner).
// The main loop offers it events first while the menu is open, and draws it last. UI thread only.
#pragma once

union SDL_Event;

// The page left a right-click to the browser: opens the menu for webview_context_info().
void page_menu_open(double now);
bool page_menu_is_open(void);
// The open menu's row labels, top to bottom (tests).
int page_menu_labels(const char **labels, int max);
// While the menu is open it takes every pointer and key event; true when taken.
bool page_overlay_route(const SDL_Event *e, float scale, double now);
// A notice over the page's top right (title and line, shown upper case).
void page_notice_show(const char *title, const char *line, double now);
bool page_overlay_busy(void);  // the menu is open: frames keep coming
// Draws the menu and the notice in logical units over the whole window.
void page_overlay_draw(float width, float height, float scale, double now, float dt, bool instant);
void page_overlay_reset(void);     // after a render-target or device reset
void page_overlay_shutdown(void);

