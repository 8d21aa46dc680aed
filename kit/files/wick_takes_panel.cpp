// The panel's drawing and input entry points: the header, then the view of the tab (the BROWSE
// view of folders here), the popover and the menu over them.
#include "kit/files/wick_takes_panel.h"

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_key.h"
#include "kit/files/wick_fav.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/ui/wick_menu.h"

#include <SDL.h>

#include <cstdio>

namespace {

bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

bool browsing(const wick_takes *t) { return t->folder_list && (t->browse_only || t->view.tab == WICK_TAKES_BROWSE); }

// The open menu's choice: BROWSE commands are ids 100..110.
bool menu_event(wick_takes *t, const SDL_Event *e, float x, float y, double now) {
  if (!wick_menu_is_open(&t->menu)) return false;
  if (!wick_menu_handle_event(&t->menu, e, x, y, now)) return false;
  // A dismissed menu leaves its marks until the next command.
  int id = wick_menu_take_choice(&t->menu);
  if (id >= WICK_BROWSE_OPEN && id <= WICK_BROWSE_DELETE) wick_takes_browse_command(t, id);
  return true;
}

}  // namespace

void wick_takes_style_default(wick_takes_style *style) {
  if (!style) return;
  const wick_color *pal = wick_theme_palette();
  style->c[0] = pal[0];
  style->c[1] = pal[1];
  style->c[2] = {1, 1, 1, 0.08f};
  style->c[3] = pal[7];
  style->c[4] = {pal[7].r, pal[7].g, pal[7].b, 0.56f};
  style->c[5] = pal[2];
  style->c[6] = pal[9];
  style->c[7] = pal[11];
  style->c[8] = {0.95f, 0.76f, 0.22f, 1.0f};
}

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
                     const wick_takes_style *style, void *, double now) {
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
  wick_draw_rect(p, r->x, r->y, r->w, r->h, &st.c[0]);
  wick_hit_add(r, WICK_HIT_CLICK);
  // The header: in browse-only mode no source tabs, so a plain bar.
  wick_draw_rect(p, r->x, r->y, r->w, 30, &st.c[1]);
  if (browsing(t)) wick_takes_draw_browse(p, text, t, r, &st, now);
  wick_menu_draw(p, text, &t->menu, r, now, t->dt, t->no_animation);
}

bool wick_takes_handle_event(wick_takes *t, const SDL_Event *e, float x, float y, void *, double now) {
  if (!t || !e) return false;
  t->panel.last_now = now;
  if (e->type == SDL_MOUSEMOTION) {
    t->mouse_x = x;
    t->mouse_y = y;
  }
  if (wick_ask_is_open(&t->panel.ask) && wick_ask_handle_event(&t->panel.ask, e, x, y)) return true;
  if (menu_event(t, e, x, y, now)) return true;
  if (browsing(t)) return wick_takes_browse_event(t, e, x, y, now);
  return e->type != SDL_KEYDOWN && e->type != SDL_KEYUP && e->type != SDL_TEXTINPUT &&
         inside(t->panel.panel_rect, x, y);
}

// The yes/no question answers Y, N, Return and Esc, so it holds the keyboard while it is open.
bool wick_takes_is_editing(const wick_takes *t) { return t && wick_ask_is_open(&t->panel.ask); }
