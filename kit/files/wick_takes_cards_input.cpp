// Input of the card list: what comes before the views in the event order (rename field, drag-out,
// strips, player-only, tabs), then the card list's keys, text, pointer and wheel, the card menu
// and its commands, and the keyboard capture of the filter and the rename field.
#include "kit/files/wick_takes_cards.h"

#include "kit/audio/wick_voice.h"
#include "kit/draw/wick_key.h"
#include "kit/files/wick_cloud.h"
#include "kit/files/wick_takes_drag.h"
#include "kit/files/wick_takes_files.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/ui/wick_clipboard.h"
#include "kit/ui/wick_menu.h"
#include "platform/plat_shell.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The right and bottom edges are outside, so a rectangle emptied by the drawing code can never be
// hit.
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// The strip takes input only above half fade, so while it eases out, presses go back to the cards
// before it has quite gone.
bool strip_shown(const wick_takes *t) { return t->panel.strip_fade > 0.5f; }

// Accepts null, so callers can pass the selected item straight in. Kind 1 alone is not enough:
// file commands also need a path.
bool local(const wick_take *k) { return k && k->kind == 1 && k->path[0]; }

// Visible index of a take, -1 when it is not in the card order.
int visible_of(const wick_takes *t, int index) {
  for (int i = 0; i < t->order_count; i++)
    if (t->order[i] == index) return i;
  return -1;
}

wick_menu_item row(const char *label, int id, bool disabled, bool danger = false) {
  wick_menu_item m{};
  std::snprintf(m.label, sizeof m.label, "%s", label);
  m.id = id;
  m.disabled = disabled;
  m.danger = danger;
  return m;
}

// Rows that do not apply are disabled, not removed, so the count of 7 passed below stays right.
// Adding a row means changing that count too.
void open_card_menu(wick_takes *t, int index, float x, float y, double now) {
  const wick_take *k = &t->takes[index];
  bool off = !local(k);
  char exe[4096];
  // The other program is looked for only when the take is local; otherwise the row is off anyway.
  bool sibling = !off && wick_takes_find_serelune(exe, sizeof exe);
  const wick_menu_item items[] = {
      row("OPEN", WICK_CARD_OPEN, false),
      row("PREVIEW", WICK_CARD_PREVIEW, off),
      row("SHOW IN SERELUNE", WICK_CARD_SIBLING, !sibling),
      row("SHOW IN FOLDER", WICK_CARD_SHOW, off),
      row("COPY PATH", WICK_CARD_COPY_PATH, off),
      row("RENAME", WICK_CARD_RENAME, off),
      row("DELETE...", WICK_CARD_DELETE, off, true),
  };
  // The strips' menus end here: this one is the card's.
  t->bars.bar_menu_open = 0;
  t->player.split_marker = 0;
  // The chosen command arrives later through wick_takes_card_command, which asks for this stored
  // take, so it has to be set along with opening the menu.
  wick_takes_set_menu_take(t, index);
  wick_menu_open(&t->menu, x, y, items, 7, now);
}

// Moves the target by the least amount that shows the whole card and leaves it alone if the card
// already fits. With pitch 100, height 90 and a list of 300, card 5 would move a target of 0 to
// 590 - 300 = 290.
void scroll_into_view(wick_takes *t, int visible) {
  float top = wick_card_pitch * (float)visible, h = t->cards.list_rect.h;
  if (t->scroll_target > top)
    t->scroll_target = top;
  else if (top + wick_card_height > t->scroll_target + h)
    t->scroll_target = top + wick_card_height - h;
}

// Sets the shown position and the target together, so the list stays under the dragged scroll bar
// instead of easing after it.
void set_scroll(wick_takes *t, float s) {
  t->view.scroll = s;
  t->scroll_target = s;
}

