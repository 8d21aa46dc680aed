// The page's questions and fullscreen state, from the engine to the state the window draws.
#include "app/host/webview_dialogs.h"

#include "app/host/webview.h"
#include "app/host/webview_internal.h"
#include "platform/engine/plat_engine_ui.h"

#include <cstring>

namespace {

webview_prompt g_prompt;
// Kept outside g_prompt, which is wiped for each question, so the count goes on: the first
// question gets 1, the next 2.
uint32_t g_serial;

void on_prompt(void *, const plat_prompt *p) {
  uint32_t serial = ++g_serial;
  std::memset(&g_prompt, 0, sizeof g_prompt);
  g_prompt.kind = p->kind;  // the engine's kinds are these
  g_prompt.serial = serial;
  webview_copy_text(g_prompt.message, sizeof g_prompt.message, p->message);
  webview_copy_text(g_prompt.default_text, sizeof g_prompt.default_text, p->default_text);
  webview_copy_text(g_prompt.origin, sizeof g_prompt.origin, p->url);
  webview_copy_text(g_prompt.realm, sizeof g_prompt.realm, p->realm);
  g_prompt.proxy = p->proxy;
}

// Only the kind is cleared; the serial and texts stay until the next question overwrites them.
void on_prompt_gone(void *) { g_prompt.kind = WEBVIEW_PROMPT_NONE; }

void on_fullscreen(void *, bool on) {
  webview_event ev{};
  ev.kind = WEBVIEW_EVENT_FULLSCREEN;
  ev.on = on;
  webview_push_event(&ev);
}

}  // namespace

const webview_prompt *webview_prompt_shown(void) { return &g_prompt; }

void webview_prompt_answer(bool accept, const char *text) {
  // A sign-in is left waiting for webview_prompt_sign_in, and a second answer to the same question
  // finds no kind set and does nothing.
  if (g_prompt.kind == WEBVIEW_PROMPT_NONE || g_prompt.kind == WEBVIEW_PROMPT_SIGN_IN) return;
  // Cleared first: the engine may offer the next question from inside the call.
  g_prompt.kind = WEBVIEW_PROMPT_NONE;
  plat_engine_answer_prompt(webview_engine(), accept, text);
}

void webview_prompt_sign_in(const char *user, const char *password) {
  if (g_prompt.kind != WEBVIEW_PROMPT_SIGN_IN) return;
  // Cleared before the call for the same reason as in webview_prompt_answer: clearing afterwards
  // could wipe out a question that arrived meanwhile.
  g_prompt.kind = WEBVIEW_PROMPT_NONE;
  plat_engine_answer_sign_in(webview_engine(), user, password);
}

void webview_dialogs_attach(plat_engine *e) {
  // A question left from an earlier engine must go before this one can report its own.
  webview_dialogs_reset();
  plat_engine_ui_events ev{};
  ev.prompt = on_prompt;
  ev.prompt_gone = on_prompt_gone;
  ev.fullscreen = on_fullscreen;
  plat_engine_set_ui_events(e, &ev);
}

// Sends the engine no answer, and leaves g_serial alone so that later questions still get new
// numbers.
void webview_dialogs_reset(void) { g_prompt.kind = WEBVIEW_PROMPT_NONE; }
