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

// For the recovery (webview_recover.cpp): a new engine that opens `address` once its view is made
// (false when it cannot be started now), and the settings a new page of the same engine needs.
bool webview_restart_engine(const char *address);
void webview_apply_view_settings(void);