// Only raises a flag; the order is rebuilt later, as at the start of wick_takes_cards_event. With
// stamp set, the caret's blink starts again.
void filter_edited(wick_takes *t, double now, bool stamp) {
  if (stamp) t->cards.filter_edit_time = now;
  t->refilter = 1;
}

// Returns true for every key, even unused ones, so that typing in the filter cannot trigger the
// list's shortcuts. Letters themselves arrive as SDL_TEXTINPUT events.
bool filter_key(wick_takes *t, const SDL_Event *e, double now) {
  const SDL_Keycode k = e->key.keysym.sym;
  if (k == SDLK_BACKSPACE) {
    if (t->view.filter[0]) {
      wick_takes_filter_backspace(t->view.filter);
      filter_edited(t, now, true);
    }
  } else if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_ESCAPE) {
    wick_takes_filter_blur(t);
  } else if (k == SDLK_v && (e->key.keysym.mod & KMOD_CTRL)) {
    if (char *clip = wick_clipboard_get()) {
      wick_takes_filter_append(t->view.filter, clip);
      // The clipboard text is this function's to free, once it has been copied into the filter.
      std::free(clip);
      filter_edited(t, now, false);
    }
  }
  return true;
}

bool mark_key(wick_takes *t, SDL_Keycode k, bool shift) {
  wick_take *cur = wick_takes_current(t);
  if (!t->voice || !cur) return true;
  float p = wick_voice_progress(t->voice);
  if (k == SDLK_i)
    wick_takes_set_marks(t, cur, shift ? 0 : p, cur->mark_out);
  else
    wick_takes_set_marks(t, cur, cur->mark_in, shift ? 1 : p);
  if (cur->mark_in <= 0 && cur->mark_out >= 1) wick_takes_clear_marks(t, cur);
  return true;
}

bool list_key(wick_takes *t, const SDL_Event *e, bool in) {
  const SDL_Keycode k = e->key.keysym.sym;
  wick_take *sel = wick_takes_selected_item(t);
  // With the pointer outside the panel, keys still work on a selected take, but Return is refused
  // below, and without a selection nothing is used.
  if (!in && !sel) return false;
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (!in) return false;
      if (sel) wick_takes_open_take(t, t->selected);
      return true;
    case SDLK_ESCAPE:
      // Escape is used only to close an open swipe; otherwise it returns false so that the caller
      // can use it.
      if (wick_takes_swipe_take(t) < 0) return false;
      wick_takes_swipe_close(t);
      return true;
    case SDLK_SPACE:
      if (sel) wick_takes_play_item(t, sel);
      return true;
    case SDLK_DELETE:
      if (local(sel)) {
        // Deleting takes two presses: the first opens the swipe, and the second, on that same
        // take, deletes it. If the delete fails, the swipe stays open.
        if (t->selected == wick_takes_swipe_take(t)) {
          if (wick_takes_delete_take(t, t->selected)) wick_takes_swipe_close(t);
        } else {
          wick_takes_swipe_open(t, t->selected);
        }
      }
      return true;
    case SDLK_DOWN:
    case SDLK_UP: {
      if (t->order_count == 0) return true;
      int v = visible_of(t, t->selected);
      // With no selection, or one hidden by the filter, either arrow picks the first card.
      // Otherwise the step is held within the list, so Down on the last card stays there.
      if (v < 0)
        v = 0;
      else
        v = std::clamp(v + (k == SDLK_DOWN ? 1 : -1), 0, t->order_count - 1);
      wick_takes_set_selected(t, t->order[v]);
      scroll_into_view(t, v);
      return true;
    }
    default: return false;
  }
}

