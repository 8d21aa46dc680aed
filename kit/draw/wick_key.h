// wick_key: the process-wide keyboard capture.
//
// At most one owner (the widget being edited) takes key and text input; the application offers
// every event to wick_key_dispatch before its own shortcuts. Taking the capture starts SDL text
// input, releasing it stops it. UI thread only. Owners must release before they are freed.
// Depends on: SDL2.
#pragma once

union SDL_Event;

// Returns true when it consumed the event.
typedef bool (*wick_key_fn)(const SDL_Event *event, void *user);

void wick_key_grab(void *owner, wick_key_fn callback, void *user);  // replaces any other capture
void wick_key_release(void *owner);                                 // only the owner's
void *wick_key_owner(void);
bool wick_key_is_owner_fn(wick_key_fn callback);
bool wick_key_captured(void);
// Key down/up, text editing and text input go to the capture's callback; false otherwise.
bool wick_key_dispatch(const SDL_Event *event);
// Key-down, not a repeat, Return or keypad Enter, no Shift/Ctrl/Alt/GUI (lock keys ignored).
bool wick_key_is_plain_enter(const SDL_Event *event);
