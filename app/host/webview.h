// The page host: the page engine in the main window, its state block and two rings.
//
// The rest of the program drives the page only through these functions (UI thread only) and reads
// only the state block and the rings. Engine callbacks run inside webview_handle_event /
// webview_tick (the main loop's event drain) and only update the block and push onto the rings.
// Depends on the engine layer (platform/plat_engine.h), the request filter, the page scripts and
// the kit's JSON reader.
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct plat_engine_config;

// --- State block and rings ---------------------------------------------------------------------------
struct webview_state {
  uint8_t ready;           // the view exists and the page scripts are in place
  uint8_t failed;          // starting the engine failed, or a fault of the page or the engine lasts (cleared
                           // when it is mended, webview_recover.h); message says why
  uint8_t loading;         // a navigation started and has not completed
  uint8_t can_go_back;
  uint8_t can_go_forward;
  char url[4096];          // the page's address (UTF-8, always terminated)
  char title[512];         // the document title
  char message[256];       // "NO WEBVIEW2 RUNTIME 0x%08lX", "PAGE FAILED 0x%08lX", "PAGE CRASHED", ...
  int32_t error_kind;      // 0 none; 1 not found, 2 site error, 3 no such place, 4 could not connect,
                           // 5 took too long, 6 offline, 7 not safe
  int32_t http_status;     // of the last completed navigation, 0 when unknown
  int32_t failure_count;   // navigations that completed with an error kind, since start-up
  char failed_url[2048];   // the address of the last failed navigation
};

enum webview_event_kind {
  WEBVIEW_EVENT_KEY = 1,         // value: virtual-key code, mods: 1 Ctrl, 2 Shift, 4 Alt
  WEBVIEW_EVENT_FULLSCREEN = 2,  // on: the page now has a fullscreen element
  WEBVIEW_EVENT_MEDIA = 3,       // text: a page's media address
  WEBVIEW_EVENT_MEDIA_DOC = 4,   // text: the media document's address
  WEBVIEW_EVENT_CURSOR = 5,      // value: cursor code 0..8
  WEBVIEW_EVENT_NOTICE = 6,      // text: a title line, '\n', a message line (upper case)
  WEBVIEW_EVENT_CONTEXT_MENU = 7,  // a right-click the page left to the browser: see webview_context_info
};

struct webview_event {
  int32_t kind;
  int32_t value;
  int32_t mods;
  uint8_t on;
  char text[2048];
};

enum { WEBVIEW_EVENT_SLOTS = 16, WEBVIEW_RESULT_SLOTS = 64 };  // at most 15 and 63 wait

const webview_state *webview_get_state(void);
bool webview_pop_event(webview_event *out);
bool webview_push_event(const webview_event *ev);  // false when the ring is full (the event is dropped)
// Pushes a result (copied); a negative id, a full ring or no memory drops it. Text none = "null".
void webview_post_result(int id, const char *text);
// Takes the oldest result; the caller frees *text with free().
bool webview_pop_result(int *id, char **text);

// --- Start and stop ----------------------------------------------------------------------------------
// Engine options beyond the host's own arguments (the engine binary, extra switches, the broker); call
// before webview_start. Tests use it to run a private engine with their own resolver rules.
void webview_set_engine_config(const plat_engine_config *config);
// Spawns the engine early for these start options (scale: the window's to be); webview_start with the
// same profile joins it. Failures show at webview_start.
void webview_prestart(const char *user_data_dir, bool crash_reports_off, bool bg_calls_off, float scale);
// parent: the main window (its renderer draws the page). Returns false, with the state block failed
// and "NO WEBVIEW2 RUNTIME 0x%08lX", when the engine cannot be started at all.
bool webview_start(SDL_Window *parent, const char *user_data_dir, const char *first_url, bool crash_reports_off,
                   bool bg_calls_off, bool in_private);
void webview_shutdown(void);

// --- Main loop ---------------------------------------------------------------------------------------
// Offer every SDL event: true when it was the engine's wake event (handled: the callbacks ran).
bool webview_handle_event(const SDL_Event *ev);
// Once per turn: runs what arrived and finishes deferred work (engine retries).
void webview_tick(void);
// An event no module consumed that falls on the page (or a key while the page has the focus): mouse,
// wheel, keys (through the accelerator filter) and text go to the page. True when taken.
bool webview_page_input(const SDL_Event *ev);
// A button pressed on the page is still held: its moves and its release belong to the page
// wherever they fall, or the engine would go on dragging after the release.
bool webview_page_holds_press(void);
// Draws the page's latest frame at the view bounds (bottom layer of the main window).
void webview_draw(SDL_Renderer *renderer);
SDL_Texture *webview_page_texture(SDL_Renderer *renderer, int *w, int *h);
uint64_t webview_frames_seen(void);  // frames decoded so far (tests and benchmarks)

