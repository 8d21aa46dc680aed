// The takes browser's record: creation, destruction and the host's setters and accessors.
#include "kit/files/wick_takes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_takes_internal.h"
#include "platform/plat_paths.h"

namespace {

void locate_marks(wick_takes *t) {
  std::string family = plat_family_dir();
  plat_make_dirs(family);
  std::string path = plat_join(family, "marks.ini");
  // A path that does not fit is not stored at all, since a cut one would name a different file.
  if (path.size() < sizeof t->marks_path) snprintf(t->marks_path, sizeof t->marks_path, "%s", path.c_str());
}

// The folder list opens at the user's music folder, else the home folder, else the root.
void root_list(wick_list *list) {
  std::string music = plat_user_dir("MUSIC");
  if (!wick_list_set_root(list, music.c_str()) && !wick_list_set_root(list, plat_home_dir().c_str()))
    wick_list_set_root(list, "/");
}

void make_browse(wick_takes *t) {
  // An existing list keeps its folder and is not wired a second time. If creation failed earlier
  // the pointer is still null, so the next call tries again.
  if (t->folder_list) return;
  t->folder_list = wick_list_create();
  if (!t->folder_list) return;
  t->favorites_shown = 1;
  wick_list_on_select(t->folder_list, wick_takes_list_selected, t);
  wick_list_on_activate(t->folder_list, wick_takes_list_activated, t);
  root_list(t->folder_list);
  wick_takes_browse_wire(t);  // the sidebar and the BROWSE view's own row callbacks
}

}  // namespace

wick_takes *wick_takes_create(void) {
  wick_takes *t = new (std::nothrow) wick_takes();
  if (!t) return nullptr;
  t->selected = -1;
  t->menu_path[0] = 0;
  wick_menu_init(&t->menu);
  // The marks path must be known before the marks are loaded, and before wick_takes_bars_init,
  // which derives the path of the beat shifts from it.
  locate_marks(t);
  wick_takes_load_marks(t);
  t->span = 0.54f;
  t->player.follow = 1;
  wick_scene_stars_init(t->stars);
  t->gain = 1;
  wick_takes_bars_init(t);
  t->swipe_stiffness = 28;
  t->swipe_damping = 0.9f;
  t->refilter = 1;
  wick_bar_springs_init(&t->springs, wick_takes_overview_n, 3, 0.8f);
  try {
    // Started last, so the worker meets a record whose fields are already set. std::thread reports
    // failure by throwing, hence the catch.
    t->worker = std::thread(wick_takes_worker, t);
  } catch (...) {
    // Without a worker nothing is ever read; the panel would show cards that never fill.
    wick_menu_free(&t->menu);
    free(t->marks);
    delete t;
    return nullptr;
  }
  return t;
}

void wick_takes_destroy(wick_takes *t) {
  if (!t) return;
  wick_takes_player_free(t);
  wick_takes_bars_free(t);
  wick_takes_panel_free(t);
  wick_menu_free(&t->menu);
  wick_list_destroy(t->folder_list);
  t->folder_list = nullptr;
  // Unsaved marks are written while their array still exists; it is freed just below.
  if (t->marks_dirty) {
    t->marks_dirty = 0;
    wick_takes_save_marks(t);
  }
  free(t->marks);
  // The worker polls cancel between blocks of its reads, so this join is short; it is never cut
  // short, since the worker still uses the record until it returns.
  wick_takes_signal_stop(t);
  if (t->worker.joinable()) t->worker.join();
  // Results nobody collected still own their clips. They and the job and take arrays can go only
  // after the join, when the worker no longer touches them.
  for (int i = 0; i < t->result_count; i++) wick_voice_clip_destroy(t->results[i].clip);
  free(t->results);
  free(t->jobs);
  free(t->takes);
  free(t->order);
  delete t;
}

void wick_takes_set_voice(wick_takes *t, wick_voice *voice) {
  if (t) t->voice = voice;
}

void wick_takes_set_gain(wick_takes *t, float gain) {
  if (!t) return;
  // NaN is the one value unequal to itself and becomes 1; the rest is clamped, so 1.7 gives 1 and
  // -0.2 gives 0.
  t->gain = std::min(1.0f, std::max(0.0f, gain == gain ? gain : 1.0f));
  if (t->voice) wick_voice_set_gain(t->voice, t->gain);
}

float wick_takes_gain(const wick_takes *t) { return t ? t->gain : 1.0f; }

void wick_takes_on_open_file(wick_takes *t, wick_takes_open_hook hook, void *user) {
  if (!t) return;
  t->on_open_file = hook;
  t->on_open_file_user = user;
}

// Switching off keeps the folder list, so switching on again finds it as it was. A panel showing
// BROWSE falls back to ALL, and its cards are filtered anew; switching on leaves the tab alone.
void wick_takes_enable_browse(wick_takes *t, bool on) {
  if (!t) return;
  t->browse_enabled = on;
  if (!on) {
    t->browse_only = 0;
    if (t->view.tab == WICK_TAKES_BROWSE) {
      t->view.tab = WICK_TAKES_ALL;
      t->refilter = 1;
    }
    return;
  }
  make_browse(t);
}

// Switching on also enables BROWSE and moves to its tab. Switching off only clears the flag: the
// tab and the enabled state stay.
void wick_takes_set_browse_only(wick_takes *t, bool on) {
  if (!t) return;
  if (on) {
    t->browse_enabled = 1;
    make_browse(t);
    t->view.tab = WICK_TAKES_BROWSE;
    t->scroll_target = 0;
    t->refilter = 1;
  }
  t->browse_only = on;
}

void wick_takes_show_favorites(wick_takes *t, bool on) {
  if (t) t->favorites_shown = on;
}
bool wick_takes_favorites_shown(const wick_takes *t) { return t && t->favorites_shown; }
wick_list *wick_takes_folder_list(wick_takes *t) { return t ? t->folder_list : nullptr; }
wick_fav_bar *wick_takes_fav_bar(wick_takes *t) { return t ? t->fav_bar : nullptr; }
void wick_takes_set_player_only(wick_takes *t, bool on) {
  if (t) t->player_only = on;
}
void wick_takes_set_no_animation(wick_takes *t, bool on) {
  if (t) t->no_animation = on;
}

// Both pointers must be valid. The result is out itself, so the call can stand inside an
// expression.
wick_takes_view *wick_takes_save_view(wick_takes_view *out, const wick_takes *t) {
  *out = t->view;
  return out;
}

void wick_takes_restore_view(wick_takes *t, const wick_takes_view *v) {
  t->view = *v;
  // The view comes from the host, so both texts get a closing NUL in case their arrays arrive
  // full.
  t->view.filter[sizeof t->view.filter - 1] = 0;
  t->view.selected_path[sizeof t->view.selected_path - 1] = 0;
  // A saved tab does not override browse-only mode.
  if (t->browse_only) t->view.tab = WICK_TAKES_BROWSE;
  // The target must match the restored position, or it would still hold the one from before the
  // restore.
  t->scroll_target = t->view.scroll;
  t->refilter = 1;
}

bool wick_takes_menu_open(const wick_takes *t) { return t && wick_menu_is_open(&t->menu); }
