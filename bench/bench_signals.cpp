// Linked into every benchmark: SDL installs no handlers for SIGINT and SIGTERM (which would only
// queue a quit event nobody reads here), so an interrupted or timed-out benchmark ends.
#include <SDL.h>

namespace {
const bool g_no_sdl_signal_handlers = SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}  // namespace
