/*
 * Keeps the reason the program ends and clears app_running to ask it to stop. Signals go through
 * the same path as other requests, while a failed start only logs and hands back its status.
 */
#include "app/app_exit.h"

#include "app/app_state.h"
#include "platform/plat_debug.h"
#include "platform/plat_signal.h"

#include <string>

static std::string g_reason;

void app_quit(const char *reason) {
  // The first reason wins and is logged once: after "signal" has been recorded, a later quit only
  // clears the flag again.
  if (g_reason.empty()) {
    g_reason = reason && *reason ? reason : "asked to quit";
    wick_debug_warn("exit: %s", g_reason.c_str());
  }
  app_running = false;
}

void app_quit_on_signal(void) {
  int signo = plat_signal_last();
  // Zero means no signal has come, so this can be called repeatedly.
  if (!signo) return;
  std::string why = std::string("signal ") + plat_signal_name(signo);
  app_quit(why.c_str());
}

const char *app_quit_reason(void) { return g_reason.c_str(); }

// Returns status unchanged, known or not, so a caller can log and return in one statement.
int app_exit_failed_start(int status) {
  const char *what = "start-up failed";
  switch (status) {
    case 10: what = "the video system could not start"; break;
    case 11: what = "the main window could not be made"; break;
    case 12: what = "the main window's painter could not be made"; break;
    case 13: what = "the location bar could not be made"; break;
    case 16: what = "bad command line or window instance"; break;
    default: break;
  }
  wick_debug_warn("exit: status %d: %s", status, what);
  return status;
}
