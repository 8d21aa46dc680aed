#include "platform/plat_window_move.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

const long kMoveResizeMove = 8, kMoveResizeCancel = 11;  // _NET_WM_MOVERESIZE actions

bool x11_window(SDL_Window *window, Display **d, Window *w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *d = info.info.x11.display;
  *w = info.info.x11.window;
  return true;
}

void send_moveresize(Display *d, Window w, int rx, int ry, long action) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = rx;
  ev.xclient.data.l[1] = ry;
  ev.xclient.data.l[2] = action;
  ev.xclient.data.l[3] = Button1;
  ev.xclient.data.l[4] = 1;  // from a normal application
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(d);
}

}  // namespace

bool plat_window_begin_move(SDL_Window *window) {
  Display *d;
  Window w;
  if (!x11_window(window, &d, &w)) return false;
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask;
  if (!XQueryPointer(d, w, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  // Only a button still held can move the window: a move asked after the release would never end.
  if (!(mask & Button1Mask)) return false;
  // The window manager takes over the pointer: our implicit grab of the press must end first.
  SDL_CaptureMouse(SDL_FALSE);
  XUngrabPointer(d, CurrentTime);
  send_moveresize(d, w, rx, ry, kMoveResizeMove);
  // The window manager's grab takes the release from us, so SDL would hold the button down and drop
  // the next press: a release of our own keeps it in step.
  XEvent up{};
  up.xbutton.type = ButtonRelease;
  up.xbutton.display = d;
  up.xbutton.window = w;
  up.xbutton.root = root;
  up.xbutton.time = CurrentTime;
  up.xbutton.x = wx;
  up.xbutton.y = wy;
  up.xbutton.x_root = rx;
  up.xbutton.y_root = ry;
  up.xbutton.state = mask;
  up.xbutton.button = Button1;
  up.xbutton.same_screen = True;
  XSendEvent(d, w, False, ButtonReleaseMask, &up);
  XFlush(d);
  return true;
}

void plat_window_cancel_move(SDL_Window *window) {
  Display *d;
  Window w;
  if (!x11_window(window, &d, &w)) return;
  send_moveresize(d, w, 0, 0, kMoveResizeCancel);
}
