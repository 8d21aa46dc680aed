// The BROWSE view: the favourites column beside the folder tree, the toast and the delete question,
// the right-click menus of rows and favourites and their commands, and what activating a file does.
#include "kit/files/wick_fav.h"
#include "kit/files/wick_places.h"
#include "kit/files/wick_takes_drag.h"
#include "kit/files/wick_takes_files.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/ui/wick_clipboard.h"
#include "kit/ui/wick_menu.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_shell.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Runs the browser view: drawing places the favourites column and the folder list and stores their
// rects, and events are tested against those rects. A right press builds a menu whose choice comes
// back later as an id, so the path it concerns waits in the panel state; it has to be set before
// the menu opens, and an empty one means there is nothing to act on. Selecting an audio file
// queues a preview, while activating a file opens it. Drawing and events both wire the callbacks
// first, so either may come first.
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// A path that does not fit empties the target instead of being cut, since a shortened path could
// name something else. The menu openers then show nothing.
void set_target(wick_takes *t, const std::string &path, bool folder) {
  wick_takes_panel_state &P = t->panel;
  if (path.size() >= sizeof P.browse_menu_target) {
    P.browse_menu_target[0] = 0;
    return;
  }
  std::memcpy(P.browse_menu_target, path.c_str(), path.size() + 1);
  P.browse_target_is_folder = folder;
}

wick_menu_item item(const char *label, int id, bool danger = false, bool disabled = false) {
  wick_menu_item m{};
  std::snprintf(m.label, sizeof m.label, "%s", label);
  m.id = id;
  m.danger = danger;
  m.disabled = disabled;
  return m;
}

// The position is kept because the delete question opens there later.
void open_menu(wick_takes *t, const wick_menu_item *items, int n, float x, float y, double now) {
  t->panel.menu_x = x;
  t->panel.menu_y = y;
  wick_takes_set_menu_take(t, -1);
  wick_menu_open(&t->menu, x, y, items, n, now);
}

// A row's menu, or (no row) the root's as a folder without a row: no rename or delete there.
void open_list_menu(wick_takes *t, const wick_list_row *row, float x, float y, double now) {
  wick_list *l = t->folder_list;
  std::string target = row ? row->path : std::string(wick_list_root(l));
  bool folder = !row || row->is_folder;
  set_target(t, target, folder);
  if (!t->panel.browse_menu_target[0]) return;
  char exe[4096];
  bool sibling = wick_takes_find_serelune(exe, sizeof exe);
  // A folder's row fills 7 of the 8 places, so more than one new entry needs a larger array.
  wick_menu_item items[8];
  int n = 0;
  items[n++] = item("OPEN", WICK_BROWSE_OPEN);
  if (folder) {
    bool fav = wick_places_find_favorite(target.c_str()) >= 0;
    items[n++] = item(fav ? "UNFAVORITE" : "FAVORITE", WICK_BROWSE_FAVORITE);
    items[n++] = item("MAKE ROOT", WICK_BROWSE_MAKE_ROOT, false, plat_path_equal(target, wick_list_root(l)));
  }
  items[n++] = item("SHOW IN SERELUNE", WICK_BROWSE_SIBLING, false, !sibling);
  items[n++] = item("SHOW IN FOLDER", WICK_BROWSE_SHOW);
  items[n++] = item("COPY PATH", WICK_BROWSE_COPY_PATH);
  if (row) items[n++] = item("DELETE...", WICK_BROWSE_DELETE, true);
  open_menu(t, items, n, x, y, now);
}

void open_fav_menu(wick_takes *t, const char *fav, float x, float y, double now) {
  set_target(t, fav, true);
  if (!t->panel.browse_menu_target[0]) return;
  // Marked once the target is known to fit; wick_takes_browse_command takes the mark away.
  wick_fav_set_marked(t->fav_bar, fav);
  char exe[4096];
  bool sibling = wick_takes_find_serelune(exe, sizeof exe);
  const wick_menu_item items[] = {
      item("OPEN", WICK_BROWSE_FAV_OPEN),
      item("SHOW IN SERELUNE", WICK_BROWSE_FAV_SIBLING, false, !sibling),
      item("COPY PATH", WICK_BROWSE_COPY_PATH),
      item("UNFAVORITE", WICK_BROWSE_UNFAVORITE, true),
  };
  open_menu(t, items, 4, x, y, now);
}

