/*
 * Finds the DPI the desktop asks for by trying sources in order: the resource text on the X root
 * window, then two scale variables from the environment. A source that is missing or out of range
 * yields 0, which passes the question to the next one. The X connection and the last parsed text
 * are kept between calls, so an unchanged text costs one property read and no parsing.
 */
#include "platform/plat_desktop_dpi.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Accepts 50 % to 1000 % of 96, ends included; NaN fails the comparisons.
bool plausible(float dpi) { return dpi >= 48 && dpi <= 960; }

// The root window's resource text, read on a connection of our own (SDL's is not ours to use
// before a window exists). Re-read on every call: the desktop may change it while we run, and one
// property read is cheap.
bool read_resources(std::string *out) {
  static Display *dpy = nullptr;
  static bool tried = false;
  if (!tried) {
    // Set before the attempt, so a failed open is not repeated on later calls.
    tried = true;
    dpy = XOpenDisplay(nullptr);
  }
  if (!dpy) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char *data = nullptr;
  // The length counts 32-bit units, so up to 256 KiB of text is read.
  int rc = XGetWindowProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, 0, 1 << 16, False, XA_STRING, &type,
                              &format, &count, &left, &data);
  bool ok = rc == Success && type == XA_STRING && format == 8 && data;
  if (ok) out->assign((const char *)data, count);
  if (data) XFree(data);
  return ok;
}

float x_resource_dpi(void) {
  const char *driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return 0;
  static std::string last;
  static float last_dpi = 0;
  std::string text;
  if (!read_resources(&text)) return 0;
  if (text != last) {
    last = text;
    last_dpi = plat_desktop_dpi_from_resources(text.c_str());
  }
  return last_dpi;
}

float env_scale(const char *name) {
  const char *v = std::getenv(name);
  if (!v || !*v) return 0;
  float f = (float)std::atof(v);
  // A scale of 2 gives 192; 0.25 gives 24 and is refused, as is text without a number, which atof
  // reads as 0.
  return plausible(f * 96) ? f * 96 : 0;
}

}  // namespace

float plat_desktop_dpi_from_resources(const char *resources) {
  if (!resources) return 0;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (!db) return 0;
  char *type = nullptr;
  XrmValue value{};
  float dpi = 0;
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    std::string text(value.addr, value.size);
    dpi = (float)std::atof(text.c_str());
  }
  // The value points into the database, so the number is taken out before this.
  XrmDestroyDatabase(db);
  return plausible(dpi) ? dpi : 0;
}

float plat_desktop_dpi(void) {
  float d = x_resource_dpi();
  if (d > 0) return d;
  d = env_scale("GDK_SCALE");
  if (d > 0) return d;
  return env_scale("QT_SCALE_FACTOR");
}
