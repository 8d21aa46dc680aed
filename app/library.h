// The library panel: a 320-unit strip that slides in from the main window's left edge and pushes
// the page to the right, with the BOOKMARKS and HISTORY lists and the FILES tab, which embeds the
// audio file browser in its folder view. Open and tab live in the layout's state (g_session); the
// panel's surface, painter and text system are made the first time it shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/overlay.h"
#include "kit/draw/wick_draw.h"
#include "kit/ui/wick_ask.h"
#include "kit/ui/wick_notice.h"

struct place_record;
struct wick_takes;
union SDL_Event;

enum {
  LIBRARY_BOOKMARKS = 0,
  LIBRARY_HISTORY = 1,
  LIBRARY_FILES = 2,
};

struct library_panel {
  overlay ov;             // surface, painter and text system; none until first shown
  wick_takes *takes;      // the embedded file browser; none when it is not available
  bool made;              // creation was tried and succeeded
  bool shown;             // slide > 0.001 at the last frame
  bool pointer_over;      // the surface under the pointer is the panel's
  float slide;            // 0 hidden left of the window .. 1 fully in
  float pointer_x, pointer_y;  // relative to the panel, logical units
  float scroll[2];        // BOOKMARKS, HISTORY
  wick_rect tab_rects[3];
  wick_rect close_rect;   // {292, 5, 20, 20}
  float height;           // logical height of the last frame
  int pointer_kind;       // hit kind under the pointer, from the panel's own regions
  uint64_t hover_id;      // hit id under the pointer, likewise; 0 none
  wick_ask ask;           // "LET GO OF THIS PAGE?" before a bookmark goes
  char ask_url[600];
  wick_notice notice;     // why a file could not be opened
  double active_until;    // the panel draws every frame until then (it was just used)
};
extern library_panel g_library;

// Every event the earlier modules did not take; true when consumed.
bool library_on_event(const SDL_Event *e);
// Once per frame after the bar: slide, create lazily, place, and (while shown) tick and draw.
void library_frame(void);
void library_draw(void);  // while shown, from library_frame
void library_draw_list(const wick_rect *r);
bool library_scrollbar_event(const SDL_Event *e, float x, float y);
bool library_list_thumb_shown(void);  // the list's scroll bar at the last frame
// The record of a visible row (BOOKMARKS newest first), or none outside the list.
const place_record *library_item(int row);
// The file browser's open-file hook: media to the media window, anything else into the page.
bool library_file_picked(const char *path, void *user);

// Ctrl+H: history shown or hidden; Ctrl+Shift+B and the bar's button: the panel on its tab.
void library_toggle_history(void);
void library_toggle(void);
// After `open` changed elsewhere (the library command): closing gives the page the keyboard.
void library_changed(bool open);
float library_slide(void);
bool library_has_focus(void);
// The file browser's folder-list state for the layout; false without a browser.
bool library_folder_state(char *out, size_t cap);
void library_reset(void);    // after a render-target or device reset
void library_destroy(void);  // shut-down: the file browser and the surface

// Pure pieces, for tests.
float library_slide_step(float slide, bool open, float dt, bool reduce_motion);
// The row under a point of a list tab, or -1 (y in panel units, rows of 40 from y 31).
int library_row_at(float y, float scroll, int count);
bool library_in_remove_zone(int tab, float x);
float library_max_scroll(int count, float view_h);
// "file://" + the absolute path, percent-encoded; false (out emptied) when the path is not
// absolute or the address would reach cap bytes: such a file is refused, never opened cut.
bool library_file_address(const char *path, char *out, size_t cap);
// The media endings the media window takes from FILES (ASCII case ignored, longer than the ending).
bool library_is_media_path(const char *path);
// The address as a row shows it: after "://", without a leading "www.".
const char *library_shown_address(const char *url);
// A history row's second line ("MM-DD HH:MM  address" in local time, or the address alone).
void library_visit_line(const char *time, const char *address, char *out, size_t cap);
