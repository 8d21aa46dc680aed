// Dragging files out of the program to other applications over XDND (version 5), as the drag
// source. A drag runs on the calling thread with an X connection of its own, so it never touches
// the display connection of the window toolkit: it follows the pointer, talks to the XDND-aware
// window under it, serves the file list as text/uri-list, and ends when the left button is released
// (a drop) or Esc is pressed (a cancel).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct plat_dragout_image {
  const uint8_t *bgra;  // width x height pixels, blue green red alpha, straight alpha, rows top down
  int width, height;
  int hot_x, hot_y;     // the pointer's place in the image
};

// 1: dropped on a target that took the files; 0: cancelled, refused or dropped where nothing takes
// files; -1: no X display or no paths.
int plat_dragout_run(const std::vector<std::string> &paths, const plat_dragout_image *image);

// The file list as the selection serves it: one percent-encoded file:// URI per path, each ended by
// CR LF. Paths must be absolute; a relative one is left out.
std::string plat_dragout_uri_list(const std::vector<std::string> &paths);
