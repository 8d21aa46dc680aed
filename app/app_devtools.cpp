/*
 * Starts a separate process whose last argument is the inspection URL of this window's page. The
 * steps run in order: get the URL, read this window's place and size, build the arguments, spawn.
 * A failure at either end shows a notice and returns false.
 */
#include "app/app_devtools.h"

#include "app/app_main.h"
#include "app/app_notice.h"
#include "app/host/webview_devtools.h"
#include "app/session.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"

#include <SDL.h>

static std::string g_exe;
static int g_last_pid = -1;

void app_devtools_set_exe(const char *exe) { g_exe = exe ? exe : ""; }
int app_devtools_last_pid(void) { return g_last_pid; }

bool app_devtools_open(void) {
  std::string url = webview_devtools_url();
  if (url.empty()) {
    app_notice_say("DEVTOOLS", "THE PAGE IS NOT READY YET");
    return false;
  }
  // These values stand when there is no SDL window to ask.
  int x = 0, y = 0, w = 1280, h = 820;
  if (g_app.window && g_app.window->sdl_window) {
    SDL_GetWindowPosition(g_app.window->sdl_window, &x, &y);
    SDL_GetWindowSize(g_app.window->sdl_window, &w, &h);
  }
  std::vector<std::string> args = session_new_window_args(g_exe.empty() ? plat_exe_path() : g_exe, x, y, w, h, false);
  args.push_back(url);
  // Stored before the check, so after a failed start app_devtools_last_pid gives the negative
  // result.
  g_last_pid = plat_spawn(args);
  if (g_last_pid < 0) {
    app_notice_say("DEVTOOLS", "THE WINDOW COULD NOT START");
    return false;
  }
  return true;
}
