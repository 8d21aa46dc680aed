#include "platform/plat_window_move.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

bool plat_window_begin_move(SDL_Window *window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display *d = info.info.x11.display;
  Window w = info.info.x11.window;
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask;
  if (!XQueryPointer(d, w, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  // The window manager takes over the pointer: our implicit grab of the press must end first.
  SDL_CaptureMouse(SDL_FALSE);
  XUngrabPointer(d, CurrentTime);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = rx;
  ev.xclient.data.l[1] = ry;
  ev.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
  ev.xclient.data.l[3] = Button1;
  ev.xclient.data.l[4] = 1;  // from a normal application
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(d);
  return true;
}
