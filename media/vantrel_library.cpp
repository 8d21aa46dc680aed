// The media window's library (a takes browser on its BROWSE tab, kept across closings) and the
// hand-off of a take's span to the family's editor.
#include "media/vantrel_internal.h"

#include "kit/files/wick_bar_grid.h"
#include "kit/files/wick_fav.h"
#include "kit/files/wick_list.h"
#include "kit/files/wick_takes.h"
#include "kit/services/wick_apps.h"
#include "kit/ui/wick_menu.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum { OPEN_IN_EDITOR = 1000 };

// A relative path is refused because it would depend on the working directory. The regular-file
// test is needed since directories can pass X_OK as well.
bool runnable(const std::string &path) {
  struct stat st;
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

}  // namespace

// Returns how many items were written, 0 or 1. Without an editor the item still appears, but
// disabled.
int vantrel_bar_menu_fill(const wick_takes_bar_info *bar, wick_menu_item *items, int cap, void *) {
  if (cap <= 0 || !bar || !bar->take) return 0;
  std::memset(&items[0], 0, sizeof items[0]);
  std::snprintf(items[0].label, sizeof items[0].label, "OPEN IN STRATIVO");
  items[0].id = OPEN_IN_EDITOR;
  // Looked up at each fill, so an editor added or removed while the program runs shows the next
  // time.
  items[0].disabled = vantrel_find_strativo().empty();
  return 1;
}

void vantrel_bar_menu_act(int id, const wick_takes_bar_info *bar, void *user) {
  if (id != OPEN_IN_EDITOR || !bar || !bar->take) return;
  vantrel_window *v = static_cast<vantrel_window *>(user);
  const char *path = bar->take->path;
  // Searched again rather than remembered from the menu, since the file may have gone in between.
  // Each outcome, failure included, ends in one message naming the take.
  std::string editor = vantrel_find_strativo();
  const char *title = "STRATIVO NOT FOUND";
  if (!editor.empty()) {
    char from[32], len[32];
    // Three decimals, so a start of 12.34567 is passed as "12.346".
    std::snprintf(from, sizeof from, "%.3f", bar->start);
    std::snprintf(len, sizeof len, "%.3f", bar->length);
    // An argument vector: the take's path reaches the editor as one argument, whatever it holds.
    bool started = plat_spawn({editor, "--open", path, "--from", from, "--len", len}) > 0;
    title = started ? "OPENED IN STRATIVO" : "STRATIVO DIDN'T START";
  }
  vantrel_say(v, title, vantrel_file_name(path));
}

std::string vantrel_find_strativo(void) {
  std::string beside = plat_join(plat_exe_dir(), "strativo");
  if (runnable(beside)) return beside;
  // Only the first "strativo=" line counts; a later one is never looked at.
  std::string listed = wick_apps_value(wick_apps_path(), "strativo=");
  return runnable(listed) ? listed : std::string();
}

// The window goes along as the user pointer, which vantrel_bar_menu_act casts back, so it must
// outlive the browser's use of these hooks.
void vantrel_fill_bar_menu_hooks(vantrel_window *v, wick_takes *t) {
  if (t) wick_takes_on_bar_menu(t, vantrel_bar_menu_fill, vantrel_bar_menu_act, v);
}

// With no library open it returns early and keeps what an earlier closing saved.
void vantrel_save_library_state(vantrel_window *v) {
  if (!v->library) return;
  wick_list *list = wick_takes_folder_list(v->library);
  v->library_state.clear();
  std::vector<char> buf(1 << 16);
  // The buffer starts at 64 KiB and grows fourfold after each refusal, so the sixth and last try
  // has 64 MiB. If all fail, the state stays empty and the next opening has no folder list to
  // restore.
  for (int tries = 0; list && tries < 6; tries++, buf.resize(buf.size() * 4)) {
    if (wick_list_save_state(list, buf.data(), buf.size())) {
      v->library_state = buf.data();
      break;
    }
  }
  v->library_favorite[0] = 0;
  if (wick_fav_bar *fav = wick_takes_fav_bar(v->library))
    if (!wick_fav_selected(fav, v->library_favorite, sizeof v->library_favorite)) v->library_favorite[0] = 0;
  v->library_favorites_shown = wick_takes_favorites_shown(v->library);
}

// Does nothing when the library exists, so vantrel_load_media can call it for each audio file. The
// saved state is put back before the view is set.
void vantrel_open_library(vantrel_window *v) {
  if (v->library) return;
  vantrel_open_audio(v);
  wick_takes *t = wick_takes_create();
  if (!t) return;
  v->library = t;
  vantrel_fill_bar_menu_hooks(v, t);
  wick_takes_set_voice(t, &v->voice);
  wick_takes_set_gain(t, v->volume);
  wick_takes_enable_browse(t, true);
  wick_takes_show_bars(t, true);
  wick_takes_set_bar_group(t, v->bar_group > 0 ? v->bar_group : 4);
  wick_list *list = wick_takes_folder_list(t);
  if (list && !v->library_state.empty()) wick_list_restore_state(list, v->library_state.c_str());
  // Home is only the fallback, so this has to follow the restore: a root that came back with the
  // saved state is kept.
  if (list && (!wick_list_root(list) || !wick_list_root(list)[0])) wick_list_set_root(list, plat_home_dir().c_str());
  if (wick_fav_bar *fav = wick_takes_fav_bar(t)) wick_fav_restore_state(fav, v->library_favorite);
  wick_takes_show_favorites(t, v->library_favorites_shown);
  wick_takes_view view;
  // The current view is read first and only its tab changed, so the other view settings go back as
  // they were.
  wick_takes_save_view(&view, t);
  view.tab = WICK_TAKES_BROWSE;
  wick_takes_restore_view(t, &view);
}

void vantrel_close_library(vantrel_window *v) {
  if (!v->library) return;
  // The state is read out of the live browser, so it must be saved before the destroy. The clips
  // are released only once the browser using the voice is gone.
  vantrel_save_library_state(v);
  wick_takes_destroy(v->library);
  v->library = nullptr;
  vantrel_release_clips(v);
}

void vantrel_set_library(vantrel_window *v, bool show) {
  if (show == v->library_shown) return;
  v->library_shown = show;
  if (!v->created) return;  // it opens with the window
  if (show) {
    // Player and library both work on v->voice, so the player is destroyed and its clips released
    // before the library is opened.
    if (v->player) {
      wick_takes_destroy(v->player);
      v->player = nullptr;
    }
    vantrel_release_clips(v);
    vantrel_video_stop(v);
    vantrel_open_library(v);
  } else {
    vantrel_close_library(v);
  }
  v->current[0] = 0;  // the requested media loads again at the next frame, where it now belongs
}

// First asks the library to open the path itself, and adds it as a file only if that fails. When
// this returns false, vantrel_load_media shows the media as VANTREL_OTHER.
bool vantrel_library_open_path(vantrel_window *v, const char *path) {
  if (!v->library || !path || !*path) return false;
  if (wick_takes_open_path(v->library, path)) return true;
  return wick_takes_add_file(v->library, path, !v->pause_on_load);
}
