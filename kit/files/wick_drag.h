// Dragging files out of the window into other applications. A drag runs on a thread of its own, so
// the window goes on drawing and answering while the user carries the files; the UI polls
// wick_drag_busy each frame and reads wick_drag_result once it is over.
#pragma once
#include <cstddef>
#include <cstdint>

struct wick_drag_image {
  const uint8_t *pixels;  // width x height, blue green red alpha, straight alpha, rows top down
  int width, height;
  int hotspot_x, hotspot_y;
};

// 0 when the drag thread started, -1 otherwise (no paths, a drag already running, out of memory).
// The paths and the image are copied before it returns. The window is not needed on X11 (the
// pointer is followed over the whole screen) and may be null.
int wick_drag_start(void *window, const char *const *paths, int count, const wick_drag_image *image);
bool wick_drag_busy(void);
// The last drag's result: 1 dropped where the files were taken, 0 cancelled or refused, -1 failed.
int wick_drag_result(void);
// The same drag on the calling thread, without an image; blocks until the drop or the cancel.
int wick_drag_now(void *window, const char *const *paths, int count);
// The folder exported loops go into (Music/Quillmar/Loops under the user's music folder), made if
// needed; false when it cannot be made or does not fit.
bool wick_loops_folder(char *out, size_t size);