// --- Navigation and focus (no-ops while the needed object is absent) ---------------------------------
void webview_navigate(const char *url);  // "" does nothing; before the view it sets the first address
// The address of the document shown (its last commit; "" before the first). The state block's address
// runs ahead of it while a navigation is asked for or under way, and falls back to it when one ends
// without a document of its own (stopped, a download).
const char *webview_shown_url(void);
void webview_go_back(void);
void webview_go_forward(void);
void webview_reload(void);
void webview_stop(void);
void webview_focus(void);       // the page gets the keyboard
void webview_blur(void);        // the program's own surfaces take it back
bool webview_has_focus(void);
// The view rectangle in the parent's pixels (left, top, right, bottom); remembered without a view.
void webview_set_bounds(int left, int top, int right, int bottom);
// Device pixels per CSS pixel (the window's DPI / 96 times the page zoom); 1 by default.
void webview_set_scale(float scale);
void webview_set_visible(bool visible);  // hidden: no frames are sent
// Page zoom, kept per site for the session: step +1 one level in, -1 one level out, 0 back to 100 %.
// The page lays out at the zoomed size (its CSS pixels grow); false when already at the limit.
bool webview_zoom_step(int step);
float webview_zoom(void);  // 1 = 100 %
bool webview_is_in_private(void);

// --- Scripts, DevTools, capture (answers on the result ring under the id; id < 0 asks for none) -------
void webview_execute_script(int id, const char *script);          // JSON text, or "null"
void webview_call_cdp(int id, const char *method, const char *params);  // result JSON, or {"error":...}
void webview_capture_png(int id, const char *path);               // "true" / "false"
void webview_set_page_cursor_hidden(bool on);
void webview_resume_page_media(void);
// On: the page scripts pause media the user starts and report it (WEBVIEW_EVENT_MEDIA, _MEDIA_DOC)
// for the media window. Off (the default): the page plays its media itself and reports none.
void webview_set_media_hand_over(bool on);
bool webview_media_hand_over(void);

// --- Downloads (saved into the Downloads folder, never over a file already there) -----------------------
enum webview_download_status {
  WEBVIEW_DOWNLOAD_NONE = 0,
  WEBVIEW_DOWNLOAD_RUNNING = 1,
  WEBVIEW_DOWNLOAD_DONE = 2,       // path: the saved file
  WEBVIEW_DOWNLOAD_FAILED = 3,
  WEBVIEW_DOWNLOAD_CANCELLED = 4,
};
struct webview_download {
  uint32_t serial;           // moves on with every change (0: none yet)
  int32_t status;            // webview_download_status
  int64_t received, total;   // bytes; total 0 when the site gives none
  char name[256];            // the file's name (its final one once done)
  char path[4096];           // the saved file when done
};
// The download that changed last.
const webview_download *webview_last_download(void);
// Cancels that download while it runs; false when there is none to cancel.
bool webview_cancel_download(void);

// --- User scripts and privacy -------------------------------------------------------------------------
void webview_set_user_scripts(const char *const *scripts, size_t count, bool run_now);
void webview_register_user_scripts(void);
void webview_set_password_autosave(bool on);
void webview_set_privacy(bool smartscreen, int tracking_level);
void webview_apply_privacy(void);
// What the engine cannot honour of the privacy values, as a short note ("" when everything applies).
const char *webview_privacy_note(void);

// The accelerator filter (keys bound for the page): pushes a key event for the browser's shortcuts
// and Esc; true when the page must not see the key. mods: 1 Ctrl, 2 Shift, 4 Alt.
bool webview_filter_accelerator(int vk, int mods);

// --- Test access ---------------------------------------------------------------------------------------
int webview_user_script_registrations(void);
int webview_completed_navigations(void);      // navigations completed since start  // registered user-script ids (after their completions)
// The error kind for a completed navigation (the classification table), exposed for table tests.
int webview_classify(bool success, int web_error, int http_status);

// --- Context menu, clipboard, input methods -----------------------------------------------------------
// What lay under the last right-click the page left to the browser (WEBVIEW_EVENT_CONTEXT_MENU).
struct webview_context {
  int32_t x, y;          // the press in the main window's coordinates (SDL window units)
  bool selection;        // text is selected
  bool editable;         // the press was on an editable field
  char link[2048];       // the link's address, "" when none
  char image[2048];      // the image's address, "" when none
};
const webview_context *webview_context_info(void);

// Editing commands on the page's focused element, as the keyboard gives them: copy and cut put the
// page's selection on the desktop clipboard, paste types the desktop clipboard's text.
enum webview_edit { WEBVIEW_EDIT_CUT = 1, WEBVIEW_EDIT_COPY, WEBVIEW_EDIT_PASTE, WEBVIEW_EDIT_SELECT_ALL };
void webview_edit_command(int edit);
