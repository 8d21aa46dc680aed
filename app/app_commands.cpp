/*
 * Matches a command name and acts on the pointer, the media window or a media download. Each
 * branch picks a fixed JSON answer, which is copied to out at the end, cut to cap if need be. An
 * unknown name returns false with out untouched, so the caller can tell it was not handled.
 */
#include "app/app_commands.h"

#include "app/agent/agent.h"
#include "app/app_loop.h"
#include "app/app_main.h"
#include "kit/services/wick_ctl.h"
#include "media/vantrel.h"

#include <cstdio>
#include <cstring>

static const double kTestPointerSeconds = 4.0;

bool app_commands_run(const char *name, const char *args, char *out, size_t cap, double now) {
  const char *answer = nullptr;
  if (!std::strcmp(name, "cursor.test")) {
    // The dispatcher has already clamped x and y to 0..1 and k to 0..8.
    double x = 0.5, y = 0.5, k = 0;
    wick_ctl_arg_number(args, "x", &x);
    wick_ctl_arg_number(args, "y", &y);
    agent_pointer_show((float)x, (float)y, now + kTestPointerSeconds);
    // Without k the page cursor stays as it was; the initial 0 is not stored.
    if (wick_ctl_arg_number(args, "k", &k)) g_loop.page_cursor = (int)k;
    answer = "{\"ok\":true}";
  } else if (!std::strcmp(name, "vantrel.close")) {
    // Closing when nothing is open still answers ok, so the command can be repeated.
    if (g_app.media && vantrel_is_open(g_app.media)) {
      vantrel_stop(g_app.media);
      vantrel_set_open(g_app.media, false);
    }
    answer = "{\"ok\":true}";
  } else if (!std::strcmp(name, "media.play")) {
    char url[4096] = "";
    wick_ctl_arg_string(args, "url", url, sizeof url);  // the dispatcher refused a missing one
    answer = app_media_play(url) ? "{\"ok\":true}" : "{\"ok\":false,\"error\":\"busy\"}";
  } else {
    return false;
  }
  std::snprintf(out, cap, "%s", answer);
  return true;
}
