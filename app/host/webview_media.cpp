// Whether the page scripts hand a page's media to the host (the media window) or let the page play
// it. Off by default: without a media window to take them, audio and video play in the page. The
// value reaches every new document through a document script that runs before the page scripts,
// and the document shown at once.
#include "app/host/webview.h"
#include "app/host/webview_internal.h"
#include "platform/plat_engine.h"

#include <string>

namespace {

constexpr const char *kHandOverOn = "window.__wickMediaHandOver=true;";

struct hand_over {
  bool on = false;
  bool asked = false;    // the document script is on its way or registered
  std::string script;    // its identifier, once the engine answered
};

hand_over h;

void register_script(plat_engine *e) {
  h.asked = plat_engine_add_script(e, kWebviewHandOverTag, kHandOverOn, true);
}

}  // namespace

void webview_media_view_ready(plat_engine *e) {
  h.script.clear();
  h.asked = false;
  if (h.on) register_script(e);
}

bool webview_media_script_added(int64_t tag, const char *id) {
  if (tag != kWebviewHandOverTag) return false;
  plat_engine *e = webview_engine();
  // Switched off while the registration was on its way: take it out again.
  if (!h.on || !h.asked || !h.script.empty()) plat_engine_remove_script(e, id);
  else h.script = id;
  return true;
}

void webview_set_media_hand_over(bool on) {
  if (on == h.on) return;
  h.on = on;
  plat_engine *e = webview_engine();
  if (!e || !plat_engine_has_view(e)) return;
  if (on) {
    if (!h.asked) register_script(e);
  } else {
    if (!h.script.empty()) plat_engine_remove_script(e, h.script.c_str());
    h.script.clear();
    h.asked = false;
  }
  plat_engine_eval(e, -1, on ? kHandOverOn : "window.__wickMediaHandOver=false;", false);
}

bool webview_media_hand_over(void) { return h.on; }
