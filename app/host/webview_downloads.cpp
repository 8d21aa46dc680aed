// The page's downloads as the rest of the program sees them: the one that changed last, with a
// serial that moves on every change.
#include "app/host/webview.h"
#include "app/host/webview_internal.h"
#include "platform/engine/plat_engine_download.h"
#include "platform/plat_engine.h"

#include <string>

namespace {

static_assert((int)WEBVIEW_DOWNLOAD_RUNNING == (int)PLAT_DOWNLOAD_RUNNING &&
                  (int)WEBVIEW_DOWNLOAD_DONE == (int)PLAT_DOWNLOAD_DONE &&
                  (int)WEBVIEW_DOWNLOAD_FAILED == (int)PLAT_DOWNLOAD_FAILED &&
                  (int)WEBVIEW_DOWNLOAD_CANCELLED == (int)PLAT_DOWNLOAD_CANCELLED,
              "the host's download states are the engine's");

webview_download g_last{};
std::string g_last_id;

}  // namespace

void webview_on_download(void *, const plat_download_event *d) {
  if (!d || !d->id) return;
  g_last_id = d->id;
  g_last.serial++;
  g_last.status = d->state;
  g_last.received = d->received;
  g_last.total = d->total;
  webview_copy_text(g_last.name, sizeof g_last.name, d->name ? d->name : "");
  webview_copy_text(g_last.path, sizeof g_last.path, d->path ? d->path : "");
}

const webview_download *webview_last_download(void) { return &g_last; }

bool webview_cancel_download(void) {
  if (g_last.status != WEBVIEW_DOWNLOAD_RUNNING) return false;
  return plat_engine_cancel_download(webview_engine(), g_last_id.c_str());
}
