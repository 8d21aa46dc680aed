/*
 * Runs a file drag out of the window, on a detached thread or on the caller's, and works out the
 * folder for exported loops. The caller and the drag thread share two atomics: one admits a single
 * threaded drag at a time, the other keeps its result. wick_drag_now uses neither.
 */
#include "kit/files/wick_drag.h"

#include "platform/plat_dragout.h"
#include "platform/plat_paths.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_busy{0};
std::atomic<int> g_result{0};

// image points into pixels, so the struct is handed to the thread by pointer and not copied.
struct drag_params {
  std::vector<std::string> paths;
  std::vector<uint8_t> pixels;
  plat_dragout_image image{};
  bool has_image = false;
};

std::vector<std::string> copy_paths(const char *const *paths, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) out.emplace_back(paths[i] ? paths[i] : "");
  return out;
}

}  // namespace

int wick_drag_start(void *, const char *const *paths, int count, const wick_drag_image *image) {
  if (!paths || count <= 0) return -1;
  int idle = 0;
  if (!g_busy.compare_exchange_strong(idle, 1)) return -1;
  try {
    auto p = std::make_unique<drag_params>();
    p->paths = copy_paths(paths, count);
    if (image && image->pixels && image->width > 0 && image->height > 0) {
      // Four bytes a pixel, so 32 x 32 takes 4096; the cast makes the product size_t before it can
      // overflow an int.
      p->pixels.assign(image->pixels, image->pixels + (size_t)image->width * image->height * 4);
      p->image = {p->pixels.data(), image->width, image->height, image->hotspot_x, image->hotspot_y};
      p->has_image = true;
    }
    std::thread([params = p.release()] {
      std::unique_ptr<drag_params> own(params);
      int r = plat_dragout_run(own->paths, own->has_image ? &own->image : nullptr);
      own.reset();
      g_result.exchange(r);  // the result before the flag: a reader that sees idle sees it
      g_busy.exchange(0);
    }).detach();
  } catch (...) {
    g_busy.exchange(0);
    return -1;
  }
  return 0;
}

bool wick_drag_busy(void) { return g_busy.load() != 0; }
int wick_drag_result(void) { return g_result.load(); }

int wick_drag_now(void *, const char *const *paths, int count) {
  if (!paths || count <= 0) return -1;
  return plat_dragout_run(copy_paths(paths, count), nullptr);
}

bool wick_loops_folder(char *out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = 0;
  std::string home = plat_home_dir();
  // A home of "." would put the loops under the working directory, so it counts as a failure.
  if (home == ".") return false;
  // Without a Music entry of its own, xdg-user-dirs answers the home folder: the loops still go
  // into a Music folder there, not loose into home.
  std::string music = plat_user_dir("MUSIC");
  if (plat_path_equal(plat_path_trim(music), plat_path_trim(home))) music = plat_join(home, "Music");
  std::string dir = plat_join(plat_join(music, "Quillmar"), "Loops");
  // The terminator needs room too: a size of 20 takes at most 19 characters.
  if (dir.size() > plat_path_max || dir.size() >= size || !plat_make_dirs(dir)) return false;
  std::memcpy(out, dir.c_str(), dir.size() + 1);
  return true;
}
