// The folder list's input: presses select and open rows, the wheel scrolls, the scroll bar drags,
// and the keys walk, open, close, refresh and tag.
#include "kit/files/wick_list.h"

#include "kit/files/wick_places.h"
#include "platform/plat_file.h"

#include <SDL.h>

#include <algorithm>

namespace {

bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

void select_row(wick_list *l, int index) {
  // Callers may pass an index past either end: Down on the last row selects that row again, and
  // on_select is called again.
  if (!l->rows.empty()) wick_list_select(l, std::clamp(index, 0, (int)l->rows.size() - 1));
}

const wick_list_row *selected_row(const wick_list *l) { return wick_list_row_at(l, l->selected); }

// Closes an open folder; otherwise goes to the parent row, and from a top-level row or with no
// selection moves the root up one folder.
void key_left(wick_list *l) {
  const wick_list_row *row = selected_row(l);
  if (row && row->is_folder && row->expanded) {
    wick_list_collapse(l, l->selected);
    return;
  }
  // In display order the nearest earlier row with a smaller depth is the folder that holds this
  // one.
  if (row)
    for (int i = l->selected - 1; i >= 0; --i)
      if (l->rows[(size_t)i].depth < row->depth) {
        select_row(l, i);
        return;
      }
  wick_list_go_up(l);
}

void key_right(wick_list *l) {
  const wick_list_row *row = selected_row(l);
  if (!row || !row->is_folder) return;
  if (!row->expanded) {
    wick_list_expand(l, l->selected);
    return;
  }
  const wick_list_row *next = wick_list_row_at(l, l->selected + 1);
  // A deeper next row is the open folder's first entry; when the folder is empty the selection
  // stays.
  if (next && next->depth > row->depth) select_row(l, l->selected + 1);
}

bool key(wick_list *l, const SDL_KeyboardEvent &k) {
  bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  int n = (int)l->rows.size();
  // A list 200 high pages by 7 rows. The minimum of 1 keeps the page keys working in a list lower
  // than one row.
  int page = std::max(1, (int)(l->rect.h / wick_list_row_height));
  SDL_Keycode sym = k.keysym.sym;
  switch (sym) {
    case SDLK_DOWN:
      if (ctrl) {
        const wick_list_row *row = selected_row(l);
        if (row && row->is_folder && plat_dir_exists(row->path)) {
          std::string folder = row->path;  // the row goes away with the listing
          wick_list_set_root(l, folder.c_str());
        }
      } else {
        // With nothing selected, both Down and Up start at row 0.
        select_row(l, l->selected < 0 ? 0 : l->selected + 1);
      }
      return true;
    case SDLK_UP:
      if (ctrl)
        wick_list_go_up(l);
      else
        select_row(l, l->selected < 0 ? 0 : l->selected - 1);
      return true;
    case SDLK_HOME:
      if (n > 0) select_row(l, 0);
      return true;
    case SDLK_END: select_row(l, n - 1); return true;
    case SDLK_PAGEUP: select_row(l, (l->selected < 0 ? 0 : l->selected) - page); return true;
    case SDLK_PAGEDOWN: select_row(l, (l->selected < 0 ? 0 : l->selected) + page); return true;
    case SDLK_RIGHT: key_right(l); return true;
    case SDLK_LEFT: key_left(l); return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: wick_list_activate(l, l->selected); return true;
    case SDLK_BACKSPACE: wick_list_go_up(l); return true;
    case SDLK_F5: wick_list_refresh(l); return true;
    case SDLK_h: wick_list_set_show_hidden(l, !l->show_hidden); return true;
    default: break;
  }
  // Digits with Ctrl held are not consumed and stay free for the host. Without a selected row a
  // plain digit is consumed but tags nothing.
  if (sym >= SDLK_0 && sym <= SDLK_9 && !ctrl) {
    if (const wick_list_row *row = selected_row(l)) wick_places_set_tag(row->path.c_str(), (int)(sym - SDLK_0));
    return true;
  }
  return false;
}

bool press(wick_list *l, const SDL_MouseButtonEvent &b, float x, float y) {
  if (b.button != SDL_BUTTON_LEFT || !inside(l->rect, x, y)) return false;
  // The scroll bar lies over the right edge of the rows, so it gets the press first. Copying the
  // target to scroll makes the list follow without easing.
  if (wick_scrollbar_visible(&l->bar) && wick_scrollbar_press(&l->bar, x, y, &l->scroll_target)) {
    l->scroll = l->scroll_target;
    return true;
  }
  int hit = wick_list_hit_row(l, x, y);
  if (hit == -2) {
    wick_list_go_up(l);
  } else if (hit >= 0) {
    // Selecting runs the host's callback, which may change the rows, so the row is looked up again
    // afterwards.
    wick_list_select(l, hit);
    // Every press on a folder opens or closes it; files open on the second click.
    const wick_list_row *row = wick_list_row_at(l, hit);
    if (row && (row->is_folder || b.clicks >= 2)) wick_list_activate(l, hit);
  }
  // A press on the empty area below the rows is consumed as well.
  return true;
}

}  // namespace

bool wick_list_handle_event(wick_list *l, const SDL_Event *e, float x, float y) {
  if (!l || !e) return false;
  switch (e->type) {
    case SDL_WINDOWEVENT:
      if (e->window.event == SDL_WINDOWEVENT_LEAVE) l->pointer_inside = false;
      return false;
    case SDL_MOUSEMOTION:
      // The position is kept because wick_list_draw works out the hovered row on each frame, so
      // hover stays right when rows scroll under a still pointer.
      l->pointer_x = x;
      l->pointer_y = y;
      l->pointer_inside = inside(l->rect, x, y);
      if (wick_scrollbar_move(&l->bar, x, y, &l->scroll_target)) {
        l->scroll = l->scroll_target;
        return true;
      }
      return false;
    case SDL_MOUSEBUTTONDOWN: return press(l, e->button, x, y);
    case SDL_MOUSEBUTTONUP: return e->button.button == SDL_BUTTON_LEFT && wick_scrollbar_release(&l->bar);
    case SDL_MOUSEWHEEL:
      if (!inside(l->rect, x, y)) return false;
      // One wheel step is 3 rows, or 78. Only the target moves; the next wick_list_draw clamps it
      // and eases towards it.
      l->scroll_target -= e->wheel.preciseY * 3 * wick_list_row_height;
      return true;
    case SDL_KEYDOWN: return key(l, e->key);
    default: return false;
  }
}