// card is a place in the visible order and must be valid, as wick_takes_card_at gives it. The
// press is recorded before the action, so the drawing can show the button as held.
void left_press_card(wick_takes *t, int card, int zone, float x, float y, double now) {
  wick_takes_cards_state &C = t->cards;
  int index = t->order[card];
  C.card_press = true;
  C.press_card = card;
  C.press_zone = zone;
  switch (zone) {
    case WICK_ZONE_PLAY: wick_takes_play_item(t, &t->takes[index]); break;
    case WICK_ZONE_BIN: wick_takes_swipe_open(t, index); break;
    case WICK_ZONE_OPEN: wick_takes_open_take(t, index); break;
    case WICK_ZONE_CANCEL: wick_takes_swipe_close(t); break;
    case WICK_ZONE_DELETE:
      if (wick_takes_delete_take(t, index)) wick_takes_swipe_close(t);
      break;
    default: {
      int swiped = wick_takes_swipe_take(t);
      // Pressing another card closes the open swipe; pressing the body of the swiped card itself
      // leaves it open.
      if (swiped >= 0 && swiped != index) wick_takes_swipe_close(t);
      wick_takes_set_selected(t, index);
      const wick_take &k = t->takes[index];
      // A press only arms the drag, with the point where it began; later events go to the drag
      // code before they reach the cards.
      if (local(&k)) wick_takes_drag_arm(t, k.path, k.name, x, y);
      // A second press on the same card within 0.4 s opens the take. The record is then cleared,
      // so with presses at 1.0, 1.3 and 1.6 s the second opens and the third counts as a first
      // one.
      if (C.last_click_card == card && C.last_click_time >= 0 && now - C.last_click_time <= 0.4) {
        C.last_click_card = -1;
        C.last_click_time = -1;
        wick_takes_open_take(t, index);
      } else {
        C.last_click_card = card;
        C.last_click_time = now;
      }
      break;
    }
  }
}

// Tests run from what lies on top downwards: strip, filter, cloud buttons, then cards. Any press
// within the panel is used, even on empty space, while one outside only takes the focus from the
// filter.
bool button_down(wick_takes *t, const SDL_Event *e, float x, float y, bool in, wick_cloud *cloud, double now) {
  wick_takes_cards_state &C = t->cards;
  if (!in) {
    if (C.filter_focus) wick_takes_filter_blur(t);
    return false;
  }
  if (strip_shown(t) && inside(C.strip_rect, x, y)) {
    wick_takes_player_press(t, e->button.button, e->button.clicks, x, y);
    return true;
  }
  bool in_filter = C.filter_rect.w > 0 && inside(C.filter_rect, x, y);
  if (C.filter_focus && !in_filter) wick_takes_filter_blur(t);
  if (in_filter && e->button.button == SDL_BUTTON_LEFT) {
    C.filter_focus = true;
    C.filter_edit_time = now;
    wick_takes_sync_keys(t);
    return true;
  }
  if (cloud && C.cloud_refresh_rect.w > 0 && inside(C.cloud_refresh_rect, x, y)) {
    wick_cloud_refresh(cloud);
    return true;
  }
  if (cloud && C.cloud_sign_rect.w > 0 && inside(C.cloud_sign_rect, x, y)) {
    // In state 2 this button reads CANCEL, so pressing it signs out instead of starting another
    // sign-in.
    if (wick_cloud_state(cloud) == 2)
      wick_cloud_sign_out(cloud);
    else
      wick_cloud_sign_in(cloud);
    return true;
  }
  int card = wick_takes_card_at(t, x, y);
  if (card < 0) {
    // A press beside the cards puts an open swipe away, as CANCEL would.
    if (wick_takes_swipe_take(t) >= 0) wick_takes_swipe_close(t);
    return true;
  }
  int zone = wick_takes_card_zone(t, card, x, y);
  if (e->button.button == SDL_BUTTON_RIGHT) {
    int index = t->order[card];
    open_card_menu(t, index, x, y, now);
    wick_takes_set_selected(t, index);
  } else if (e->button.button == SDL_BUTTON_LEFT) {
    left_press_card(t, card, zone, x, y, now);
  }
  return true;
}

