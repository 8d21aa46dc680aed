/*
 * Asks the X server where the pointer is relative to the window, and takes SDL's own mouse
 * position when the window is not on X11 or the query fails.
 */
#include "platform/plat_window_pointer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

void plat_window_pointer(SDL_Window *window, int *x, int *y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rx, &ry, &wx, &wy, &mask)) {
      *x = wx;
      *y = wy;
      return;
    }
  }
  SDL_GetMouseState(x, y);
}