// True on each path: a right press inside the panel does not reach the list's or the favourites
// bar's own handler.
bool right_press(wick_takes *t, float x, float y, double now) {
  wick_takes_panel_state &P = t->panel;
  if (P.fav_rect.w > 0 && inside(P.fav_rect, x, y)) {
    int i = wick_fav_hit_row(t->fav_bar, x, y);
    const char *fav = i >= 0 ? wick_places_favorite(i) : nullptr;
    if (fav) open_fav_menu(t, fav, x, y, now);
    return true;
  }
  if (inside(P.folder_list_rect, x, y)) {
    wick_list *l = t->folder_list;
    int hit = wick_list_hit_row(l, x, y);
    // -2 shows no menu, whereas a miss that yields a null row opens the root's.
    if (hit == -2) return true;
    const wick_list_row *row = wick_list_row_at(l, hit);
    if (row) {
      std::string path = row->path;  // selecting may call back into the store
      wick_list_set_marked(l, path.c_str());
      wick_list_select(l, hit);
      // The callbacks may have replaced the rows, so the old pointer is not used again.
      row = wick_list_row_at(l, hit);
    }
    open_list_menu(t, row, x, y, now);
  }
  return true;
}

// The favourites bar follows when the list took the new root; a refused root leaves the bar as it
// was.
void make_root(wick_takes *t, const char *path) {
  if (wick_list_set_root(t->folder_list, path)) wick_fav_set_folder(t->fav_bar, path);
}

void ask_delete(wick_takes *t, const char *target) {
  wick_takes_panel_state &P = t->panel;
  if (wick_path_missing(target)) return;  // gone since the menu opened
  bool folder = plat_dir_exists(target);
  std::string name = plat_path_name(target);
  if (name.empty()) name = target;
  if (name.size() > 63) {
    // Steps back while the byte at the cut continues a character. With a three-byte character at
    // 62 to 64, byte 63 is such a one, so n drops to 62 and the whole character goes.
    size_t n = 63;  // never inside a UTF-8 sequence
    while (n > 0 && ((unsigned char)name[n] & 0xC0) == 0x80) --n;
    name.resize(n);
  }
  char question[160];
  std::snprintf(question, sizeof question, folder ? "DELETE %s AND EVERYTHING IN IT?" : "DELETE %s?",
                name.c_str());
  // The longest question is 7 + 63 + 22 = 92 bytes, so this limit of 95 does not cut a name kept
  // to 63.
  question[95] = 0;
  // A separate copy: another right press may change browse_menu_target while the question is open.
  std::snprintf(P.delete_target, sizeof P.delete_target, "%s", target);
  wick_ask_open(&P.ask, P.menu_x, P.menu_y, question, 0, wick_takes_delete_confirmed, t);
}

}  // namespace

// Can be called repeatedly, as it changes just what is missing. The list's callbacks are replaced
// when they differ, while a pick callback already on the favourites bar stays.
void wick_takes_browse_wire(wick_takes *t) {
  if (!t || !t->folder_list) return;
  if (!t->fav_bar) t->fav_bar = wick_fav_create();
  if (t->fav_bar && !t->fav_bar->on_pick) wick_fav_on_pick(t->fav_bar, wick_takes_on_fav_pick, t);
  wick_list *l = t->folder_list;
  if (l->on_activate != wick_takes_on_list_activate) wick_list_on_activate(l, wick_takes_on_list_activate, t);
  if (l->on_select != wick_takes_on_list_select) wick_list_on_select(l, wick_takes_on_list_select, t);
}

// A picked audio file is previewed after a short pause (the tick does it), so walking the list does
// not load every row; picking anything else, or the current take's row, drops a waiting preview.
void wick_takes_on_list_select(const wick_list_row *row, void *takes) {
  wick_takes *t = (wick_takes *)takes;
  if (!t || !row) return;
  const std::string &path = row->path;
  if (row->is_folder || !wick_takes_is_audio_path(path.c_str()) || path == t->current_path ||
      path.size() >= sizeof t->pending_preview) {
    t->pending_preview[0] = 0;
    return;
  }
  std::memcpy(t->pending_preview, path.c_str(), path.size() + 1);
  // Reset with each queued pick, so the pause is not counted from an earlier one.
  t->pending_since = -1;
}

