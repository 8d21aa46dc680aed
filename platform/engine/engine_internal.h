// Internal to the engine layer: what its concern files (platform/engine/) use of the engine core
// (plat_engine.cpp), and the hooks the core calls in them. UI thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/plat_cdp_json.h"

struct plat_engine;
struct engine_page_ui;

// Sends a method on a session ("" for the browser); the id, or -1 when the link is gone.
int64_t engine_send(plat_engine *e, const std::string &session, const char *method, const std::string &params);
// Sends a message that carries secrets; params is wiped afterwards, whatever happened.
bool engine_send_secret(plat_engine *e, const std::string &session, const char *method, std::string &params);
// Runtime.evaluate on the page session with these parameters, answered as PLAT_REPLY_SCRIPT.
bool engine_evaluate(plat_engine *e, int64_t tag, const std::string &params, bool want_reply);
const std::string &engine_page_session(const plat_engine *e);
const std::string &engine_target_id(const plat_engine *e);
const std::string &engine_agent_session(const plat_engine *e);  // the agents' own session of the page
engine_page_ui *engine_ui(plat_engine *e);

// engine_dialogs.cpp: the questions' queue and the hooks.
engine_page_ui *engine_page_ui_create(plat_engine *e);
void engine_page_ui_destroy(engine_page_ui *u);
// The page was replaced (a new target): every question of the old one goes, and a shown one closes.
void engine_page_ui_reset(engine_page_ui *u);
// The main session's set-up (the isolated world and its binding).
void engine_page_ui_setup(engine_page_ui *u, const std::string &session);
// Every event, before the core's own handling: true when it was taken here.
bool engine_page_ui_event(engine_page_ui *u, const std::string &method, const std::string &session, cdp_span params);

struct engine_world;
engine_world *engine_page_ui_world(engine_page_ui *u);
void engine_page_ui_fullscreen(engine_page_ui *u, bool on);  // tells the host

// engine_world.cpp: the host's isolated world of the top document.
struct engine_world {
  int64_t context = -1;  // the top document's isolated context, -1 none
  bool fullscreen = false;
};
void engine_world_setup(plat_engine *e, const std::string &session);
bool engine_world_event(plat_engine *e, engine_world *w, const std::string &method, const std::string &session,
                        cdp_span params);
void engine_wipe(std::string &s);

// ok: the engine answered without an error; result: the result object as JSON text ("" when not ok).
using engine_reply_fn = std::function<void(bool ok, const std::string &result)>;

// Sends a method on the page's main session; fn (may be empty) runs in the pump with the answer.
// False without a session or when the message could not be queued (fn then never runs).
bool engine_send_page(plat_engine *e, const char *method, const std::string &params, engine_reply_fn fn = {});
// Passes a short message for the person to events.notice.
void engine_notice(plat_engine *e, const char *title, const char *text);
