// Signals that end the window process: SIGINT, SIGTERM and SIGHUP are noted (by number) and then
// passed to the handler that was there before (SDL's, which turns them into SDL_QUIT), so the
// quit can say which signal asked for it. SIGPIPE is ignored: a write to a peer that went away
// reports EPIPE instead of ending the process without a word.
#pragma once

// Call once after SDL_Init.
void plat_signal_install(void);
// The last ending signal received (0 none), and its name ("SIGTERM"; "" for 0).
int plat_signal_last(void);
const char *plat_signal_name(int signo);
