// Browser commands answered by the window's own modules (the agent pointer, the media window, the
// page-media download, the error page), for the dispatcher's run hook.
#pragma once
#include <cstddef>

// True when name is one of them; its answer is in out.
bool app_commands_run(const char *name, const char *args, char *out, size_t cap, double now);
