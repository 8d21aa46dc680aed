// The takes browser (audio files of a folder tree) and its folder list, as a host embeds them.
#pragma once
#include "kit/files/wick_list.h"

#include <cstddef>
#include <cstdint>

union SDL_Event;
struct wick_painter;
struct wick_text;
struct wick_rect;
struct wick_takes;
struct wick_takes_style;

struct wick_takes_view {
  int tab;            // 3 = the BROWSE view of folders
  char filter[32];
  float scroll;
  char selected[600];
};

typedef bool (*wick_takes_open_hook)(const char *path, void *user);

wick_takes *wick_takes_create(void);  // none when the file browser is not available
void wick_takes_destroy(wick_takes *t);
void wick_takes_enable_browse(wick_takes *t, bool on);
void wick_takes_set_browse_only(wick_takes *t, bool on);
wick_takes_view *wick_takes_save_view(wick_takes_view *out, const wick_takes *t);
void wick_takes_restore_view(wick_takes *t, const wick_takes_view *v);
void wick_takes_on_open_file(wick_takes *t, wick_takes_open_hook hook, void *user);
wick_list *wick_takes_folder_list(wick_takes *t);
void wick_takes_set_no_animation(wick_takes *t, bool on);
void wick_takes_tick(wick_takes *t, double now, float dt);
void wick_takes_draw(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect *r,
                     const wick_takes_style *style, void *cloud, double now);
bool wick_takes_handle_event(wick_takes *t, const SDL_Event *e, float x, float y, void *cloud, double now);
bool wick_takes_is_editing(const wick_takes *t);
bool wick_takes_menu_open(const wick_takes *t);
void wick_fmt_size(int64_t bytes, char *out, size_t cap);  // "1 KB", "1.00 GB"; "" for <= 0
