// The page engine: one page view per window process, drawn by headless Chromium and driven over
// the DevTools protocol (through the engine broker, or a private engine pipe).
//
// Everything here runs on the UI thread except the reader thread inside, which only queues
// messages, decodes screencast frames and wakes the UI thread with an SDL event of type
// plat_engine_wake_event(). The owner calls plat_engine_pump() in its event drain; the callbacks in
// plat_engine_events run from there and nowhere else.
//
// A page's file input opens the desktop's file chooser (platform/engine/engine_filechooser.cpp) on
// a worker thread of its own; its answer is set on the input from the pump, and when no chooser
// exists on this desktop events.notice says so.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct plat_engine;

struct plat_engine_config {
  std::string user_data_dir;             // the profile folder (created when missing)
  std::string binary;                    // "" = $WICK_CHROMIUM, then chromium on PATH
  std::vector<std::string> extra_args;   // more engine switches (the background-call switches, tests' resolver rules)
  bool use_broker = true;                // share one engine per profile with the other windows
  std::string broker_exe;                // the executable that runs the broker; "" = this one
  std::string download_dir;              // "" = the user's Downloads folder (created when missing)
  // The device scale the engine draws frames at (the window's scale, so frames are sharp at 2x);
  // 0 = its default. An engine already shared by another window keeps the one it started with.
  float device_scale = 0;
  // The page binding the host's message bridge posts through (only the top frame's main world
  // reaches events.web_message).
  std::string binding_name;              // "" = "__wickHostPost"
};

enum plat_engine_reply_kind {
  PLAT_REPLY_SCRIPT = 1,        // data: the script's value as JSON text ("null" for undefined or an exception)
  PLAT_REPLY_CALL = 2,          // data: the method's result object as JSON text
  PLAT_REPLY_CAPTURE = 3,       // data: PNG bytes
  PLAT_REPLY_SCRIPT_ADDED = 4,  // data: the script id for plat_engine_remove_script
};

// A missing entry is skipped.
struct plat_engine_events {
  void *user;
  void (*environment)(void *user, bool ok, unsigned long code);   // the engine answered (or could not start)
  void (*view)(void *user, bool ok, unsigned long code);          // the page view exists (or could not be made)
  void (*navigation_starting)(void *user, const char *url);
  // web_error: the web error status (0 none; 1..14 as classified by the host, from net::ERR_*)
  void (*navigation_completed)(void *user, bool success, int web_error, int http_status);
  void (*source_changed)(void *user, const char *url);
  void (*title_changed)(void *user, const char *title);
  void (*history_changed)(void *user, bool can_back, bool can_forward);
  void (*new_window)(void *user, const char *url);                // a pop-up was closed; url may be ""
  void (*web_message)(void *user, const char *text);              // main frame's string messages only
  // A request of the page (any frame or worker): return true to answer it 403 "Blocked".
  // type: the engine's resource type ("Document", "Script", ...); main_document: the top frame's own
  // document request (its navigation has already been reported as starting).
  bool (*request)(void *user, const char *url, const char *type, bool main_document);
  // Optional: the same judgement for a subresource request on the engine's reader thread (any
  // thread: must be thread-safe). False when it cannot decide: request then follows. When it
  // decided, request_judged tells the UI thread later, in order, what was answered.
  bool (*request_fast)(void *user, const char *url, const char *type, bool *block);
  void (*request_judged)(void *user, const char *url, const char *type, bool blocked);
  void (*reply)(void *user, int kind, int64_t tag, bool ok, const char *data, size_t len);
  // The page crashed or was closed ("PAGE CRASHED", "PAGE CLOSED": plat_engine_renew_view makes a
  // new one), or the engine is lost ("PAGE ENGINE LOST": plat_engine_alive is false; start again).
  void (*failed)(void *user, const char *message);
  // Who stopped answering: 1 the page (hung: renew it), 2 the engine; 0 everything answers again.
  void (*not_answering)(void *user, int who);
  // A download of this view started, moved on or ended (see platform/engine/plat_engine_download.h).
  void (*download)(void *user, const struct plat_download_event *d);
  // A short message for the person (upper-case title and line), e.g. no file chooser on this desktop.
  void (*notice)(void *user, const char *title, const char *text);
};

// Starts (or joins) the engine. Returns none at once when the engine cannot be started (no binary,
// no broker), with *code set; otherwise events.environment follows.
plat_engine *plat_engine_start(const plat_engine_config *config, const plat_engine_events *events, unsigned long *code);
void plat_engine_stop(plat_engine *e);
uint32_t plat_engine_wake_event(void);
// Runs the callbacks for everything that arrived. Call in the event drain (on the wake event) and
// once per turn.
void plat_engine_pump(plat_engine *e);
// Blocks up to `seconds` until something arrives (tests and tools without a window).
void plat_engine_wait(plat_engine *e, double seconds);
const char *plat_engine_version(plat_engine *e);  // "" until the environment is up

