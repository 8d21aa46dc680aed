// Window instances, window session files and the shared layout file.
//
// Family folder: <roaming>/Quillmar. Files:
//   wickpane-instances/<id>.instance   friendly name, MCP port, pid (three LF lines)
//   wickpane-windows/<pid>.win         url=, instance=, window= of one live window (CR LF lines)
//   wickpane.ini                       the layout: library=, files=, url=, window=, vantrel=, volume=, scope=
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A saved window rectangle in screen pixels; `present` = read from a file.
struct session_rect {
  int x, y, w, h;
  bool maximized, valid, present;
};

// What this Part keeps for the rest of the program (UI thread only).
struct session_state {
  char instance_id[37];
  char friendly_name[129];
  char instance_file[4096];
  unsigned current_port;
  char restored_instance_id[37];
  char windows_folder[4096];
  char own_window_file[4096];
  char layout_path[4096];
  session_rect window;         // from the layout or a restored window file
  session_rect media;          // the media window's saved rectangle
  float saved_volume;          // 0 or less = none
  int saved_scope;
  bool library_open;
  int library_tab;             // 0 bookmarks, 1 history, 2 files
  char folder_state[2048];
};
extern session_state g_session;

// What layout_save needs from the running window; the program entry fills it in.
struct session_hooks {
  bool (*main_placement)(session_rect *out, void *user);     // the main window's current placement
  bool (*media_placement)(session_rect *out, void *user);    // the media window's, false without one
  bool (*media_values)(float *volume, int *scope, void *user);
  bool (*folder_state)(char *out, size_t cap, void *user);   // the file browser's folder-list state
  bool (*main_screen_rect)(int *x, int *y, int *w, int *h, void *user);  // for new windows
  const char *(*home_url)(void *user);                      // the home setting
  void *user;
};
void session_set_hooks(const session_hooks *hooks);

bool instance_id_valid(const char *text);
bool instance_name_valid(const char *text);
bool instance_init(const char *id);
bool instance_set_name(const char *name);
bool instance_write_file(const char *name, unsigned port);
bool instance_held(void);

// Orphaned window files into list (each a path), at most cap; *live = live window count.
int session_scan_windows(std::string *list, int cap, int *live);
void session_restore_file(const char *path);
void session_new_window(bool private_window);
// Builds the argument vector of a new window process (tested on its own).
std::vector<std::string> session_new_window_args(const std::string &exe, int x, int y, int w, int h,
                                                 bool private_window);

// Shut-down rule: delete this window's file when another window is still alive, decided under a
// lock so windows closing together never all delete theirs. Returns true when the file was deleted.
bool session_settle_own_file(void);

// Serialises the windows folder between processes: closing windows settle their files under it,
// and a starting window holds it from its scan until its window mutex exists, so two windows
// starting together never both restore the same session.
int session_lock_windows(void);
void session_unlock_windows(int lock);

void layout_load(void);
void layout_save(void);

// True while the window mutex of this process is held ("Wickpane.Win.<pid>").
bool session_claim_window_mutex(void);
void session_release_window_mutex(void);
