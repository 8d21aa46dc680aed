// DevTools for the page: not part of this build yet, so the menu's INSPECT says so.
#include "app/page_overlay.h"

bool app_open_devtools(void) { return false; }
