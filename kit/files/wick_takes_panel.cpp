// The panel's drawing and input entry points: the header, then the view of the tab (the BROWSE
// view of folders here), the popover and the menu over them.
#include "kit/files/wick_takes_panel.h"

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_key.h"
#include "kit/files/wick_fav.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_player.h"
#include "kit/ui/wick_menu.h"

#include <SDL.h>

#include <cstdio>

namespace {

bool browsing(const wick_takes *t) { return t->folder_list && (t->browse_only || t->view.tab == WICK_TAKES_BROWSE); }

// The open menu's choice: BROWSE commands are ids 100..110.
bool menu_event(wick_takes *t, const SDL_Event *e, float x, float y, double now) {
  if (!wick_menu_is_open(&t->menu)) return false;
  if (!wick_menu_handle_event(&t->menu, e, x, y, now)) return false;
  // A dismissed menu leaves its marks until the next command.
  int id = wick_menu_take_choice(&t->menu);
  if (id < 0 || wick_takes_player_menu_choose(t, id, now)) return true;  // the strips' menus first
  if (id >= WICK_BROWSE_OPEN && id <= WICK_BROWSE_DELETE) wick_takes_browse_command(t, id);
  if (id >= WICK_CARD_OPEN && id <= WICK_CARD_DELETE) wick_takes_card_command(t, id);
  return true;
}

}  // namespace

void wick_takes_panel_free(wick_takes *t) {
  wick_key_release(t);
  wick_fav_destroy(t->fav_bar);
  t->fav_bar = nullptr;
}

void wick_takes_toast(wick_takes *t, const char *text, double now) {
  if (!t) return;
  std::snprintf(t->panel.toast, sizeof t->panel.toast, "%s", text ? text : "");
  t->panel.toast_time = now;
}

void wick_takes_draw(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect *r,
                     const wick_takes_style *style, void *cloud, double now) {
  if (!t) return;
  t->panel.last_now = now;
  if (t->refilter) wick_takes_refilter(t);
  if (!p || !r || r->w <= 0 || r->h <= 0) return;
  t->panel.panel_rect = *r;
  wick_takes_style st;
  if (style)
    st = *style;
  else
    wick_takes_style_default(&st);
  if (wick_takes_draw_frame(p, text, t, r, &st, (wick_cloud *)cloud, now)) return;
  if (browsing(t))
    wick_takes_draw_browse(p, text, t, r, &st, now);
  else
    wick_takes_draw_cards(p, text, t, r, &st, (wick_cloud *)cloud, now);
  wick_menu_draw(p, text, &t->menu, r, now, t->dt, t->no_animation);
}

bool wick_takes_handle_event(wick_takes *t, const SDL_Event *e, float x, float y, void *cloud, double now) {
  if (!t || !e) return false;
  t->panel.last_now = now;
  if (e->type == SDL_MOUSEMOTION) {
    t->mouse_x = x;
    t->mouse_y = y;
  }
  if (wick_ask_is_open(&t->panel.ask) && wick_ask_handle_event(&t->panel.ask, e, x, y)) return true;
  if (menu_event(t, e, x, y, now)) return true;
  int early = wick_takes_cards_early_event(t, e, x, y, now);
  if (early >= 0) return early != 0;
  if (browsing(t)) return wick_takes_browse_event(t, e, x, y, now);
  return wick_takes_cards_event(t, e, x, y, (wick_cloud *)cloud, now);
}