bool scrollbar_event(wick_takes *t, const SDL_Event *e, float x, float y) {
  wick_scrollbar &b = t->cards.scrollbar;
  // The bar works on a copy of the scroll position, which is written back only when the bar took
  // the event.
  float s = t->view.scroll;
  switch (e->type) {
    case SDL_MOUSEMOTION:
      if (!wick_scrollbar_move(&b, x, y, &s)) return false;
      set_scroll(t, s);
      return true;
    case SDL_MOUSEBUTTONDOWN:
      // The strip goes first where it covers the bar. Motion and release are not tested this way,
      // so a drag begun on the bar can pass over the strip and end there.
      if (e->button.button != SDL_BUTTON_LEFT || (strip_shown(t) && inside(t->cards.strip_rect, x, y)) ||
          !wick_scrollbar_press(&b, x, y, &s))
        return false;
      set_scroll(t, s);
      return true;
    case SDL_MOUSEBUTTONUP: return e->button.button == SDL_BUTTON_LEFT && wick_scrollbar_release(&b);
    default: return false;
  }
}

}  // namespace

// Adds text up to wick_takes_filter_max bytes, so the buffer needs one more for the closing zero.
// Control characters such as line breaks from a paste are skipped.
void wick_takes_filter_append(char *filter, const char *text) {
  if (!filter || !text) return;
  size_t n = std::strlen(filter);
  const unsigned char *s = (const unsigned char *)text;
  while (*s) {
    unsigned char c = *s;
    if (c < 0x20) {
      s++;
      continue;
    }
    // The whole character or nothing: a lead byte and its continuation bytes.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // Counts the bytes that really belong to the character. E2 82 followed by the letter A needs 3
    // but has 2, so those two are dropped and the A is kept; the zero at the end also stops the
    // count.
    size_t have = 1;
    while (len > 1 && have < len && (s[have] & 0xC0) == 0x80) have++;
    if (len == 0 || have < len) {  // a stray byte, or a character cut short: dropped
      s += have;
      continue;
    }
    // Ends at the first character that does not fit, rather than letting a shorter one from
    // further on slip in after the gap.
    if (n + len > (size_t)wick_takes_filter_max) break;
    std::memcpy(filter + n, s, len);
    n += len;
    s += len;
  }
  filter[n] = 0;
}

// Removes one whole UTF-8 character: for C3 A9 the loop steps over A9 and the next line removes
// C3. An empty filter stays empty.
void wick_takes_filter_backspace(char *filter) {
  size_t n = std::strlen(filter);
  while (n > 0 && ((unsigned char)filter[n - 1] & 0xC0) == 0x80) n--;
  if (n > 0) n--;
  filter[n] = 0;
}

void wick_takes_filter_blur(wick_takes *t) {
  if (!t->cards.filter_focus) return;
  // Cleared before the sync, which reads this flag to decide on the keyboard. The filter text
  // stays and goes on filtering.
  t->cards.filter_focus = false;
  wick_takes_sync_keys(t);
}

// The key grab hands over only the event and the pointer given to it, so mouse position and time
// come from the last known values. The cloud is null because only presses use it.
bool wick_takes_key_callback(const SDL_Event *e, void *takes) {
  wick_takes *t = static_cast<wick_takes *>(takes);
  return wick_takes_handle_event(t, e, t->mouse_x, t->mouse_y, nullptr, t->panel.last_now);
}

// Derives the grab from both flags, so it has to be called after either changes. Leaving the
// filter while a rename is active thus keeps the keyboard.
void wick_takes_sync_keys(wick_takes *t) {
  if (t->cards.filter_focus || t->rename.active)
    wick_key_grab(t, wick_takes_key_callback, t);
  else
    wick_key_release(t);
}

// The FILTER box, the rename field and the yes/no question (Y, N, Return, Esc) hold the keyboard.
bool wick_takes_is_editing(const wick_takes *t) {
  return t && (t->cards.filter_focus || t->rename.active || wick_ask_is_open(&t->panel.ask));
}

