// Library panel drawing: tabs, close button, the two lists with their remove marks and scroll bar,
// the file browser's view, the removal question and the panel's notice.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_state.h"
#include "app/bookmarks.h"
#include "app/history.h"
#include "app/host/webview.h"
#include "app/library.h"
#include "app/session.h"
#include "kit/draw/wick_caption.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "kit/files/wick_takes.h"
#include "kit/ui/wick_scrollbar.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Laid out anew by each library_draw_list call; the event handler and library_list_thumb_shown
// work from the layout of that last draw.
wick_scrollbar g_bar_of_list;  // the scroll bar of the list tab shown

// Returns a reference into the palette, so &theme(7) can go straight to a drawing call; theme_a
// gives a copy, which needs a local before its address is taken.
const wick_color &theme(int i) { return wick_theme_palette()[i]; }
wick_color theme_a(int i, float a) {
  wick_color c = theme(i);
  c.a = a;
  return c;
}
// The right and bottom edges are outside, so two rectangles that touch never both claim a point.
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }
// A stored tab outside 0 to 2 counts as 0, which keeps the value usable as an index into the
// scroll positions.
int tab() { return g_session.library_tab >= 0 && g_session.library_tab <= 2 ? g_session.library_tab : 0; }
bool hovered(const wick_rect &r) {
  return g_library.pointer_over && inside(r, g_library.pointer_x, g_library.pointer_y);
}

// Lays the tabs out while drawing them, since their widths depend on the measured names. With a
// name 60 wide, the first tab spans 8 to 82 and the next starts at 86.
void draw_tabs(wick_painter *p) {
  static const char *const kNames[3] = {"BOOKMARKS", "HISTORY", "FILES"};
  float x = 8;
  bool held = g_loop.left_held;
  for (int i = 0; i < 3; i++) {
    float w = wick_draw_pixel_text_width(p, kNames[i], 1) + 14;
    wick_rect r{x, 5, w, 20};
    g_library.tab_rects[i] = r;
    wick_color fill, label;
    if (i == tab()) {
      fill = theme(2);
      label = theme(0);
    } else if (hovered(r)) {
      fill = theme_a(2, held ? 0.45f : 0.25f);
      label = theme(7);
    } else {
      fill = theme_a(6, 0.1f);
      label = theme(6);
    }
    wick_draw_rect(p, r.x, r.y, r.w, r.h, &fill);
    wick_draw_pixel_text(p, kNames[i], x + w / 2, 11.5f, 1, &label, 1);
    wick_hit_add(&r, WICK_HIT_CLICK);
    x += w + 4;
  }
  const wick_rect &c = g_library.close_rect;
  wick_color cross = theme(6);
  if (hovered(c)) {
    wick_color f = theme_a(2, held ? 0.45f : 0.25f);
    wick_draw_rect(p, c.x, c.y, c.w, c.h, &f);
    cross = theme(7);
  }
  wick_caption_glyph(p, WICK_CAPTION_CLOSE, c.x + c.w / 2, c.y + c.h / 2, 9, &cross, false);
  wick_hit_add(&c, WICK_HIT_CLICK);
  wick_color sep = theme_a(6, 0.18f);
  wick_draw_rect(p, 0, 30, 320, 1, &sep);
}

