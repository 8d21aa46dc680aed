// The page's context menu and clipboard reports (page_context.js) and the host's own scripts.
//
// A page can post any message through its bridge, so a report counts only with the key the host
// put into the script, and only when the person caused it: a menu report only after a right-press
// went to the page, a clipboard text only after a press or a key (as a browser lets a page write
// the clipboard only on a user's action).
#include "app/host/page_scripts.h"
#include "app/host/webview.h"
#include "app/host/webview_internal.h"
#include "kit/ui/wick_clipboard.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_engine.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <random>

namespace {

constexpr int64_t kOwnTagBase = -1000000;  // host tags: far below the callers' ids and -1

struct context_host {
  std::map<int64_t, webview_own_fn> own;
  int64_t next_tag = kOwnTagBase;
  bool menu_armed = false;   // a right-press (or the menu key) went to the page and its report has not come
  bool by_key = false;       // armed by the menu key: the menu opens where the page says
  bool clip_armed = false;   // a press or key went to the page since the last clipboard text
  int32_t press_x = 0, press_y = 0;
  webview_context info{};
  std::string key;  // this view's key in page_context.js
};

context_host g_ctx;

// A string member of a JSON object, copied; false when absent or not a string.
bool member_text(const wick_json_value *obj, const char *name, std::string *out) {
  wick_json_iter it;
  wick_json_iter_init(&it, obj);
  wick_json_value k, v;
  while (wick_json_next_member(&it, &k, &v)) {
    if (!wick_json_key_is(&k, name)) continue;
    if (v.type != WICK_JSON_STRING) return false;
    std::string buf(v.len + 1, '\0');
    buf.resize(wick_json_string_copy(&v, buf.data(), buf.size(), nullptr));
    *out = buf;
    return true;
  }
  return false;
}

bool member_number(const wick_json_value *obj, const char *name, double *out) {
  wick_json_iter it;
  wick_json_iter_init(&it, obj);
  wick_json_value k, v;
  while (wick_json_next_member(&it, &k, &v))
    if (wick_json_key_is(&k, name)) return wick_json_get_double(&v, out);
  return false;
}

bool member_bool(const wick_json_value *obj, const char *name) {
  wick_json_iter it;
  wick_json_iter_init(&it, obj);
  wick_json_value k, v;
  bool b = false;
  while (wick_json_next_member(&it, &k, &v))
    if (wick_json_key_is(&k, name)) return wick_json_get_bool(&v, &b) && b;
  return false;
}

// Only web addresses become menu entries that open or copy them.
bool openable(const std::string &url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("file://", 0) == 0 ||
         url.rfind("data:image/", 0) == 0;
}

}  // namespace

bool webview_own_eval(const char *script, webview_own_fn fn) {
  plat_engine *e = webview_engine();
  if (!e || !plat_engine_has_view(e)) return false;
  int64_t tag = --g_ctx.next_tag;
  if (!plat_engine_eval(e, tag, script, true)) return false;
  g_ctx.own[tag] = std::move(fn);
  return true;
}

bool webview_own_reply(int64_t tag, bool ok, const std::string &value) {
  if (tag > kOwnTagBase) return false;
  auto it = g_ctx.own.find(tag);
  if (it == g_ctx.own.end()) return true;
  webview_own_fn fn = std::move(it->second);
  g_ctx.own.erase(it);
  if (fn) fn(ok, value);
  return true;
}

void webview_context_view_ready(void) {
  g_ctx.own.clear();
  g_ctx.menu_armed = g_ctx.clip_armed = false;
  const char *src = page_script_text("page_context.js");
  if (!src) return;
  std::random_device rd;
  char key[33];
  for (int i = 0; i < 4; ++i) snprintf(key + i * 8, 9, "%08x", (unsigned)rd());
  g_ctx.key = key;
  std::string script = src;
  size_t at = script.find("@@KEY@@");
  if (at == std::string::npos) return;
  script.replace(at, 7, g_ctx.key);
  plat_engine_add_script(webview_engine(), -1, script.c_str(), false);
}

void webview_context_user_input(const SDL_Event *ev) {
  if (ev->type == SDL_MOUSEBUTTONDOWN || ev->type == SDL_KEYDOWN) g_ctx.clip_armed = true;
  if (ev->type == SDL_KEYDOWN) {
    const SDL_Keysym &k = ev->key.keysym;
    bool menu_key = k.scancode == SDL_SCANCODE_APPLICATION || (k.scancode == SDL_SCANCODE_F10 && (k.mod & KMOD_SHIFT));
    if (menu_key) g_ctx.menu_armed = g_ctx.by_key = true;
  }
  if (ev->type == SDL_MOUSEBUTTONDOWN) {
    g_ctx.menu_armed = ev->button.button == SDL_BUTTON_RIGHT;
    g_ctx.by_key = false;
    g_ctx.press_x = ev->button.x;
    g_ctx.press_y = ev->button.y;
  }
}

bool webview_context_message(const char *text) {
  if (!text || strncmp(text, "{\"t\":\"c", 7) != 0) return false;
  wick_json_value root;
  if (!wick_json_parse(text, strlen(text), &root, nullptr, 0) || root.type != WICK_JSON_OBJECT) return false;
  std::string t, key;
  if (!member_text(&root, "t", &t) || (t != "clip" && t != "ctx")) return false;
  if (g_ctx.key.empty() || !member_text(&root, "k", &key) || key != g_ctx.key) return true;  // forged: dropped
  if (t == "clip") {
    std::string clip;
    if (g_ctx.clip_armed && member_text(&root, "text", &clip) && !clip.empty()) {
      g_ctx.clip_armed = false;
      wick_clipboard_set(clip.c_str());
    }
    return true;
  }
  if (!g_ctx.menu_armed) return true;
  g_ctx.menu_armed = false;
  if (member_bool(&root, "own")) return true;  // the page shows its own menu
  webview_context &c = g_ctx.info;
  c = webview_context{};
  c.x = g_ctx.press_x;
  c.y = g_ctx.press_y;
  double px = 0, py = 0;
  if (g_ctx.by_key && member_number(&root, "x", &px) && member_number(&root, "y", &py))
    webview_css_to_window(nullptr, (float)px, (float)py, &c.x, &c.y);
  std::string link, img;
  member_text(&root, "link", &link);
  member_text(&root, "img", &img);
  if (openable(link) && link.size() < sizeof c.link) memcpy(c.link, link.c_str(), link.size() + 1);
  if (openable(img) && img.size() < sizeof c.image) memcpy(c.image, img.c_str(), img.size() + 1);
  c.selection = member_bool(&root, "sel");
  c.editable = member_bool(&root, "edit");
  webview_event ev{};
  ev.kind = WEBVIEW_EVENT_CONTEXT_MENU;
  webview_push_event(&ev);
  return true;
}

const webview_context *webview_context_info(void) { return &g_ctx.info; }
