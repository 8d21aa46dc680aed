// The desktop around a kit window: which window is in front, what lies above it in the stacking
// order, what is under the pointer. A backend is a struct of function pointers with its own user
// pointer: X11 (Xlib queries) under the x11 video driver, a null backend (always visible and in
// front) for the offscreen driver or when X is not available, or one a test installs.
// Every entry may be missing; callers then take the answer given beside it.
#pragma once
#include <cstdint>

#include "platform/plat_display.h"

struct SDL_Window;

typedef uint64_t plat_native_window;  // a top-level window of the desktop; 0 = none

// One window above ours in the stacking order, as the backend sees it.
struct plat_stacked_window {
  plat_rect_i bounds;  // screen pixels, only when bounds_ok
  bool bounds_ok;
  bool visible;      // mapped and viewable
  bool iconic;       // minimised
  bool see_through;  // input passes through it or it is drawn transparent
  bool cloaked;      // hidden by the window manager or on another virtual desktop
  bool maximized;
};

struct plat_desktop {
  const char *name;
  void *user;
  // The top-level desktop window of an SDL window (0 when it cannot be had).
  plat_native_window (*native)(void *user, SDL_Window *window);
  // The window that has the foreground (0 when none or unknown).
  plat_native_window (*foreground)(void *user);
  // Whether the window belongs to this process (missing: false).
  bool (*owned)(void *user, plat_native_window w);
  // The top-level window under a screen point; false when that cannot be told (missing: false).
  bool (*window_at)(void *user, int x, int y, plat_native_window *out);
  // Hidden by the window manager or on another virtual desktop (missing: false).
  bool (*cloaked)(void *user, plat_native_window w);
  // The input desktop is locked or secure (missing: false).
  bool (*locked)(void *user);
  // The window's bounds on screen (missing: false).
  bool (*bounds)(void *user, plat_native_window w, plat_rect_i *out);
  // Up to max windows above w, nearest first; -1 when the order cannot be read (missing: -1).
  int (*above)(void *user, plat_native_window w, plat_stacked_window *out, int max);
  // The thread runs a modal move or size loop for this window (missing: false; X11 never does).
  bool (*modal_loop)(void *user, SDL_Window *window);
};

// The backend in use: the one installed, else chosen on first use by the SDL video driver.
const plat_desktop *plat_desktop_get(void);
// Installs a backend (tests); NULL chooses again on the next get. Not owned.
void plat_desktop_set(const plat_desktop *desktop);
const plat_desktop *plat_desktop_null(void);
// The X11 backend, or NULL when no X display can be opened.
const plat_desktop *plat_desktop_x11(void);
