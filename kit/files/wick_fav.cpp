/*
 * Keeps the view state of the favourites column, draws it and turns mouse events into picks and
 * reorderings, while the list itself stays in the wick_places store. Drawing records the rectangle
 * that later events are tested against, so presses are ignored before the first draw. A left press
 * remembers a row by index and by path, movement can turn it into a drag, and the release either
 * moves the favourite or picks it. The store can change between these steps, so the index is
 * checked again and the release goes by path.
 */
#include "kit/files/wick_fav.h"

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "kit/files/wick_places.h"
#include "kit/ui/wick_button.h"
#include "platform/plat_paths.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }
wick_color with_alpha(const wick_color &c, float a) { return {c.r, c.g, c.b, a}; }

// The last component, or the whole path when nothing follows its last separator ("/").
const char *label_of(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash && slash[1] ? slash + 1 : path;
}

// The favourite holds the folder: the same folder, or an ancestor of it ("/" holds everything).
bool holds(const std::string &fav, const std::string &folder) {
  return plat_path_equal(fav, folder) || plat_path_is_under(fav, folder);
}

// Gives the mouse capture back only if a press holds it, so it may be called with none, as the
// focus-loss case does.
void end_press(wick_fav_bar *f) {
  if (f->pressed >= 0) SDL_CaptureMouse(SDL_FALSE);
  f->pressed = -1;
  f->pressed_path.clear();
  f->dragging = false;
}

// The selection is set before the callback runs, so a host that asks for it from inside gets the
// new one.
void pick(wick_fav_bar *f, const char *path) {
  std::string chosen = path;  // the store's string may move when the callback changes favourites
  f->selected_favorite = chosen;
  f->flash = true;
  f->flash_start = -1;
  if (f->on_pick) f->on_pick(chosen.c_str(), f->pick_user);
}

}  // namespace

wick_fav_bar *wick_fav_create(void) {
  wick_fav_bar *f = new (std::nothrow) wick_fav_bar;
  if (f) wick_fav_style_default(&f->style);
  return f;
}

void wick_fav_destroy(wick_fav_bar *f) {
  if (f && f->pressed >= 0) SDL_CaptureMouse(SDL_FALSE);
  delete f;
}

void wick_fav_style_default(wick_fav_style *style) {
  if (!style) return;
  const wick_color *pal = wick_theme_palette();
  style->c[0] = pal[0];
  style->c[1] = pal[7];
  style->c[2] = with_alpha(pal[7], 0.56f);
  style->c[3] = {0.9f, 0.7f, 0.3f, 1.0f};
  style->c[4] = {0.9f, 0.7f, 0.3f, 1.0f};
}

void wick_fav_set_folder(wick_fav_bar *f, const char *path) {
  if (f) f->current_folder = path ? path : "";
}
void wick_fav_set_marked(wick_fav_bar *f, const char *path) {
  if (f) f->marked_path = path ? path : "";
}
void wick_fav_set_instant(wick_fav_bar *f, bool on) {
  if (f) f->instant = on;
}
void wick_fav_on_pick(wick_fav_bar *f, wick_fav_pick_fn fn, void *user) {
  if (!f) return;
  f->on_pick = fn;
  f->pick_user = user;
}

int wick_fav_find(const wick_fav_bar *, const char *path) { return wick_places_find_favorite(path); }
const char *wick_fav_at(const wick_fav_bar *, int index) { return wick_places_favorite(index); }
bool wick_fav_toggle(wick_fav_bar *, const char *path) { return wick_places_toggle_favorite(path); }

// The last pick wins while it is still a favourite, even if the shown folder lies elsewhere.
// Otherwise the longest favourite holding the folder is taken: for "/music/loops", "/music" beats
// "/".
int wick_fav_current(const wick_fav_bar *f) {
  if (!f) return -1;
  if (!f->selected_favorite.empty()) {
    int i = wick_places_find_favorite(f->selected_favorite.c_str());
    if (i >= 0) return i;
  }
  if (f->current_folder.empty()) return -1;
  int best = -1;
  size_t best_len = 0;
  for (int i = 0; i < wick_places_favorite_count(); ++i) {
    std::string fav = wick_places_favorite(i);
    if (!holds(fav, f->current_folder)) continue;
    if (best < 0 || fav.size() >= best_len) {  // the later of equally long ones wins
      best = i;
      best_len = fav.size();
    }
  }
  return best;
}