// Selects the take first, so one that is not local is still selected although nothing opens. With
// a voice the take plays here; without one it goes to the on_open_file callback, and to the system
// if that declines.
void wick_takes_open_take(wick_takes *t, int index) {
  if (index < 0 || index >= t->take_count) return;
  wick_takes_select(t, index);
  wick_take *k = &t->takes[index];
  if (k->kind != 1) return;
  if (t->voice) {
    // Opening the current take leaves it as it is; play and pause are the play button's.
    if (std::strcmp(k->path, t->current_path) != 0) wick_takes_play_item(t, k);
    return;
  }
  // A copy, because the callback may change the takes and the path is still needed for the calls
  // after it.
  char path[wick_takes_path_max];
  std::snprintf(path, sizeof path, "%s", k->path);
  if (t->on_open_file && t->on_open_file(path, t->on_open_file_user)) return;
  // Asked before opening, so a file that would run ends with the message and is not handed to the
  // system.
  if (plat_shell_may_run(path))
    wick_takes_toast(t, "THIS FILE WOULD RUN: NOT OPENED", t->panel.last_now);
  else if (!plat_shell_open_file(path))
    wick_takes_toast(t, "NOTHING OPENS THIS FILE", t->panel.last_now);
}

void wick_takes_card_command(wick_takes *t, int id) {
  if (!t) return;
  int index = wick_takes_menu_take(t);
  if (index < 0) return;
  wick_take *k = &t->takes[index];
  // Repeats the menu's disabling for the take as it is now, since it may have changed while the
  // menu was open.
  if (id != WICK_CARD_OPEN && !local(k)) return;
  switch (id) {
    case WICK_CARD_OPEN: wick_takes_open_take(t, index); break;
    case WICK_CARD_PREVIEW: wick_takes_play_item(t, k); break;
    case WICK_CARD_SIBLING: {
      char root[wick_takes_browse_path_max];
      wick_takes_serelune_root(k->path, false, root, sizeof root);
      wick_takes_show_in_serelune(root, k->path);
      break;
    }
    case WICK_CARD_SHOW:
      if (!wick_takes_show_in_explorer(k)) wick_takes_toast(t, "NO FILE MANAGER ANSWERED", t->panel.last_now);
      break;
    case WICK_CARD_COPY_PATH: wick_clipboard_set(k->path); break;
    case WICK_CARD_RENAME:
      // The filter gives up the keyboard before the rename field takes it, so typed text has a
      // single target. If the rename does not begin, the keyboard stays released.
      wick_takes_filter_blur(t);
      if (wick_takes_rename_begin(t, k->path, WICK_RENAME_CARD)) wick_takes_sync_keys(t);
      break;
    // The menu does not delete by itself; it opens the swipe, where DELETE still has to be
    // pressed.
    case WICK_CARD_DELETE: wick_takes_swipe_open(t, index); break;
    default: break;
  }
}

// Returns 1 when the event was used, 0 when player-only mode left it unused and no view should see
// it, and -1 when it should go on to the views.
int wick_takes_cards_early_event(wick_takes *t, const SDL_Event *e, float x, float y, double now) {
  bool in = inside(t->panel.panel_rect, x, y);
  if (t->rename.active) {
    bool used = wick_takes_rename_event(t, e, x, y);
    // The event may have ended the rename, even without being used, and the keyboard must then be
    // given back.
    if (!t->rename.active) wick_takes_sync_keys(t);
    if (used) return 1;
  }
  if (t->drag.state != WICK_TAKES_DRAG_NONE && wick_takes_drag_event(t, e, x, y)) return 1;
  if (e->type == SDL_MOUSEWHEEL && strip_shown(t) && wick_takes_wheel_zoom(t, &e->wheel)) return 1;
  if (t->bars.shown && strip_shown(t) && wick_takes_bars_event(t, e, x, y, now)) return 1;
  if (t->player_only) return wick_takes_player_event(t, e, x, y, in) ? 1 : 0;
  if (e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT && in) {
    wick_takes_cards_state &C = t->cards;
    for (int i = 0; i < C.tab_count; i++) {
      if (C.tab_rects[i].w <= 0 || !inside(C.tab_rects[i], x, y)) continue;
      wick_takes_filter_blur(t);
      // Leaving the browse view also drops its preview and the one still waiting, which would
      // otherwise start after the change of tab.
      if (t->view.tab == WICK_TAKES_BROWSE && i != WICK_TAKES_BROWSE) {
        wick_takes_drop_preview(t);
        t->pending_preview[0] = 0;
      }
      t->view.tab = i;
      t->scroll_target = 0;
      t->refilter = 1;
      return 1;
    }
  }
  return -1;
}

