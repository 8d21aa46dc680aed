// What the engine's concern files (platform/engine/) reach of the engine itself. UI thread only.
#pragma once
#include <functional>
#include <string>

struct plat_engine;

// ok: the engine answered without an error; result: the result object as JSON text ("" when not ok).
using engine_reply_fn = std::function<void(bool ok, const std::string &result)>;

// Sends a method on the page's main session; fn (may be empty) runs in the pump with the answer.
// False without a session or when the message could not be queued (fn then never runs).
bool engine_send_page(plat_engine *e, const char *method, const std::string &params, engine_reply_fn fn = {});
// Passes a short message for the person to events.notice.
void engine_notice(plat_engine *e, const char *title, const char *text);
