// Find in page over the engine's isolated world (the script is find_in_page.js).
#include "app/host/webview_find.h"

#include "app/host/page_scripts.h"
#include "app/host/webview_internal.h"
#include "platform/engine/plat_engine_ui.h"
#include "platform/plat_cdp_json.h"

#include <cstdio>
#include <string>

namespace {

// Above every tag of the result ring (an int), so the replies never mix.
constexpr int64_t kFindTags = int64_t(1) << 40;

webview_find_state g_find;
int64_t g_next = kFindTags;
int64_t g_last_sent = -1;

}  // namespace

void webview_find(const char *text, int step) {
  const char *fn = page_script_text("find_in_page.js");
  if (!fn) return;
  std::string call = std::string("(") + fn + ")(" + cdp_json_quoted(text ? text : "") + "," +
                     std::to_string(step < 0 ? -1 : step > 0 ? 1 : 0) + ")";
  int64_t tag = ++g_next;
  if (!plat_engine_eval_isolated(webview_engine(), tag, call.c_str(), true)) {
    // No page world yet (a blank or failed page): nothing to find.
    g_find.count = g_find.index = 0;
    g_find.waiting = false;
    g_find.answers++;
    return;
  }
  g_last_sent = tag;
  g_find.waiting = true;
}

const webview_find_state *webview_find_get(void) { return &g_find; }

bool webview_find_reply(int64_t tag, bool ok, const char *json) {
  if (tag <= kFindTags) return false;
  if (tag != g_last_sent) return true;  // a newer search is on its way
  int count = 0, index = 0;
  if (!ok || !json || std::sscanf(json, "[%d,%d]", &count, &index) != 2 || count < 0 || index < 0 || index > count)
    count = index = 0;
  g_find.count = count;
  g_find.index = index;
  g_find.waiting = false;
  g_find.answers++;
  return true;
}