// After events.environment: makes the page view (a private window gets its own browser context).
bool plat_engine_create_view(plat_engine *e, bool in_private);
bool plat_engine_has_view(plat_engine *e);
// Replaces a crashed, closed or hung page with a new target (a private window keeps its context):
// the old one is closed, its open requests answered as failed, and events.view follows again
// (without the one-time set-up: the document scripts given before are added by the engine layer).
// A page still being made is given up for the new one. False when the engine itself is lost.
bool plat_engine_renew_view(plat_engine *e);
// The page has not answered for `seconds` while the engine answers (a navigation asked for now
// replaces it rather than wait for the hang to be reported).
bool plat_engine_page_stalled(plat_engine *e, double seconds);
// The link to the engine is up (false after "PAGE ENGINE LOST": only a new start helps).
bool plat_engine_alive(plat_engine *e);

// Page.
void plat_engine_navigate(plat_engine *e, const char *url);
void plat_engine_go_back(plat_engine *e);
void plat_engine_go_forward(plat_engine *e);
void plat_engine_reload(plat_engine *e);
void plat_engine_stop_loading(plat_engine *e);
// The view's size in device pixels and the scale (DPI / 96 times the zoom): CSS size = pixels / scale.
void plat_engine_set_bounds(plat_engine *e, int width_px, int height_px, float scale);
void plat_engine_set_visible(plat_engine *e, bool visible);  // off stops the frames
void plat_engine_set_third_party_cookies_blocked(plat_engine *e, bool blocked);
// Cancels a running download of this view (its end is reported as cancelled). False when unknown.
bool plat_engine_cancel_download(plat_engine *e, const char *id);

// Requests answered through events.reply with the tag; false when the request cannot start.
bool plat_engine_eval(plat_engine *e, int64_t tag, const char *script, bool want_reply);
// A raw protocol method on the agent's own session. Returns 1 when sent, 0 without a view, -1 when
// refused (a browser-wide method, a malformed name, or parameters that are not one JSON object).
int plat_engine_call(plat_engine *e, int64_t tag, const char *method, const char *params_json);
bool plat_engine_method_allowed(const char *method);
bool plat_engine_capture_png(plat_engine *e, int64_t tag);
// Scripts run in every new document, frames included; the reply carries the id.
bool plat_engine_add_script(plat_engine *e, int64_t tag, const char *source, bool want_reply);
void plat_engine_remove_script(plat_engine *e, const char *id);

// Input, in device pixels relative to the view's top-left. mods: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift
// (the protocol's bits). button: 0 none, 1 left, 2 middle, 3 right.
enum plat_mouse_kind { PLAT_MOUSE_MOVE, PLAT_MOUSE_DOWN, PLAT_MOUSE_UP };
void plat_engine_mouse(plat_engine *e, plat_mouse_kind kind, float x, float y, int button, int clicks, int mods);
void plat_engine_wheel(plat_engine *e, float x, float y, float dx, float dy, int mods);
// vk: Windows virtual-key code; code/key: DOM names ("KeyA", "a"); text: what the key types ("" none).
void plat_engine_key(plat_engine *e, bool down, int vk, const char *code, const char *key, const char *text, int mods,
                     bool repeat);
void plat_engine_insert_text(plat_engine *e, const char *text);
// Input-method composition in the focused field: the text being composed, with the selection inside
// it in UTF-16 units; "" ends it. The composed text is committed with plat_engine_insert_text.
void plat_engine_ime_compose(plat_engine *e, const char *text, int selection_start, int selection_end);

// The latest frame as a texture of this renderer (created and updated here). None before the first
// frame of a document: the view's blank page is never drawn, so what is under the page shows.
// w and h get its size in pixels.
SDL_Texture *plat_engine_texture(plat_engine *e, SDL_Renderer *renderer, int *w, int *h);
// The page area that texture shows, in CSS pixels (0 before the first frame). The engine draws at its
// own device scale, so a texture's pixel size need not be that area times the view's scale.
void plat_engine_texture_extent(plat_engine *e, float *css_w, float *css_h);
// The web error status for a net::ERR_* name (0 for none, 15 for one the host does not name).
int plat_engine_web_error_of(const char *net_error);

// Counts frames decoded since start (the benchmark's measure).
uint64_t plat_engine_frame_count(plat_engine *e);
