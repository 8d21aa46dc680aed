// Starts a command and prints the milliseconds until a pixel of the given colour shows anywhere on
// a coarse grid of the X screen, then ends the command's process group.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: first_pixel RRGGBB command [args...]\n");
    return 2;
  }
  unsigned long want = strtoul(argv[1], NULL, 16);
  Display *d = XOpenDisplay(NULL);
  if (!d) return 2;
  Window root = DefaultRootWindow(d);
  int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  double t0 = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double found = -1;
  while (now_ms() - t0 < 20000) {
    XImage *img = XGetImage(d, root, 0, 0, w, h, AllPlanes, ZPixmap);
    if (img) {
      for (int y = 40; y < h && found < 0; y += 40)
        for (int x = 40; x < w; x += 40)
          if ((XGetPixel(img, x, y) & 0xffffff) == want) {
            found = now_ms() - t0;
            break;
          }
      XDestroyImage(img);
    }
    if (found >= 0) break;
    usleep(2000);
  }
  kill(-pid, SIGTERM);
  usleep(300000);
  kill(-pid, SIGKILL);
  waitpid(pid, NULL, 0);
  if (found < 0) {
    printf("timeout\n");
    return 1;
  }
  printf("%.0f\n", found);
  return 0;
}
