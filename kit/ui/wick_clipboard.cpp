/*
 * Reads and writes clipboard text through a replaceable table of calls that defaults to SDL. Both
 * directions retry with short pauses until a time limit, measured with the table's own clock. Text
 * read is copied into malloc memory, so the caller does not need SDL's release function.
 */
#include "kit/ui/wick_clipboard.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "kit/ui/wick_clipboard_internal.h"

// How long a held clipboard is waited for, and the pauses between tries.
static constexpr uint32_t k_get_limit_ms = 150;
static constexpr uint32_t k_get_pause_ms = 5;
static constexpr uint32_t k_set_limit_ms = 149;  // give up when more than this has passed
static constexpr uint32_t k_set_short_pause_ms = 2, k_set_long_pause_ms = 10;
static constexpr int k_set_short_tries = 4;

static bool sdl_has(void *) { return SDL_HasClipboardText() == SDL_TRUE; }
static char *sdl_get(void *) { return SDL_GetClipboardText(); }
static void sdl_release(char *text, void *) { SDL_free(text); }
static bool sdl_set(const char *text, void *) { return SDL_SetClipboardText(text) == 0; }
static uint32_t sdl_ticks(void *) { return SDL_GetTicks(); }
static void sdl_delay(uint32_t ms, void *) { SDL_Delay(ms); }

static const wick_clipboard_ops k_sdl_ops = {sdl_has, sdl_get, sdl_release, sdl_set, sdl_ticks, sdl_delay, nullptr};
static wick_clipboard_ops g_ops = k_sdl_ops;

// The table is copied, so the caller's struct may go away, but whatever its user pointer refers to
// must stay valid.
void wick_clipboard_set_ops(const wick_clipboard_ops *ops) { g_ops = ops ? *ops : k_sdl_ops; }

char *wick_clipboard_get(void) {
  const uint32_t start = g_ops.ticks(g_ops.user);
  while (g_ops.has_text(g_ops.user)) {
    char *text = g_ops.get_text(g_ops.user);
    // SDL returns an empty string on failure, so empty text is retried like a null result.
    if (text && *text) {
      size_t n = std::strlen(text);
      char *copy = (char *)std::malloc(n + 1);
      if (copy) std::memcpy(copy, text, n + 1);
      g_ops.release_text(text, g_ops.user);
      return copy;
    }
    if (text) g_ops.release_text(text, g_ops.user);
    // Unsigned subtraction stays correct when the millisecond counter wraps.
    if (g_ops.ticks(g_ops.user) - start >= k_get_limit_ms) break;
    g_ops.delay(k_get_pause_ms, g_ops.user);
  }
  return nullptr;
}

bool wick_clipboard_set(const char *text) {
  if (!text) text = "";
  const uint32_t start = g_ops.ticks(g_ops.user);
  for (int retry = 0; !g_ops.set_text(text, g_ops.user); retry++) {
    if (g_ops.ticks(g_ops.user) - start > k_set_limit_ms) return false;
    // With instant calls, tries fall at 0, 2, 4, 6, 8, 18, 28 and so on; the one at 158 ms is the
    // last.
    g_ops.delay(retry < k_set_short_tries ? k_set_short_pause_ms : k_set_long_pause_ms, g_ops.user);
  }
  return true;
}
