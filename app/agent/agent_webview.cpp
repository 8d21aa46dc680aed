// The page actions on this process's page host.
#include "app/agent/agent.h"

#include "app/host/webview.h"

#include <cstdlib>

static double g_css_w = 0, g_css_h = 0;

static bool wv_ready(void *) { return webview_get_state()->ready != 0; }
static void wv_script(void *, int id, const char *script) { webview_execute_script(id, script); }
static void wv_cdp(void *, int id, const char *method, const char *params) { webview_call_cdp(id, method, params); }
static void wv_capture(void *, int id, const char *path) { webview_capture_png(id, path); }

static bool wv_pop(void *, int *id, std::string *text) {
  char *t = nullptr;
  if (!webview_pop_result(id, &t)) return false;
  text->assign(t ? t : "null");
  free(t);
  return true;
}

static bool wv_viewport(void *, double *w, double *h) {
  *w = g_css_w;
  *h = g_css_h;
  return g_css_w > 0 && g_css_h > 0;
}

void agent_set_page_size(double css_w, double css_h) {
  g_css_w = css_w;
  g_css_h = css_h;
}

void agent_use_webview(void) {
  agent_host h{};
  h.ready = wv_ready;
  h.execute_script = wv_script;
  h.call_cdp = wv_cdp;
  h.capture_png = wv_capture;
  h.pop_result = wv_pop;
  h.viewport = wv_viewport;
  // NOTE: headless Chromium takes keyboard and mouse input without focus emulation, and
  // Emulation.setFocusEmulationEnabled crashes a fresh renderer now and then: not sent here.
  h.wants_focus_emulation = false;
  agent_set_host(&h);
}
