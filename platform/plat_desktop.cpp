#include "platform/plat_desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstring>
#include <unistd.h>

// ---- null backend: one window, always visible, never behind anything -----------------------

// A pseudo handle so that classification still sees minimised and hidden states.
static plat_native_window null_native(void *, SDL_Window *window) {
  return window ? (plat_native_window)SDL_GetWindowID(window) : 0;
}

static const plat_desktop g_null = {
    "null", nullptr, null_native, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

const plat_desktop *plat_desktop_null(void) { return &g_null; }

// ---- X11 backend --------------------------------------------------------------------------
// A connection of its own, used only for queries on the UI thread. Windows can vanish between
// two requests, so every query runs with an error handler that turns X errors into failures.

namespace {

struct x11_state {
  Display *dpy;
  Window root;
  Atom net_active, net_wm_pid, net_wm_state, net_hidden, net_max_v, net_max_h;
  Atom net_wm_desktop, net_current_desktop, wm_state;
};

x11_state g_x;
bool g_x_tried;
bool g_x_error;

int x_error_handler(Display *, XErrorEvent *) {
  g_x_error = true;
  return 0;
}

// Turns X errors inside its scope into g_x_error instead of the default exit. Every query here
// waits for its reply, and an error arrives in place of that reply, so no extra sync is needed.
struct x_guard {
  XErrorHandler prev;
  x_guard() {
    g_x_error = false;
    prev = XSetErrorHandler(x_error_handler);
  }
  ~x_guard() { XSetErrorHandler(prev); }
};

// Reads up to max 32-bit items of a property; returns how many (0 when absent or on error).
int x_prop32(Window w, Atom prop, Atom type, unsigned long *out, int max) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(g_x.dpy, w, prop, 0, max, False, type, &actual, &format, &count, &after, &data) !=
          Success ||
      g_x_error) {
    if (data) XFree(data);
    return 0;
  }
  int n = 0;
  if (data && format == 32 && actual != None) {
    // Xlib hands 32-bit items back as longs.
    const unsigned long *items = (const unsigned long *)data;
    for (; n < (int)count && n < max; ++n) out[n] = items[n];
  }
  if (data) XFree(data);
  return n;
}

bool x_has_prop(Window w, Atom prop) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  int r = XGetWindowProperty(g_x.dpy, w, prop, 0, 0, False, AnyPropertyType, &actual, &format, &count, &after,
                             &data);
  if (data) XFree(data);
  return r == Success && !g_x_error && actual != None;
}

// The child of the root that holds w (the window manager's frame, or w itself without one).
Window x_toplevel(Window w) {
  for (int depth = 0; w && w != g_x.root && depth < 64; ++depth) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(g_x.dpy, w, &root, &parent, &kids, &n) || g_x_error) return 0;
    if (kids) XFree(kids);
    if (parent == g_x.root) return w;
    w = parent;
  }
  return 0;
}

// The application's window inside a top-level frame: the one carrying WM_STATE (the frame
// itself when no window manager runs).
Window x_client(Window w, int depth = 0) {
  if (x_has_prop(w, g_x.wm_state)) return w;
  if (depth >= 2) return 0;
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(g_x.dpy, w, &root, &parent, &kids, &n) && !g_x_error) {
    for (unsigned int i = n; i-- > 0 && !found;) found = x_client(kids[i], depth + 1);
  }
  if (kids) XFree(kids);
  return depth == 0 && !found ? w : found;
}

bool x_state_has(Window client, Atom a, Atom b) {
  unsigned long atoms[32];
  int n = x_prop32(client, g_x.net_wm_state, XA_ATOM, atoms, 32);
  bool has_a = false, has_b = (b == None);
  for (int i = 0; i < n; ++i) {
    if (atoms[i] == a) has_a = true;
    if (atoms[i] == b) has_b = true;
  }
  return has_a && has_b;
}

bool x_cloaked_client(Window client) {
  if (x_state_has(client, g_x.net_hidden, None)) return true;
  unsigned long d = 0, cur = 0;
  if (x_prop32(client, g_x.net_wm_desktop, XA_CARDINAL, &d, 1) == 1 &&
      x_prop32(g_x.root, g_x.net_current_desktop, XA_CARDINAL, &cur, 1) == 1) {
    return d != 0xFFFFFFFFul && d != cur;  // 0xFFFFFFFF: on every desktop
  }
  return false;
}

plat_native_window x11_native(void *, SDL_Window *window) {
  if (!window) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  XFlush(info.info.x11.display);  // let our connection see what SDL asked for
  x_guard guard;
  Window top = x_toplevel(info.info.x11.window);
  return g_x_error ? 0 : top;
}

