/*
 * Keeps at most one DevTools bridge, opened when its address is first asked for, along with the
 * engine it was opened on. Address requests and the per-turn poll compare that engine with the
 * current one, so a bridge left from a replaced engine is closed, not used.
 */
#include "app/host/webview_devtools.h"

#include "app/host/webview_internal.h"
#include "platform/plat_devtools.h"
#include "platform/plat_engine.h"

#include <algorithm>

static plat_devtools *g_bridge;
static plat_engine *g_bridge_engine;

std::string webview_devtools_url(void) {
  plat_engine *e = webview_engine();
  if (!e || !plat_engine_has_view(e)) return "";
  if (g_bridge && g_bridge_engine != e) webview_devtools_stop();
  if (!g_bridge) {
    g_bridge = plat_devtools_open(e);
    g_bridge_engine = e;
  }
  return plat_devtools_frontend_url(g_bridge);
}

void webview_devtools_poll(void) {
  if (!g_bridge) return;
  // An engine that was replaced took the bridge's sessions with it.
  if (webview_engine() != g_bridge_engine) {
    plat_devtools_close(g_bridge, true);
    // g_bridge_engine may stay stale here: it is only compared, and the next open overwrites it.
    g_bridge = nullptr;
    return;
  }
  plat_devtools_poll(g_bridge);
}

void webview_devtools_stop(void) {
  // The comparison needs g_bridge_engine, so the pointers are cleared only afterwards.
  plat_devtools_close(g_bridge, webview_engine() != g_bridge_engine);
  g_bridge = nullptr;
  g_bridge_engine = nullptr;
}

int webview_devtools_connected(void) { return plat_devtools_get_stats(g_bridge).connected; }
int webview_devtools_refused(void) { return plat_devtools_get_stats(g_bridge).refused; }

bool webview_devtools_saw(const char *method) {
  plat_devtools_stats s = plat_devtools_get_stats(g_bridge);
  return std::find(s.methods.begin(), s.methods.end(), method) != s.methods.end();
}
