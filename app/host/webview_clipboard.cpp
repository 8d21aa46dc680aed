// The page's clipboard on the desktop's. Headless engines keep a clipboard of their own, so:
// copy and cut go to the page as their keys (the page's copy and cut events run, and
// page_context.js reports the text, which lands on the kit clipboard); paste sends the page a
// paste event carrying the kit clipboard's text and, unless the page took it, types the text with
// Input.insertText.
#include "app/host/webview.h"
#include "app/json_text.h"
#include "app/host/webview_internal.h"
#include "kit/ui/wick_clipboard.h"
#include "platform/plat_engine.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace {

// A Ctrl+key press and release on the page (mods: the protocol's Ctrl bit).
void ctrl_key(char letter) {
  plat_engine *e = webview_engine();
  if (!e) return;
  char code[8] = {'K', 'e', 'y', letter, 0};
  char key[2] = {(char)(letter - 'A' + 'a'), 0};
  plat_engine_key(e, true, letter, code, key, "", 2, false);
  plat_engine_key(e, false, letter, code, key, "", 2, false);
}

}  // namespace

void webview_clipboard_paste(void) {
  char *text = wick_clipboard_get();
  if (!text) return;
  std::string t = text;
  free(text);
  std::string script =
      "(function(t){var a=document.activeElement;while(a&&a.shadowRoot&&a.shadowRoot.activeElement)"
      "a=a.shadowRoot.activeElement;var d=new DataTransfer();d.setData('text/plain',t);"
      "var ev=new ClipboardEvent('paste',{clipboardData:d,bubbles:true,cancelable:true,composed:true});"
      "(a||document.body||document.documentElement).dispatchEvent(ev);return ev.defaultPrevented;})(";
  json_append_string(&script, t.c_str());
  script += ")";
  webview_own_eval(script.c_str(), [t](bool ok, const std::string &taken) {
    if (ok && taken == "true") return;  // the page pasted it its own way
    plat_engine_insert_text(webview_engine(), t.c_str());
  });
}

void webview_edit_command(int edit) {
  plat_engine *e = webview_engine();
  if (!e || !plat_engine_has_view(e)) return;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  webview_context_user_input(&key);  // the person chose it: the page may fill the clipboard
  switch (edit) {
    case WEBVIEW_EDIT_CUT: ctrl_key('X'); break;
    case WEBVIEW_EDIT_COPY: ctrl_key('C'); break;
    case WEBVIEW_EDIT_PASTE: webview_clipboard_paste(); break;
    case WEBVIEW_EDIT_SELECT_ALL: ctrl_key('A'); break;
    default: break;
  }
}