void wick_takes_on_fav_pick(const char *path, void *takes) {
  wick_takes *t = (wick_takes *)takes;
  if (t && path) make_root(t, path);
}

// An activated file opens: audio plays here when there is a voice to play it, and otherwise goes to
// the host's opener like any other file; without an opener the desktop opens it, never running it.
void wick_takes_on_list_activate(const wick_list_row *row, void *takes) {
  wick_takes *t = (wick_takes *)takes;
  if (!t || !row || row->is_folder) return;
  // Copied because opening may rebuild the rows, and row would then be stale.
  std::string path = row->path;
  // A waiting preview is dropped, or it would still follow after its pause.
  t->pending_preview[0] = 0;
  if (t->voice && wick_takes_is_audio_path(path.c_str())) {
    wick_takes_preview(t, path.c_str());
    return;
  }
  // An opener that returns false passes the file on to the desktop. The may-run test has to stand
  // before the desktop call.
  if (t->on_open_file && t->on_open_file(path.c_str(), t->on_open_file_user)) return;
  if (plat_shell_may_run(path.c_str()))
    wick_takes_toast(t, "THIS FILE WOULD RUN: NOT OPENED", t->panel.last_now);
  else if (!plat_shell_open_file(path.c_str()))
    wick_takes_toast(t, "NOTHING OPENS THIS FILE", t->panel.last_now);
}

void wick_takes_draw_browse(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect *r,
                            const wick_takes_style *style, double now) {
  if (!p || !t || !r || !t->folder_list) return;
  wick_takes_browse_wire(t);
  wick_takes_panel_state &P = t->panel;
  wick_takes_style st;
  if (style)
    st = *style;
  else
    wick_takes_style_default(&st);
  // The columns get at least 40 in height: r->h = 50 gives 40, not 20.
  float top = r->y + 30, H = std::max(40.0f, r->h - 30);

  wick_list_style ls;
  wick_list_style_default(&ls);
  ls.c[0] = st.background;
  ls.c[1] = st.panel;
  ls.c[2] = st.text;
  ls.c[4] = st.dim;
  ls.c[7] = st.accent;
  float column = 0;
  if (t->favorites_shown && t->fav_bar) {
    wick_fav_style fs;
    wick_fav_style_default(&fs);
    fs.c[0] = st.panel;
    fs.c[1] = st.text;
    fs.c[2] = st.dim;
    // Two fifths of the width up to 176: 300 gives 120, 600 gives 176.
    column = std::min(176.0f, 0.4f * r->w);
    P.fav_rect = wick_rect{r->x, top, column, H};
    // Asked of the list at each draw, so a root changed elsewhere shows in the column too.
    wick_fav_set_folder(t->fav_bar, wick_list_root(t->folder_list));
    wick_fav_set_instant(t->fav_bar, t->no_animation);
    wick_fav_draw(p, text, t->fav_bar, &P.fav_rect, &fs, now);
  } else {
    // The zero width is what right_press tests to pass over the hidden column.
    P.fav_rect = wick_rect{};
  }
  P.folder_list_rect = wick_rect{r->x + column, top, r->w - column, H};
  wick_list_set_instant(t->folder_list, t->no_animation);
  wick_list_draw(p, text, t->folder_list, &P.folder_list_rect, &ls, now, t->dt);

  const wick_rect &L = P.folder_list_rect;
  // Drawn over the list's lowest 18 units; the question and the drag ghost come later and lie on
  // top.
  if (P.toast[0] && now - P.toast_time < 3) {
    wick_draw_rect(p, L.x, L.y + L.h - 18, L.w, 18, &st.panel);
    wick_draw_pixel_text(p, P.toast, L.x + 8, L.y + L.h - 12, 1, &wick_theme_palette()[9], 0);
  }
  wick_ask_draw(&P.ask, p, &t->anim, r, t->mouse_x, t->mouse_y, inside(*r, t->mouse_x, t->mouse_y),
                t->mouse_down, t->dt, t->no_animation);
  wick_takes_draw_drag_ghost(p, t, &st, now);
}

