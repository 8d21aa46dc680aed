// The inline rename field: editing, committing on disk and carrying every kept path along.
#include "kit/files/wick_takes_rename.h"

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_key.h"
#include "kit/draw/wick_text.h"
#include "kit/files/wick_notes.h"
#include "kit/files/wick_places.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/ui/wick_clipboard.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>


namespace {

// Edits one name in the record's rename block, renames the file or folder on disk and then
// rewrites the stored paths. Beginning loads the name without its extension and grabs the
// keyboard, events change the text at its end only, and closing gives the keyboard back.
// Committing joins the old folder, the text and the old extension; kept paths are touched only
// after the disk rename has succeeded. A refused rename sets failed and leaves the field open with
// its text.
const char *last_component(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The extension of a name (from its last dot, not a leading one), "" for none.
const char *extension_of(const char *name) {
  // "take.one.wav" gives ".wav", while ".hidden" gives the empty end of the name and so counts as
  // all stem.
  const char *dot = std::strrchr(name, '.');
  return dot && dot != name ? dot : name + std::strlen(name);
}

bool is_dir(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Grabbed keys arrive without a position, so the pointer's last one in the record is passed on.
bool key_event(const SDL_Event *e, void *user) {
  wick_takes *t = static_cast<wick_takes *>(user);
  return wick_takes_rename_event(t, e, t->mouse_x, t->mouse_y);
}

// The keyboard is the field's while it is open.
void sync_keys(wick_takes *t) {
  if (t->rename.active) wick_key_grab(t, key_event, t);
  else wick_key_release(t);
}

// Removes a whole character: for C3 A9 the loop drops A9 and the line after it drops the lead byte
// C3. Empty text stays empty.
void drop_last_char(char *text) {
  size_t n = std::strlen(text);
  while (n > 0 && ((unsigned char)text[n - 1] & 0xC0) == 0x80) n--;  // continuation bytes go with it
  if (n > 0) n--;
  text[n] = 0;
}

// The bytes of one UTF-8 character at s (1..4), 0 for an invalid sequence.
int char_length(const unsigned char *s) {
  // The lead byte's top bits give the length: C3 >> 5 is 6, so two bytes. A text that ends early
  // fails in the loop, as its closing zero is no continuation byte, and nothing past it is read.
  int n = s[0] < 0x80 ? 1 : (s[0] >> 5) == 6 ? 2 : (s[0] >> 4) == 14 ? 3 : (s[0] >> 3) == 30 ? 4 : 0;
  for (int i = 1; i < n; i++)
    if ((s[i] & 0xC0) != 0x80) return 0;
  return n;
}

// An empty path stands for none and is passed over; true means the path was rewritten.
bool reroot(char *path, size_t cap, const char *old_path, const char *new_path) {
  return path[0] && wick_takes_reroot_path(path, cap, old_path, new_path);
}

}  // namespace

// Returns 0 or an errno value. RENAME_NOREPLACE makes the kernel itself refuse a taken name, with
// no gap between test and rename.
int wick_takes_rename_file(const char *old_path, const char *new_path) {
  if (renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  // These two can mean that the flag or the call is not supported; other errors, a taken name
  // among them, are the final answer.
  if (err != EINVAL && err != ENOSYS) return err;
  // A file system without the no-replace rename: refuse a taken name, then rename.
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as a taken name.
  if (lstat(new_path, &st) == 0) return EEXIST;
  return std::rename(old_path, new_path) == 0 ? 0 : errno;
}

bool wick_takes_rename_begin(wick_takes *t, const char *path, int mode) {
  if (!t || !path || !path[0] || std::strlen(path) >= sizeof t->rename.target) return false;
  wick_takes_rename_state &r = t->rename;
  int take = wick_takes_find(t, path);
  // A path that is not in the list of takes can be renamed from a row only, which is how folders
  // get here.
  if (take < 0 && mode != WICK_RENAME_ROW) return false;
  if (take >= 0 && t->takes[take].kind != 1) return false;
  const char *name = last_component(path);
  bool folder = take < 0 && is_dir(path);
  // A folder's dots belong to its name, so "mix.old" is edited whole; a file "mix.wav" shows "mix"
  // and keeps its extension.
  size_t len = folder ? std::strlen(name) : (size_t)(extension_of(name) - name);
  // The whole present name or nothing: a cut name committed as it is would rename the file.
  if (len == 0 || len >= sizeof r.text) return false;
  std::memcpy(r.text, name, len);
  r.text[len] = 0;
  std::snprintf(r.target, sizeof r.target, "%s", path);
  r.is_folder = folder;
  r.mode = mode;
  r.select_all = true;
  r.failed = false;
  r.active = true;
  // The rect of an earlier field would be wrong for a card; with width 0 the field is not drawn
  // until one is set.
  if (mode == WICK_RENAME_CARD) r.rect = wick_rect{};
  sync_keys(t);
  return true;
}

void wick_takes_rename_close(wick_takes *t) {
  t->rename.active = false;
  t->rename.failed = false;
  sync_keys(t);
}

void wick_takes_rename_insert(wick_takes *t, const char *text) {
  wick_takes_rename_state &r = t->rename;
  if (!r.active || !text) return;
  // With everything selected the new text replaces the old, as does the first character typed
  // after opening.
  if (r.select_all) {
    r.text[0] = 0;
    r.select_all = false;
  }
  size_t len = std::strlen(r.text);
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  while (*s) {
    int n = char_length(s);
    if (n == 0) {  // not UTF-8: skipped
      s++;
      continue;
    }
    // Control characters, path separators and characters some file systems refuse are dropped one
    // by one while the rest of the text goes in. s[0] is never 0 here, which strchr would find at
    // the end of its list.
    bool refused = n == 1 && (s[0] < 0x20 || std::strchr("\\/:*?\"<>|", s[0]));
    if (!refused) {
      // A character goes in whole or not at all, so the limit cannot cut a multi-byte one; the
      // rest of the text is dropped.
      if (len + (size_t)n > (size_t)wick_takes_rename_max) break;
      std::memcpy(r.text + len, s, (size_t)n);
      len += (size_t)n;
      r.text[len] = 0;
    }
    s += n;
  }
  r.failed = false;
}

void wick_takes_rename_commit(wick_takes *t) {
  wick_takes_rename_state &r = t->rename;
  if (!r.active) return;
  // Trailing spaces and dots are cut before the comparison: "take 2. " becomes "take 2", and the
  // file "take 2.wav".
  size_t n = std::strlen(r.text);
  while (n > 0 && (r.text[n - 1] == ' ' || r.text[n - 1] == '.')) n--;
  r.text[n] = 0;
  const char *old_name = last_component(r.target);
  const char *ext = r.is_folder ? old_name + std::strlen(old_name) : extension_of(old_name);
  std::string stem(old_name, (size_t)(ext - old_name));
  // An empty or unchanged name closes the field without touching the disk; renaming a file to
  // itself would be refused as a taken name.
  if (n == 0 || stem == r.text) {
    wick_takes_rename_close(t);
    return;
  }
  std::string folder(r.target, (size_t)(old_name - r.target));
  std::string new_path = folder + r.text + ext;
  // The new path must fit the buffer size of the kept one; a longer name is refused like a failed
  // rename, before the disk is touched.
  if (new_path.size() >= sizeof r.target || wick_takes_rename_file(r.target, new_path.c_str()) != 0) {
    r.failed = true;
    return;
  }
  std::string old_path = r.target;
  wick_takes_rename_propagate(t, old_path.c_str(), new_path.c_str());
  if (t->folder_list) wick_list_refresh(t->folder_list);
  t->refilter = 1;
  wick_takes_rename_close(t);
}

// Tells everything that keeps a path about a rename already done on disk. Paths are rewritten by
// prefix, so a renamed folder carries what is stored under it.
void wick_takes_rename_propagate(wick_takes *t, const char *old_path, const char *new_path) {
  if (!t || !old_path || !*old_path || !new_path || !*new_path) return;
  wick_notes_move(old_path, new_path);
  for (int i = 0; i < t->take_count; i++) {
    wick_take &k = t->takes[i];
    if (k.kind != 1) continue;
    // Compared before reroot changes the path. Only the renamed take itself gets a new display
    // name; takes inside a renamed folder keep theirs.
    bool itself = std::strcmp(k.path, old_path) == 0;
    if (!reroot(k.path, sizeof k.path, old_path, new_path)) continue;
    if (itself) {
      const char *name = last_component(k.path);
      size_t len = (size_t)(extension_of(name) - name);
      // A long name is cut to the buffer, then moved back while the first byte left out is a
      // continuation byte, so no character is split.
      if (len >= sizeof k.name) len = sizeof k.name - 1;
      while (len > 0 && ((unsigned char)name[len] & 0xC0) == 0x80) len--;  // whole characters
      std::memcpy(k.name, name, len);
      k.name[len] = 0;
    }
    t->refilter = 1;
  }
  reroot(t->current_path, sizeof t->current_path, old_path, new_path);
  reroot(t->preview_path, sizeof t->preview_path, old_path, new_path);
  reroot(t->view.selected_path, sizeof t->view.selected_path, old_path, new_path);
  reroot(t->pending_preview, sizeof t->pending_preview, old_path, new_path);
  reroot(t->menu_path, sizeof t->menu_path, old_path, new_path);
  bool marks = false;
  // The non-short-circuit |= calls reroot for each mark, even after one has already moved; the
  // marks file is written only if some path did.
  for (int i = 0; i < t->mark_count; i++) marks |= reroot(t->marks[i].path, sizeof t->marks[i].path, old_path, new_path);
  if (marks) wick_takes_save_marks(t);
  wick_takes_bars_rename(t, old_path, new_path);
  // The file's colour tag and any favourite at or under it follow too.
  if (int tag = wick_places_tag(old_path)) {
    wick_places_set_tag(new_path, tag);
    wick_places_set_tag(old_path, 0);
  }
  // Favourites are replaced as a whole list, so all are copied, moved or not, and handed back only
  // when one changed.
  std::vector<std::string> favs;
  bool moved = false;
  for (int i = 0; i < wick_places_favorite_count(); i++) {
    char p[4200];
    std::snprintf(p, sizeof p, "%s", wick_places_favorite(i));
    moved |= reroot(p, sizeof p, old_path, new_path);
    favs.emplace_back(p);
  }
  if (moved) {
    std::vector<const char *> list;
    // The pointers are taken once favs is complete, since growing the vector may move its strings
    // and leave earlier pointers dangling.
    for (auto &f : favs) list.push_back(f.c_str());
    wick_places_set_favorites(list.data(), (int)list.size());
  }
}

bool wick_takes_rename_event(wick_takes *t, const SDL_Event *e, float x, float y) {
  wick_takes_rename_state &r = t->rename;
  if (!r.active) return false;
  switch (e->type) {
    case SDL_KEYDOWN: {
      SDL_Keycode k = e->key.keysym.sym;
      bool ctrl = (e->key.keysym.mod & KMOD_CTRL) != 0;
      if (k == SDLK_BACKSPACE || k == SDLK_DELETE) {
        if (r.select_all) {
          r.text[0] = 0;
          r.select_all = false;
        } else {
          drop_last_char(r.text);
        }
        r.failed = false;
      } else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
        // A refused commit leaves the field open so the name can be corrected; a press outside
        // closes it either way.
        wick_takes_rename_commit(t);
      } else if (k == SDLK_ESCAPE) {
        wick_takes_rename_close(t);
      } else if (ctrl && k == SDLK_a) {
        r.select_all = true;
      } else if (ctrl && k == SDLK_v) {
        if (char *clip = wick_clipboard_get()) {
          wick_takes_rename_insert(t, clip);
          std::free(clip);
        }
      } else if (k == SDLK_HOME || k == SDLK_END || k == SDLK_LEFT || k == SDLK_RIGHT) {
        r.select_all = false;
      }
      // Every key is consumed, even one the field has no use for, so no shortcut of the panel acts
      // while a name is typed.
      return true;
    }
    case SDL_KEYUP: return true;
    case SDL_TEXTINPUT:
      wick_takes_rename_insert(t, e->text.text);
      return true;
    case SDL_MOUSEBUTTONDOWN: {
      bool inside = x >= r.rect.x && y >= r.rect.y && x < r.rect.x + r.rect.w && y < r.rect.y + r.rect.h;
      if (inside) {
        r.select_all = false;
      } else {
        // A press elsewhere accepts the name. If that fails the field is still active and is
        // closed, which drops the edit. The press is consumed too, so it does not act on what lies
        // beneath.
        wick_takes_rename_commit(t);
        if (r.active) wick_takes_rename_close(t);
      }
      return true;
    }
    default: return false;
  }
}

void wick_takes_rename_draw(wick_painter *p, wick_text *text, wick_takes *t, double now) {
  wick_takes_rename_state &r = t->rename;
  const wick_rect &b = r.rect;
  if (!r.active || b.w <= 0) return;
  const wick_color *pal = wick_theme_palette();
  wick_color fg = pal[7], dim = pal[7], danger = pal[9];
  dim.a = 0.56f;
  wick_draw_rect(p, b.x, b.y, b.w, b.h, &pal[0]);
  float max_w = b.w - 14, w = 0, h = 0;
  if (text) wick_text_measure(text, p, 1, r.text, 13, 600, &w, &h);
  else w = wick_draw_pixel_text_width(p, r.text, 1);
  // Long text is fitted into max_w when it is drawn, so the selection and the caret are held to
  // the same width.
  if (w > max_w) w = max_w;
  const wick_color &outline = r.failed ? danger : dim;
  if (r.select_all && r.text[0]) {
    wick_color hl = outline;
    hl.a = 0.35f;
    wick_draw_rect(p, b.x + 3, b.y + 3, w + 5, b.h - 6, &hl);
  }
  if (text) wick_text_draw_fit(text, p, 1, r.text, b.x + 5, b.y + (b.h - 15) / 2, max_w, 13, 600, &fg);
  else wick_draw_pixel_text(p, r.text, b.x + 5, b.y + (b.h - 15) / 2 + 3, 1, &fg, 0);
  // The caret shows for the first half of each second: at 12.3 it is drawn, at 12.7 it is not.
  // Without animation it stays on, and a full selection hides it.
  if (!r.select_all && (t->no_animation || std::fmod(now, 1.0) < 0.5))
    wick_draw_rect(p, b.x + 6 + w, b.y + 4, 1.5f, b.h - 8, &fg);
  wick_draw_rect_outline(p, b.x, b.y, b.w, b.h, 1, &outline);
  wick_hit_add(&b, 4);
}
