// The settings window: a borderless top-level window of its own (transient for the main window, no
// taskbar entry, dragged by its header) with four pages: SETTINGS (the state table's rows in the
// controls panel, the home page, BLOCK ALL TRACKING, SET AS DEFAULT BROWSER), PRIVACY and HELP
// (compiled-in documents) and NEW (the release notes, one at a time). Its own renderer, painter and
// text system; drawn every frame while shown. UI thread only.
#pragma once
#include "kit/draw/wick_draw.h"

union SDL_Event;
struct SDL_Window;

enum { SETTINGS_PAGE_SETTINGS = 0, SETTINGS_PAGE_PRIVACY = 1, SETTINGS_PAGE_HELP = 2, SETTINGS_PAGE_NEW = 3 };
enum { SETTINGS_NOTES = 6 };
inline constexpr float SETTINGS_W = 440, SETTINGS_H = 600;  // logical size; times the main window's scale

// What the window needs from the rest of the browser; a missing entry is skipped.
struct settings_window_hooks {
  const char *(*page_address)(void *user);  // the page's address, "" when none
  void (*shown)(void *user);                // the window took the keyboard: the bar's field lets go
  void (*hidden)(void *user);               // the window went away: the page gets the keyboard back
  bool (*register_browser)(void *user);     // SET AS DEFAULT BROWSER; true when it worked
  void *user;
};

// What the window shows and the click rectangles of its last frame (a button not drawn has an empty
// rectangle far off the window). Read-only for callers.
struct settings_window_view {
  bool created, shown;
  unsigned window_id;  // SDL's id of the window, 0 before it exists
  int page;
  int note;  // 0 newest .. 5 oldest
  float scale;
  wick_rect close, use_page, set_default, block_all, tabs[4], older, newer;
  char message[48];  // replaces the default-browser button's label until message_until
  double message_until;
};
const settings_window_view *settings_window_get(void);

void settings_window_set_owner(SDL_Window *owner);  // the main window; centred on it, transient for it
void settings_window_set_hooks(const settings_window_hooks *hooks);
bool settings_window_create(void);  // once; true when the painter and the text system exist
void settings_window_destroy(void); // at shut-down
void settings_toggle(void);
void settings_show_page(int page);  // 0..3 shows that page (3 the newest note); negative hides
void settings_show_note(int index); // clamped to 0..5, scrolled to the top
bool settings_on_event(const SDL_Event *e, double now);  // events of this window: all consumed
void settings_frame(double now, bool reduce_motion);
// The commands "settings", "help", "privacy" and "whatsnew": false for other names.
bool settings_window_command(const char *name, char *out, int cap);
bool settings_window_owns(unsigned window_id);

// The home page as the SETTINGS page shows it: capitals, at most 44 bytes, else 42 and "..".
void settings_home_label(const char *home, char *out, int cap);
// The counter under a note: "6 / 6" for the newest.
void settings_note_counter(int note, char *out, int cap);
