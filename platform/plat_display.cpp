#include "platform/plat_display.h"

#include "platform/plat_desktop_dpi.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>
#include <cstdlib>

static bool dpi_override(float *out) {
  const char *v = std::getenv("WICK_DPI");
  if (!v || !*v) return false;
  float d = (float)std::atof(v);
  if (!(d >= 24 && d <= 960)) return false;
  *out = d;
  return true;
}

// Marks every library loaded so far (the renderer's GL and DRI drivers among them) as never to be
// unloaded; a second dlopen with RTLD_NOLOAD only finds what is already there.
static int pin_library(struct dl_phdr_info *info, size_t, void *) {
  if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

void plat_display_started(void) {
  static bool pinned = false;
  if (pinned) return;
  pinned = true;
  dl_iterate_phdr(pin_library, nullptr);
}

float plat_display_dpi(int display_index) {
  float d;
  if (dpi_override(&d)) return d;
  d = plat_desktop_dpi();
  if (d > 0) return d;
  float ddpi = 0, hdpi = 0, vdpi = 0;
  // X servers report physical DPI, often a meaningless value; only take plausible ones.
  if (SDL_GetDisplayDPI(display_index, &ddpi, &hdpi, &vdpi) == 0 && hdpi >= 48 && hdpi <= 480) {
    // Snap to the nearest 12 (12.5 %) so a 95.9 reading does not blur everything.
    float snapped = (float)(int)((hdpi + 6) / 12) * 12;
    return snapped;
  }
  return 96.0f;
}

float plat_window_dpi(SDL_Window *window) {
  float d;
  if (dpi_override(&d)) return d;
  int idx = window ? SDL_GetWindowDisplayIndex(window) : 0;
  return plat_display_dpi(idx < 0 ? 0 : idx);
}

int plat_display_count(void) {
  int n = SDL_GetNumVideoDisplays();
  return n < 0 ? 0 : n;
}

bool plat_display_usable(int display_index, plat_rect_i *out) {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(display_index, &r) != 0 || r.w <= 0 || r.h <= 0) {
    if (SDL_GetDisplayBounds(display_index, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
  }
  *out = {r.x, r.y, r.w, r.h};
  return true;
}

int plat_display_for_rect(const plat_rect_i *r) {
  int best = 0;
  long best_area = -1;
  for (int i = 0; i < plat_display_count(); ++i) {
    plat_rect_i u;
    if (!plat_display_usable(i, &u)) continue;
    long x0 = SDL_max(r->x, u.x), y0 = SDL_max(r->y, u.y);
    long x1 = SDL_min(r->x + r->w, u.x + u.w), y1 = SDL_min(r->y + r->h, u.y + u.h);
    long area = (x1 > x0 && y1 > y0) ? (x1 - x0) * (y1 - y0) : 0;
    if (area > best_area) {
      best_area = area;
      best = i;
    }
  }
  return best;
}

int plat_display_event_fd(SDL_Window *window) {
  if (!window) return -1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return -1;
  return XConnectionNumber(info.info.x11.display);
}
