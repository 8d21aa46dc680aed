// Internal to the page host: shared between its files.
#pragma once
#include <cstddef>
#include <cstdint>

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

// Media hand-over (webview_media.cpp): its document script is added when the view is made, before
// the page scripts; the engine's answer for it comes back under this tag.
constexpr int64_t kWebviewHandOverTag = -2;
void webview_media_view_ready(plat_engine *e);
bool webview_media_script_added(int64_t tag, const char *id);  // false: not the hand-over script's

// Downloads (webview_downloads.cpp): the engine's download callback.
struct plat_download_event;
void webview_on_download(void *user, const plat_download_event *d);
// A point of the page in CSS pixels as a point of the window in SDL window units (none: the
// window with the keyboard).
struct SDL_Window;
void webview_css_to_window(SDL_Window *window, float css_x, float css_y, int *x, int *y);

// Host-side scripts whose answers stay in the host (never on the result ring).
#include <functional>
#include <string>
using webview_own_fn = std::function<void(bool ok, const std::string &value)>;
bool webview_own_eval(const char *script, webview_own_fn fn);
bool webview_own_reply(int64_t tag, bool ok, const std::string &value);  // false: not the host's own tag
// The context menu and clipboard messages of page_context.js; true when the text was one of them.
bool webview_context_message(const char *text);
void webview_context_view_ready(void);               // puts page_context.js into every document
void webview_context_user_input(const union SDL_Event *ev);  // a press or key went to the page
// Ctrl+V, Shift+Insert, Ctrl+Shift+V: the desktop clipboard's text typed into the page.
void webview_clipboard_paste(void);
// Input-method composition (SDL_TEXTEDITING) and its commit (SDL_TEXTINPUT); true when taken.
bool webview_ime_event(const union SDL_Event *ev);
// For the recovery (webview_recover.cpp): a new engine that opens `address` once its view is made
// (false when it cannot be started now), and the settings a new page of the same engine needs.
bool webview_restart_engine(const char *address);
void webview_apply_view_settings(void);

// SDL text input stays on while the page has the keyboard (a released key capture turns it off,
// and without it typed characters never arrive).
void webview_text_input_follow_focus(void);

// Sends the view's size and scale (the window's scale times the page zoom) to the engine.
void webview_apply_bounds(void);
// The page's address changed: the zoom becomes its site's (100 % for a site not zoomed yet).
void webview_zoom_follow(const char *url);
// Forgets every site's zoom (the session ended).
void webview_zoom_forget(void);