// Draws entry i with its top at t, which may lie above r when the row is partly scrolled out; the
// caller's clip cuts off the rest.
void draw_row(wick_painter *p, wick_text *text, const wick_rect &r, int i, float t) {
  const place_record *e = library_item(i);
  // An index without an entry leaves its slot blank and adds no click region.
  if (!e) return;
  const library_panel &L = g_library;
  bool held = g_loop.left_held;
  float x = r.x, w = r.w;
  // The pointer must also be below the list's top, because a row scrolled partly under the tabs
  // still reaches up there. With r.y 31 and scroll 10, row 0 spans 21 to 60, yet a pointer at y 25
  // does not light it.
  bool hover = L.pointer_over && L.pointer_y >= r.y && inside(wick_rect{x, t, w, 39}, L.pointer_x, L.pointer_y);
  // An exact comparison: an address that differs only in its fragment is not the current one.
  bool current = std::strcmp(e->url, webview_get_state()->url) == 0;
  const char *address = library_shown_address(e->url);
  if (hover) {
    wick_color bg = theme_a(2, held ? 0.30f : 0.16f);
    wick_draw_rect(p, x, t, w, 39, &bg);
  } else if (current) {
    wick_color bg = theme_a(2, 0.08f);
    wick_draw_rect(p, x, t, w, 39, &bg);
  }
  // Drawn apart from the background choice above, so the current row keeps its stripe while
  // hovered.
  if (current) wick_draw_rect(p, x, t, 2, 39, &theme(2));
  bool mark = hover && tab() == LIBRARY_BOOKMARKS;
  // Ten units stay free on each side, and 24 more while the remove mark shows: a row 319 wide
  // gives its text 299 or 275.
  float tw = w - 20 - (mark ? 24 : 0);
  wick_text_draw_fit(text, p, WICK_TEXT_BODY, e->title[0] ? e->title : address, x + 10, t + 5, tw, 13, 400,
                     &theme(7));
  char line[700];
  if (tab() == LIBRARY_HISTORY)
    library_visit_line(e->time, address, line, sizeof line);
  else
    std::snprintf(line, sizeof line, "%s", address);
  wick_text_draw_fit(text, p, WICK_TEXT_MONO, line, x + 10, t + 23, tw, 10, 400, &theme(6));
  if (mark) {
    // The remove zone is the row's last 28 units over its full height, larger than the square
    // drawn in it. In a row 319 wide starting at 0 it begins at 291, and the square spans 292 to
    // 312. The hover test has already bounded the other sides.
    bool over = L.pointer_x >= x + w - 28;
    if (over) {
      wick_color sq = theme_a(9, held ? 0.6f : 0.35f);
      wick_draw_rect(p, x + w - 27, t + 9, 20, 20, &sq);
    }
    wick_caption_glyph(p, WICK_CAPTION_CLOSE, x + w - 17, t + 19, 9, over ? &theme(7) : &theme(6), false);
  }
  wick_rect hit{x, t, w, 39};
  wick_hit_add(&hit, WICK_HIT_CLICK);
}

}  // namespace

// Works in a fixed order: correct the scroll position, lay out the bar from it, then draw the rows
// that are in view and the bar over them.
void library_draw_list(const wick_rect *rp) {
  library_panel &L = g_library;
  const wick_rect r = *rp;
  wick_painter *p = L.ov.painter;
  int t = tab();
  int n = t == LIBRARY_BOOKMARKS ? g_bookmarks_count : g_history_count;
  // Each entry takes 40 units: a row of 39 and a gap of 1.
  float total = n * 40.0f, max_scroll = library_max_scroll(n, r.h);
  float &scroll = L.scroll[t];
  // The reference writes the clamped value back to the panel, so a list that got shorter or a
  // panel that got taller does not stay scrolled past its end.
  scroll = std::clamp(scroll, 0.0f, max_scroll);
  // Comes before the return for an empty list, so that the bar then gets a total of 0 instead of
  // keeping the geometry of an earlier list.
  wick_scrollbar_layout(&g_bar_of_list, r.x + r.w, r.y, r.h, r.h, total, scroll);
  if (n == 0) {
    const char *empty = t == LIBRARY_BOOKMARKS ? "NOTHING KEPT YET" : "NOWHERE YET";
    const char *hint = t == LIBRARY_BOOKMARKS ? "CTRL+D KEEPS A PAGE" : app_private ? "PRIVATE: NONE IS KEPT" : "";
    wick_draw_pixel_text(p, empty, r.x + r.w / 2, r.y + 40, 1, &theme(6), 1);
    wick_color faint = theme_a(6, 0.7f);
    if (*hint) wick_draw_pixel_text(p, hint, r.x + r.w / 2, r.y + 56, 1, &faint, 1);
    return;
  }
  // Rows at the edges are drawn whole and cut here; the clip is lifted again before the scroll bar
  // is drawn.
  wick_draw_set_clip(p, &r);
  for (int i = 0; i < n; i++) {
    float top = r.y + i * 40 - scroll;
    // Skips rows wholly outside the list. With r.y 31 and scroll 100, row 1 ends at 11 and is
    // skipped, while row 2 spans 11 to 51 and is drawn.
    if (r.y > top + 40 || top > r.y + r.h) continue;
    draw_row(p, L.ov.text, r, i, top);
  }
  wick_draw_set_clip(p, nullptr);
  wick_color thumb = theme_a(6, 0.5f);
  wick_ui_scrollbar_draw(p, &g_bar_of_list, &thumb, g_loop.dt, g_loop.reduce_motion);
}