int wick_fav_hit_row(const wick_fav_bar *f, float x, float y) {
  // The top margin is tested before the division, because the cast truncates towards zero and
  // would put a point just above the rows into row 0. With rect.y 100 and y 140, (140 - 100 - 8) /
  // 26 is 1.23, so row 1.
  if (!f || !inside(f->rect, x, y) || y < f->rect.y + wick_fav_top) return -1;
  int i = (int)((y - f->rect.y - wick_fav_top) / wick_fav_row_height);
  return i < wick_places_favorite_count() ? i : -1;
}

void wick_fav_drag_update(wick_fav_bar *f, bool left_held) {
  if (!f || f->pressed < 0) return;
  int n = wick_places_favorite_count();
  if (f->pressed >= n) {  // another process removed favourites
    end_press(f);
    return;
  }
  if (!left_held) return;
  // Pressed at 50, the pointer at 54 still means a click and at 55 a drag, which it stays even if
  // the pointer comes back.
  if (!f->dragging && std::abs(f->pointer_y - f->press_y) > 4) f->dragging = true;
  if (f->dragging)
    f->drop_slot = std::clamp((int)((f->pointer_y - f->rect.y - wick_fav_top) / wick_fav_row_height), 0, n - 1);
}

void wick_fav_draw(wick_painter *p, wick_text *text, wick_fav_bar *f, const wick_rect *rp, const wick_fav_style *style,
                   double now) {
  if (!p || !f || !rp || rp->w <= 0 || rp->h <= 0) return;
  const wick_fav_style &st = style ? *style : f->style;
  wick_places_poll();
  int current = wick_fav_current(f);
  f->rect = *rp;
  const wick_rect &r = f->rect;

  float flash = 0;
  if (f->flash) {
    // The flash fades as a square over 0.32 s: after 0.16 s m is 0.5 and the alpha 0.28 * 0.25 =
    // 0.07.
    if (f->flash_start < 0) f->flash_start = now;
    double m = (now - f->flash_start) / 0.32;
    if (f->instant || current < 0 || m < 0 || m >= 1)
      f->flash = false;
    else
      flash = 0.28f * (float)((1 - m) * (1 - m));
  }
  // Called here as well as on motion, so a press whose row has vanished from the list is ended
  // before the rows are drawn.
  wick_fav_drag_update(f, (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0);
  int n = wick_places_favorite_count();

  wick_draw_rect(p, r.x, r.y, r.w, r.h, &st.c[0]);
  wick_hit_add(&r, WICK_HIT_DEFAULT);
  wick_draw_set_clip(p, &r);
  auto draw_label = [&](const char *path, float c, const wick_color &col) {
    const char *label = label_of(path);
    if (text)
      wick_text_draw_fit(text, p, WICK_TEXT_BODY, label, r.x + 16, c - 8.84f, r.w - 32, 13, 400, &col);
    else
      wick_draw_pixel_text(p, label, r.x + 16, c - 3.5f, 1, &col, 0);
  };
  for (int i = 0; i < n; ++i) {
    int slot = i;
    if (f->dragging) {
      if (i == f->pressed) continue;
      // The rows close the gap left by the pressed one, then open another at the drop slot. With
      // row 1 of five dragged to slot 3, rows 0, 2, 3 and 4 are drawn at 0, 1, 2 and 4.
      slot = i > f->pressed ? i - 1 : i;
      if (slot >= f->drop_slot) slot += 1;
    }
    const char *fav = wick_places_favorite(i);
    wick_rect band{r.x, r.y + wick_fav_top + wick_fav_row_height * (float)slot, r.w, wick_fav_row_height};
    float c = band.y + 13;
    bool hovered = !f->dragging && f->pointer_inside && wick_fav_hit_row(f, f->pointer_x, f->pointer_y) == i &&
                   wick_hit_is_top(f->pointer_x, f->pointer_y, &band);
    if (i == current) {
      wick_ui_edge_glow(p, &band, &st.c[3]);
      if (f->flash) {
        wick_color fc = with_alpha(st.c[3], flash);
        wick_draw_rect(p, band.x, band.y, band.w, band.h, &fc);
      }
    }
    wick_hit_add(&band, WICK_HIT_CLICK);
    if (!f->marked_path.empty() && plat_path_equal(f->marked_path, fav)) {
      wick_color m = with_alpha(st.c[4], 0.16f);
      wick_draw_rect(p, band.x, band.y, band.w, band.h, &m);
    }
    bool is_shown = plat_path_equal(fav, f->current_folder);
    draw_label(fav, c, is_shown ? st.c[3] : hovered ? st.c[1] : st.c[2]);
  }
  // Drawn after the rows so that it lies over them; 13 is half the row height, which centres it on
  // the pointer.
  if (f->dragging && f->pressed >= 0 && f->pressed < n) {
    wick_color fill = with_alpha(st.c[1], 0.08f);
    wick_draw_rect(p, r.x, f->pointer_y - 13, r.w, wick_fav_row_height, &fill);
    draw_label(wick_places_favorite(f->pressed), f->pointer_y, st.c[1]);
  }
  wick_draw_set_clip(p, nullptr);
}

bool wick_fav_handle_event(wick_fav_bar *f, const SDL_Event *e, float x, float y) {
  if (!f || !e) return false;
  switch (e->type) {
    case SDL_WINDOWEVENT:
      if (e->window.event == SDL_WINDOWEVENT_LEAVE) f->pointer_inside = false;
      // The release may go to another window, so a held press is given up here without a move or a
      // pick.
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        end_press(f);
        f->pointer_inside = false;
      }
      return false;
    case SDL_MOUSEMOTION:
      f->pointer_x = x;
      f->pointer_y = y;
      f->pointer_inside = inside(f->rect, x, y);
      wick_fav_drag_update(f, (e->motion.state & SDL_BUTTON_LMASK) != 0);
      return f->dragging;
    case SDL_MOUSEBUTTONDOWN: {
      if (e->button.button != SDL_BUTTON_LEFT || !inside(f->rect, x, y)) return false;
      int i = wick_fav_hit_row(f, x, y);
      if (i >= 0) {
        f->pressed = i;
        f->pressed_path = wick_places_favorite(i);
        f->press_y = y;
        f->pointer_y = y;
        f->dragging = false;
        f->drop_slot = i;
        SDL_CaptureMouse(SDL_TRUE);
      }
      // A press in the margin or below the last row is consumed too, though it starts nothing.
      return true;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e->button.button != SDL_BUTTON_LEFT || f->pressed < 0) return false;
      // Copied first, since end_press clears the path and the drag flag.
      std::string path = f->pressed_path;
      bool dragged = f->dragging;
      int slot = f->drop_slot;
      end_press(f);
      if (dragged) {
        // By path: another window may have reordered the favourites since the press.
        wick_places_move_favorite_path(path.c_str(), slot);
      } else if (wick_places_find_favorite(path.c_str()) >= 0) {
        pick(f, path.c_str());
      }
      return true;
    }
    default: return false;
  }
}

