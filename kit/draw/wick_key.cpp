/*
 * Hands keyboard and text events to one capturing callback at a time. Grab sets owner, callback
 * and user pointer together and release clears them together, so dispatch finds either a whole
 * capture or none.
 */
#include "kit/draw/wick_key.h"

#include <SDL2/SDL.h>

namespace {

void *g_owner = nullptr;
wick_key_fn g_callback = nullptr;
void *g_user = nullptr;

}  // namespace

void wick_key_grab(void *owner, wick_key_fn callback, void *user) {
  if (!owner || !callback) return;
  g_owner = owner;
  g_callback = callback;
  g_user = user;
  if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

void wick_key_release(void *owner) {
  // A late release from an owner that was already replaced must leave the new capture and its text
  // input running.
  if (!owner || owner != g_owner) return;
  g_owner = nullptr;
  g_callback = nullptr;
  g_user = nullptr;
  if (SDL_IsTextInputActive()) SDL_StopTextInput();
}

void *wick_key_owner(void) { return g_owner; }

bool wick_key_is_owner_fn(wick_key_fn callback) {
  return g_owner != nullptr && callback != nullptr && g_callback == callback;
}

bool wick_key_captured(void) { return g_owner != nullptr; }

bool wick_key_dispatch(const SDL_Event *event) {
  if (!event || !g_owner || !g_callback) return false;
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
      return g_callback(event, g_user);
    default:
      return false;
  }
}

bool wick_key_is_plain_enter(const SDL_Event *event) {
  if (!event || event->type != SDL_KEYDOWN || event->key.repeat) return false;
  SDL_Keycode k = event->key.keysym.sym;
  if (k != SDLK_RETURN && k != SDLK_KP_ENTER) return false;
  // Caps Lock and Num Lock also set bits in mod, hence the mask.
  return (event->key.keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
}
