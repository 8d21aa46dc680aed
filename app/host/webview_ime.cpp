// Input methods: SDL's composition events drive the page's composition, and the committed text
// replaces it. The candidate window follows the page's caret: when a composition starts, the
// caret's rectangle is read from the page and handed to SDL.
#include "app/host/webview.h"
#include "app/host/webview_internal.h"
#include "platform/plat_engine.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool g_composing = false;

// UTF-16 units in the first `chars` characters of UTF-8 text (SDL counts characters, the
// protocol UTF-16 units).
int utf16_units(const char *text, int chars) {
  int units = 0, seen = 0;
  for (const unsigned char *p = (const unsigned char *)text; *p && seen < chars; ++p) {
    if ((*p & 0xC0) == 0x80) continue;
    units += *p >= 0xF0 ? 2 : 1;
    ++seen;
  }
  return units;
}

// The caret of the focused field in CSS pixels: "x,y,h" of its bottom-left corner.
const char *const kCaretScript =
    "(function(){var a=document.activeElement;var r=null;var s=getSelection();"
    "if(a&&(a.tagName==='INPUT'||a.tagName==='TEXTAREA'))r=a.getBoundingClientRect();"
    "else if(s&&s.rangeCount){r=s.getRangeAt(0).getBoundingClientRect();"
    "if(!r.height&&a)r=a.getBoundingClientRect();}"
    "return r?[r.left,r.top,r.height]:null;})()";

void follow_caret() {
  SDL_Window *w = SDL_GetKeyboardFocus();
  webview_own_eval(kCaretScript, [w](bool ok, const std::string &v) {
    float x = 0, y = 0, h = 0;
    if (!ok || sscanf(v.c_str(), "[%f,%f,%f]", &x, &y, &h) != 3) return;
    int top = 0, left = 0, bottom = 0, unused = 0;
    webview_css_to_window(w, x, y, &left, &top);
    webview_css_to_window(w, x, y + h, &unused, &bottom);
    SDL_Rect rect{left, top, 1, std::max(1, bottom - top)};
    SDL_SetTextInputRect(&rect);
  });
}

}  // namespace

bool webview_ime_event(const SDL_Event *ev) {
  plat_engine *e = webview_engine();
  if (ev->type == SDL_TEXTINPUT) {
    plat_engine_insert_text(e, ev->text.text);  // replaces the composition, if any
    g_composing = false;
    return true;
  }
  if (ev->type != SDL_TEXTEDITING) return false;
  const char *text = ev->edit.text;
  if (!*text) {
    if (g_composing) plat_engine_ime_compose(e, "", 0, 0);  // the composition was abandoned
    g_composing = false;
    return true;
  }
  if (!g_composing) follow_caret();
  g_composing = true;
  int start = utf16_units(text, ev->edit.start);
  int end = utf16_units(text, ev->edit.start + (ev->edit.length > 0 ? ev->edit.length : 0));
  plat_engine_ime_compose(e, text, start, end);
  return true;
}
