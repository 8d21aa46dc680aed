/*
 * Notes the latest ending signal in a flag that normal code can poll, then chains to the handler
 * that was installed earlier. g_before runs parallel to kEnding, so the same index finds both.
 */
#include "platform/plat_signal.h"

#include <csignal>
#include <cstring>

namespace {

volatile sig_atomic_t g_last = 0;
const int kEnding[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_before[3];

void on_signal(int signo) {
  g_last = signo;
  for (int i = 0; i < 3; ++i) {
    if (kEnding[i] != signo) continue;
    const struct sigaction &b = g_before[i];
    if (b.sa_flags & SA_SIGINFO) return;  // none of ours installs one
    // SIG_DFL and SIG_IGN are markers, not callable functions. The on_signal test prevents endless
    // recursion if installation ran twice.
    if (b.sa_handler != SIG_DFL && b.sa_handler != SIG_IGN && b.sa_handler != on_signal) b.sa_handler(signo);
  }
}

}  // namespace

void plat_signal_install(void) {
  signal(SIGPIPE, SIG_IGN);
  for (int i = 0; i < 3; ++i) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(kEnding[i], &sa, &g_before[i]);
  }
}

int plat_signal_last(void) { return g_last; }

const char *plat_signal_name(int signo) {
  switch (signo) {
    case 0: return "";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}