// The text is cut to fit and still terminated: with cap 4, "/abc" gives "/ab" and false.
bool wick_fav_selected(const wick_fav_bar *f, char *out, size_t cap) {
  if (!f || !out || cap < 2) return false;
  size_t n = std::min(f->selected_favorite.size(), cap - 1);
  std::memcpy(out, f->selected_favorite.data(), n);
  out[n] = 0;
  return n == f->selected_favorite.size();
}

// The first token becomes the selection, even an empty one, and the rest become favourites,
// without empty ones and those over the maximum. A null or empty text just clears the selection.
void wick_fav_restore_state(wick_fav_bar *f, const char *text) {
  if (!f) return;
  f->flash = false;
  f->selected_favorite.clear();
  if (!text || !*text) return;
  std::string all(text, strnlen(text, 5183));
  // When the text is longer than the part taken, its last token may be half a path, so it is
  // dropped unless it is the selection.
  bool cut = std::strlen(text) > all.size();
  std::vector<std::string> tokens;
  size_t start = 0;
  bool first = true;
  while (start <= all.size()) {
    size_t bar = all.find('|', start);
    bool last = bar == std::string::npos;
    if (last && cut && !first) break;  // incomplete, cut mid-token
    std::string token = all.substr(start, last ? std::string::npos : bar - start);
    if (first)
      f->selected_favorite = token;
    else if (!token.empty() && tokens.size() < (size_t)wick_places_max_favorites)
      tokens.push_back(token);
    first = false;
    if (last) break;
    start = bar + 1;
  }
  if (tokens.empty() || wick_places_favorites_from_file()) return;
  std::vector<const char *> list;
  for (const std::string &t : tokens) list.push_back(t.c_str());
  wick_places_set_favorites(list.data(), (int)list.size());
}
