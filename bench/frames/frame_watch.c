// Watches one screen pixel for a while and reports how often it changed: distinct frames a second
// and the largest gap between two changes, in milliseconds.
//   frame_watch X Y SECONDS
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: frame_watch X Y SECONDS\n");
    return 2;
  }
  int x = atoi(argv[1]), y = atoi(argv[2]);
  double span = atof(argv[3]) * 1e3;
  Display *d = XOpenDisplay(NULL);
  if (!d) return 2;
  Window root = DefaultRootWindow(d);
  unsigned long last = ~0ul;
  double t0 = now_ms(), last_change = -1, first_change = -1, gap = 0;
  long changes = 0;
  while (now_ms() - t0 < span) {
    XImage *img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) continue;
    unsigned long px = XGetPixel(img, 0, 0) & 0xffffff;
    XDestroyImage(img);
    if (px == last) continue;
    double t = now_ms();
    if (last != ~0ul) {
      if (first_change < 0) first_change = t;
      else if (t - last_change > gap) gap = t - last_change;
      ++changes;
    }
    last = px;
    last_change = t;
  }
  double secs = first_change > 0 && last_change > first_change ? (last_change - first_change) / 1e3 : 0;
  printf("%.1f %.0f\n", secs > 0 ? (changes - 1) / secs : 0, gap);
  return 0;
}