// Runs after the early events returned -1. The return value says whether the event was used;
// motion and button release count as used whenever the pointer is in the panel.
bool wick_takes_cards_event(wick_takes *t, const SDL_Event *e, float x, float y, wick_cloud *cloud, double now) {
  wick_takes_cards_state &C = t->cards;
  bool in = inside(t->panel.panel_rect, x, y);
  // A delete or an add since the last draw moved the takes: the order must name them again.
  if (t->refilter) wick_takes_refilter(t);
  if (scrollbar_event(t, e, x, y)) return true;
  switch (e->type) {
    case SDL_KEYDOWN: {
      if (C.filter_focus) return filter_key(t, e, now);
      SDL_Keycode k = e->key.keysym.sym;
      if (strip_shown(t) && (k == SDLK_i || k == SDLK_o)) return mark_key(t, k, (e->key.keysym.mod & KMOD_SHIFT) != 0);
      return list_key(t, e, in);
    }
    case SDL_TEXTINPUT:
      if (!C.filter_focus) return false;
      wick_takes_filter_append(t->view.filter, e->text.text);
      t->scroll_target = 0;
      filter_edited(t, now, true);
      return true;
    case SDL_MOUSEMOTION:
      if (strip_shown(t)) wick_takes_player_motion(t, x, y);
      if (wick_takes_player_dragging(t)) return true;
      // An open menu lies over the cards, so nothing below it lights up as the pointer moves.
      if (wick_menu_is_open(&t->menu)) {
        C.hover_card = -1;
        C.hover_zone = 0;
      } else {
        C.hover_card = wick_takes_card_at(t, x, y);
        C.hover_zone = C.hover_card >= 0 ? wick_takes_card_zone(t, C.hover_card, x, y) : 0;
      }
      return in;
    case SDL_MOUSEBUTTONDOWN: return button_down(t, e, x, y, in, cloud, now);
    case SDL_MOUSEBUTTONUP:
      // A drag in the player ends here even if the pointer has left the strip, so it cannot stay
      // stuck to the pointer.
      if (wick_takes_player_dragging(t)) {
        wick_takes_player_release(t, e->button.button, x, y);
        return true;
      }
      // Cleared wherever the button comes up, also outside the panel, so no card is left looking
      // pressed.
      if (e->button.button == SDL_BUTTON_LEFT) C.card_press = false;
      return in;
    case SDL_MOUSEWHEEL:
      if (strip_shown(t) && inside(t->player.gain_rect, t->mouse_x, t->mouse_y)) {
        wick_takes_set_gain(t, t->gain + (e->wheel.y > 0 ? 0.05f : -0.05f));
        return true;
      }
      if (!in) return false;
      // Only the target moves, 48 units a notch, and wheel up goes towards the top: from 100, one
      // notch up gives 52. The limits stop it at both ends of the list.
      t->scroll_target = std::clamp(t->scroll_target - 48.0f * (float)e->wheel.y, 0.0f, wick_takes_list_max_scroll(t));
      return true;
    default: return false;
  }
}
