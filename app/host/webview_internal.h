// Internal to the page host: shared between its files.
#pragma once
#include <cstddef>

struct webview_state;

webview_state *webview_state_mut(void);
void webview_rings_clear(void);
// A cursor code that follows an unread cursor event replaces it, so pointer moves never crowd
// shortcut keys out of the ring. False when there is none to replace.
bool webview_coalesce_cursor(int value);
// Copies into a fixed field, always terminated, never ending on a cut UTF-8 sequence.
void webview_copy_text(char *dst, size_t cap, const char *src);

struct plat_engine;
plat_engine *webview_engine(void);  // none before the engine is up
// The view rectangle and scale, for input mapping and drawing.
void webview_view_rect(int *x, int *y, int *w, int *h, float *scale);

// Sends the view's size and scale (the window's scale times the page zoom) to the engine.
void webview_apply_bounds(void);
// The page's address changed: the zoom becomes its site's (100 % for a site not zoomed yet).
void webview_zoom_follow(const char *url);
// Forgets every site's zoom (the session ended).
void webview_zoom_forget(void);