// Order matters: right presses first, then arming a drag, the favourites bar, the view's keys and
// last the list. True means the event was used.
bool wick_takes_browse_event(wick_takes *t, const SDL_Event *e, float x, float y, double now) {
  if (!t || !e || !t->folder_list) return false;
  wick_takes_browse_wire(t);
  wick_takes_panel_state &P = t->panel;
  bool in = inside(P.panel_rect, x, y);
  if (e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_RIGHT && in) return right_press(t, x, y, now);
  if (e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT && inside(P.folder_list_rect, x, y)) {
    const wick_list_row *row = wick_list_row_at(t->folder_list, wick_list_hit_row(t->folder_list, x, y));
    if (row && !row->is_folder) wick_takes_drag_arm(t, row->path.c_str(), row->name.c_str(), x, y);  // and on
  }
  if (t->favorites_shown && t->fav_bar && wick_fav_handle_event(t->fav_bar, e, x, y)) return true;
  if (e->type == SDL_KEYDOWN) {
    switch (e->key.keysym.sym) {
      case SDLK_SPACE:
        if (wick_take *cur = wick_takes_current(t)) wick_takes_play_item(t, cur);
        return true;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        // Enter goes to the list while the pointer is inside the panel, otherwise it is left to
        // others.
        if (!in) return false;
        break;
      case SDLK_b:
        if (e->key.keysym.mod & KMOD_CTRL) break;
        t->favorites_shown = !t->favorites_shown;
        return true;
      case SDLK_f: {
        if (e->key.keysym.mod & KMOD_CTRL) break;
        wick_list *l = t->folder_list;
        const wick_list_row *row = wick_list_row_at(l, wick_list_selected(l));
        // With a file or nothing selected, the root is toggled instead.
        std::string target = row && row->is_folder ? row->path : std::string(wick_list_root(l));
        if (!target.empty()) wick_fav_toggle(t->fav_bar, target.c_str());
        return true;
      }
      default: break;
    }
  }
  if (wick_list_handle_event(t->folder_list, e, x, y)) return true;
  if (!in) return false;
  // Other events over the panel stop here even if unused; keys and text go on.
  return e->type != SDL_KEYDOWN && e->type != SDL_KEYUP && e->type != SDL_TEXTINPUT;
}

void wick_takes_browse_command(wick_takes *t, int id) {
  if (!t || !t->folder_list) return;
  // Marks are cleared before the checks, so an id that is out of range removes them too.
  wick_list_set_marked(t->folder_list, nullptr);
  wick_fav_set_marked(t->fav_bar, nullptr);
  wick_takes_panel_state &P = t->panel;
  if (!P.browse_menu_target[0] || id < WICK_BROWSE_OPEN || id > WICK_BROWSE_DELETE) return;
  // Copied, since the command may call back into code that sets a new target.
  std::string target = P.browse_menu_target;
  wick_list *l = t->folder_list;
  switch (id) {
    case WICK_BROWSE_OPEN:
      // Looked up by path, as rows may have moved since the menu opened; a path without a row does
      // nothing.
      for (int i = 0; i < wick_list_count(l); ++i)
        if (plat_path_equal(wick_list_row_at(l, i)->path, target)) {
          wick_list_activate(l, i);
          break;
        }
      break;
    case WICK_BROWSE_FAVORITE:
    case WICK_BROWSE_UNFAVORITE: wick_fav_toggle(t->fav_bar, target.c_str()); break;
    case WICK_BROWSE_MAKE_ROOT:
    case WICK_BROWSE_FAV_OPEN: make_root(t, target.c_str()); break;
    case WICK_BROWSE_SIBLING:
    case WICK_BROWSE_FAV_SIBLING: {
      char root[wick_takes_browse_path_max];
      bool folder = id == WICK_BROWSE_FAV_SIBLING || P.browse_target_is_folder;
      wick_takes_serelune_root(target.c_str(), folder, root, sizeof root);
      // A favourite or folder is given by its root alone; a file is named as well.
      wick_takes_show_in_serelune(root, folder ? nullptr : target.c_str());
      break;
    }
    case WICK_BROWSE_SHOW:
      if (!plat_shell_show_in_folder(target.c_str())) wick_takes_toast(t, "NO FILE MANAGER ANSWERED", P.last_now);
      break;
    case WICK_BROWSE_COPY_PATH: wick_clipboard_set(target.c_str()); break;
    case WICK_BROWSE_DELETE: ask_delete(t, target.c_str()); break;
    default: break;
  }
}
