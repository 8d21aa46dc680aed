// The audio file browser is not part of this build: creation reports it unavailable, and every
// call on the absent browser does what the functions do for none.
#include "kit/files/wick_takes.h"

#include <cstdio>
#include <cstring>

wick_takes *wick_takes_create(void) { return nullptr; }
void wick_takes_destroy(wick_takes *) {}
void wick_takes_enable_browse(wick_takes *, bool) {}
void wick_takes_set_browse_only(wick_takes *, bool) {}
wick_takes_view *wick_takes_save_view(wick_takes_view *out, const wick_takes *) {
  std::memset(out, 0, sizeof *out);
  out->tab = 3;
  return out;
}
void wick_takes_restore_view(wick_takes *, const wick_takes_view *) {}
void wick_takes_on_open_file(wick_takes *, wick_takes_open_hook, void *) {}
wick_list *wick_takes_folder_list(wick_takes *) { return nullptr; }
void wick_takes_set_no_animation(wick_takes *, bool) {}
void wick_takes_tick(wick_takes *, double, float) {}
void wick_takes_draw(wick_painter *, wick_text *, wick_takes *, const wick_rect *, const wick_takes_style *, void *,
                     double) {}
bool wick_takes_handle_event(wick_takes *, const SDL_Event *, float, float, void *, double) { return false; }
bool wick_takes_is_editing(const wick_takes *) { return false; }
bool wick_takes_menu_open(const wick_takes *) { return false; }
void wick_fmt_size(int64_t bytes, char *out, size_t cap) {
  if (!out || !cap) return;
  if (bytes <= 0) out[0] = 0;
  else if (bytes < 1024) std::snprintf(out, cap, "%lld B", (long long)bytes);
  else if (bytes < 1048576) std::snprintf(out, cap, "%lld KB", (long long)(bytes / 1024));
  else if (bytes < (1LL << 30)) std::snprintf(out, cap, "%.1f MB", (double)bytes / 1048576.0);
  else std::snprintf(out, cap, "%.2f GB", (double)bytes / (double)(1LL << 30));
}
