/*
 * Works the answer out afresh on each call, so a changed setting needs no notification.
 */
#include "app/app_media.h"

#include "app/app_main.h"
#include "app/host/webview.h"
#include "app/settings.h"

bool app_media_window_takes_media(void) { return g_app.media != nullptr && g_settings.vantrel_media; }

void app_media_sync(void) { webview_set_media_hand_over(app_media_window_takes_media()); }