plat_native_window x11_foreground(void *) {
  x_guard guard;
  unsigned long active = 0;
  if (x_prop32(g_x.root, g_x.net_active, XA_WINDOW, &active, 1) == 1) {
    return active ? x_toplevel((Window)active) : 0;
  }
  // No window manager publishes an active window: the input focus stands for it.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(g_x.dpy, &focus, &revert);
  if (g_x_error || focus == None || focus == PointerRoot) return 0;
  return x_toplevel(focus);
}

bool x11_owned(void *, plat_native_window w) {
  if (!w) return false;
  x_guard guard;
  Window client = x_client((Window)w);
  unsigned long pid = 0;
  if (!client || x_prop32(client, g_x.net_wm_pid, XA_CARDINAL, &pid, 1) != 1) return false;
  return pid == (unsigned long)getpid();
}

bool x11_window_at(void *, int x, int y, plat_native_window *out) {
  x_guard guard;
  int dx = 0, dy = 0;
  Window child = 0;
  if (!XTranslateCoordinates(g_x.dpy, g_x.root, g_x.root, x, y, &dx, &dy, &child) || g_x_error) return false;
  *out = child;
  return true;
}

bool x11_cloaked(void *, plat_native_window w) {
  if (!w) return false;
  x_guard guard;
  Window client = x_client((Window)w);
  return client && x_cloaked_client(client) && !g_x_error;
}

bool x11_bounds(void *, plat_native_window w, plat_rect_i *out) {
  if (!w) return false;
  x_guard guard;
  XWindowAttributes a;
  if (!XGetWindowAttributes(g_x.dpy, (Window)w, &a) || g_x_error) return false;
  *out = {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  return true;
}

int x11_above(void *, plat_native_window w, plat_stacked_window *out, int max) {
  x_guard guard;
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(g_x.dpy, g_x.root, &root, &parent, &kids, &n) || g_x_error) {
    if (kids) XFree(kids);
    return -1;
  }
  // XQueryTree lists the root's children bottom to top.
  int mine = -1;
  for (unsigned int i = 0; i < n; ++i) {
    if (kids[i] == (Window)w) mine = (int)i;
  }
  int count = 0;
  if (mine < 0) count = -1;
  for (unsigned int i = (unsigned int)(mine + 1); mine >= 0 && i < n && count < max; ++i) {
    plat_stacked_window &s = out[count++];
    std::memset(&s, 0, sizeof s);
    g_x_error = false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(g_x.dpy, kids[i], &a) || g_x_error) continue;  // vanished: skipped
    s.visible = a.map_state == IsViewable;
    s.see_through = a.c_class == InputOnly;
    s.bounds = {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    s.bounds_ok = true;
    if (!s.visible) continue;
    Window client = x_client(kids[i]);
    if (!client) continue;
    unsigned long st[2] = {0, 0};
    s.iconic = x_prop32(client, g_x.wm_state, g_x.wm_state, st, 2) >= 1 && st[0] == 3;  // IconicState
    s.cloaked = x_cloaked_client(client);
    s.maximized = x_state_has(client, g_x.net_max_v, g_x.net_max_h);
    if (g_x_error) s.bounds_ok = false;
  }
  if (kids) XFree(kids);
  return count;
}

plat_desktop g_x11 = {
    "x11",         nullptr,    x11_native,     x11_foreground, x11_owned, x11_window_at,
    x11_cloaked,   nullptr,    x11_bounds,     x11_above,      nullptr,
};

}  // namespace

const plat_desktop *plat_desktop_x11(void) {
  if (!g_x_tried) {
    g_x_tried = true;
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy) {
      g_x.dpy = dpy;
      g_x.root = DefaultRootWindow(dpy);
      g_x.net_active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
      g_x.net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
      g_x.net_wm_state = XInternAtom(dpy, "_NET_WM_STATE", False);
      g_x.net_hidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
      g_x.net_max_v = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
      g_x.net_max_h = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
      g_x.net_wm_desktop = XInternAtom(dpy, "_NET_WM_DESKTOP", False);
      g_x.net_current_desktop = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False);
      g_x.wm_state = XInternAtom(dpy, "WM_STATE", False);
    }
  }
  return g_x.dpy ? &g_x11 : nullptr;
}

// ---- choice ---------------------------------------------------------------------------------

static const plat_desktop *g_installed;
static const plat_desktop *g_chosen;

const plat_desktop *plat_desktop_get(void) {
  if (g_installed) return g_installed;
  if (g_chosen) return g_chosen;
  const char *driver = SDL_GetCurrentVideoDriver();
  if (!driver) return &g_null;  // video not started yet: decide later
  const plat_desktop *x = std::strcmp(driver, "x11") == 0 ? plat_desktop_x11() : nullptr;
  g_chosen = x ? x : &g_null;
  return g_chosen;
}

void plat_desktop_set(const plat_desktop *desktop) {
  g_installed = desktop;
  g_chosen = nullptr;
}
