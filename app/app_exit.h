// Every way the window process ends says why on standard error (through the kit's debug output).
#pragma once

// Ends the main loop after this turn: "exit: <reason>" is written once.
void app_quit(const char *reason);
// Once a turn: a signal that ends the process (SIGINT, SIGTERM, SIGHUP) quits with its name.
void app_quit_on_signal(void);
// The reason the last app_quit gave ("" none).
const char *app_quit_reason(void);
// Start-up stopped with `status`: says what failed and returns the status.
int app_exit_failed_start(int status);