// The list's scroll bar takes drags on its track.
bool library_scrollbar_event(const SDL_Event *e, float x, float y) {
  // The bar writes the new position through this reference, straight into the shown tab's own
  // scroll value.
  float &scroll = g_library.scroll[tab()];
  switch (e->type) {
    case SDL_MOUSEMOTION: return wick_scrollbar_move(&g_bar_of_list, x, y, &scroll);
    case SDL_MOUSEBUTTONDOWN:
      return e->button.button == SDL_BUTTON_LEFT && wick_scrollbar_visible(&g_bar_of_list) &&
             wick_scrollbar_press(&g_bar_of_list, x, y, &scroll);
    case SDL_MOUSEBUTTONUP: return e->button.button == SDL_BUTTON_LEFT && wick_scrollbar_release(&g_bar_of_list);
    default: return false;
  }
}

// Answers for the last layout, not for the entry counts of this moment.
bool library_list_thumb_shown(void) { return wick_scrollbar_visible(&g_bar_of_list); }

// Paints from back to front: tabs, content, right edge, then the question and the notice, which
// therefore cover the rest.
void library_draw(void) {
  library_panel &L = g_library;
  float s = g_loop.scale > 0 ? g_loop.scale : 1;
  // When the panel is hidden or its surface cannot begin, pointer_kind and hover_id keep their
  // earlier values.
  if (!overlay_begin(&L.ov, s)) return;
  wick_painter *p = L.ov.painter;
  float H = L.ov.h;
  draw_tabs(p);
  // Starts just below the separator at 30 and leaves column 319 free for the edge line.
  wick_rect content{0, 31, 319, H - 31};
  if (tab() == LIBRARY_FILES) {
    if (L.takes) wick_takes_draw(p, L.ov.text, L.takes, &content, nullptr, nullptr, g_loop.now);
  } else {
    library_draw_list(&content);
  }
  wick_color edge = theme_a(6, 0.3f);
  wick_draw_rect(p, 319, 0, 1, H, &edge);
  wick_rect all{0, 0, 320, H};
  wick_ask_draw(&L.ask, p, &L.ov.anim, &all, L.pointer_x, L.pointer_y, L.pointer_over, g_loop.left_held, g_loop.dt,
                g_loop.reduce_motion);
  wick_notice_step(&L.notice, g_loop.dt, g_loop.now, 320 - 8, H - 56, g_loop.reduce_motion);
  wick_notice_draw(p, L.ov.text, &L.notice, g_loop.now, g_loop.reduce_motion);
  overlay_end(&L.ov);
  // The panel's own regions were just published: read its pointer kind before another surface draws.
  L.pointer_kind = L.pointer_over ? wick_hit_kind_at(L.pointer_x, L.pointer_y, nullptr) : WICK_HIT_SYSTEM;
  L.hover_id = L.pointer_over ? (uint64_t)wick_hit_id_at(L.pointer_x, L.pointer_y) : 0;
}
