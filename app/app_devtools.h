// F12 and Ctrl+Shift+I: the engine's DevTools for this window's page, in a window of its own.
#pragma once
#include <string>

// Opens a new window on the DevTools front end connected to this page; false (and a notice) while
// the page cannot be inspected yet.
bool app_devtools_open(void);
// The program the DevTools window runs ("" = this one) and the last window's pid (tests).
void app_devtools_set_exe(const char *exe);
int app_devtools_last_pid(void);
