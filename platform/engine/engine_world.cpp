// The host's isolated world in the top document: a world the page's scripts cannot reach, where
// the engine's own fullscreen changes are watched (a page can post any message to the host, so
// its messages can never be what switches the window to fullscreen) and where the host runs its
// own scripts (find in page).
#include "platform/engine/engine_internal.h"
#include "platform/engine/plat_engine_ui.h"
#include "platform/plat_engine.h"

#include <string.h>

namespace {

const char kWorld[] = "__wick_host_world";
const char kBinding[] = "__wickWorldPost";

// Only trusted events (the engine's) count, and the state is read from this world's own view of
// the document, which page scripts cannot override.
const char kWatch[] =
    "(()=>{if(window.top!==window)return;const p=globalThis.__wickWorldPost;if(typeof p!=='function')return;"
    "let on=false;document.addEventListener('fullscreenchange',(ev)=>{if(!ev.isTrusted)return;"
    "const now=!!document.fullscreenElement;if(now===on)return;on=now;try{p(now?'fs1':'fs0');}catch(e){}},true);})();";

}  // namespace

void engine_wipe(std::string &s) {
  if (!s.empty()) explicit_bzero(&s[0], s.size());
  s.clear();
}

void engine_world_setup(plat_engine *e, const std::string &s) {
  engine_send(e, s, "Runtime.addBinding",
              std::string("{\"name\":\"") + kBinding + "\",\"executionContextName\":\"" + kWorld + "\"}");
  engine_send(e, s, "Page.addScriptToEvaluateOnNewDocument",
              "{\"source\":" + cdp_json_quoted(kWatch) + ",\"worldName\":\"" + kWorld + "\"}");
}

static void set_fullscreen(plat_engine *e, engine_world *w, bool on) {
  if (w->fullscreen == on) return;
  w->fullscreen = on;
  engine_page_ui_fullscreen(engine_ui(e), on);
}

bool engine_world_event(plat_engine *e, engine_world *w, const std::string &method, const std::string &s,
                        cdp_span p) {
  if (s != engine_page_session(e)) return false;
  if (method == "Runtime.executionContextCreated") {
    cdp_span c = cdp_json_get(p, "context");
    if (cdp_str(c, "name") == kWorld && cdp_str(c, "auxData.frameId") == engine_target_id(e))
      w->context = cdp_int(c, "id", -1);
  } else if (method == "Runtime.executionContextDestroyed") {
    if (cdp_int(p, "executionContextId", -2) == w->context) w->context = -1;
  } else if (method == "Runtime.executionContextsCleared") {
    w->context = -1;
  } else if (method == "Runtime.bindingCalled") {
    if (cdp_str(p, "name") != kBinding) return false;
    if (cdp_int(p, "executionContextId", -2) == w->context && w->context >= 0) {
      std::string v = cdp_str(p, "payload");
      if (v == "fs1" || v == "fs0") set_fullscreen(e, w, v == "fs1");
    }
    return true;
  } else if (method == "Page.frameNavigated") {
    // A new top document is never fullscreen, whatever the old one last said.
    if (cdp_json_get(cdp_json_get(p, "frame"), "parentId").empty()) set_fullscreen(e, w, false);
  }
  return false;
}

bool plat_engine_eval_isolated(plat_engine *e, int64_t tag, const char *script, bool want_reply) {
  engine_page_ui *u = e ? engine_ui(e) : nullptr;
  engine_world *w = u ? engine_page_ui_world(u) : nullptr;
  if (!w || w->context < 0 || !script) return false;
  return engine_evaluate(e, tag,
                         "{\"expression\":" + cdp_json_quoted(script) + ",\"contextId\":" + std::to_string(w->context) +
                             ",\"returnByValue\":true,\"awaitPromise\":false}",
                         want_reply);
}

void plat_engine_exit_fullscreen(plat_engine *e) {
  plat_engine_eval_isolated(e, -1, "document.fullscreenElement&&document.exitFullscreen().catch(()=>{})", false);
}
