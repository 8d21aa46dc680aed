// The find bar: the kit field, the count, previous / next / close buttons.
#include "app/find_bar.h"

#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/bar.h"
#include "app/host/webview.h"
#include "app/host/webview_find.h"
#include "app/overlay.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_window.h"
#include "kit/ui/wick_button.h"
#include "kit/ui/wick_field.h"
#include "platform/plat_surface.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr float kW = 400, kH = 42;

struct find_ui {
  overlay ov;
  // The overlay and the field outlive a close: made keeps wick_field_init to a single run, so text
  // typed earlier is still there at the next opening.
  bool open = false, made = false;
  wick_field field;
  // In the bar's own coordinates, not the window's. find_bar_frame sets them, so a mouse event is
  // tested against the layout of the last frame shown.
  wick_rect field_rect, prev_rect, next_rect, close_rect;
  char count[32] = "";
  // The value of the webview's answers counter last turned into count; a different value means a
  // new result to format.
  uint32_t answers_seen = 0;
  bool stale = true;  // the page changed since the last search: the next step searches anew
  std::string page_url;
  int pressed = 0;    // 1 prev, 2 next, 3 close
};

find_ui g;

float scale() { return g_app.window && g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1; }
// Half-open: the left and top edges count as inside, the right and bottom edges do not.
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// Keyboard focus moves in order: the other bar's field and the page let go first, then this
// overlay's surface and its field take over.
void focus_field() {
  if (g_bar.field.focused) bar_unfocus_to_page(false);
  webview_blur();
  if (g_app.window) plat_surface_focus(g_app.window->renderer, g.ov.surface);
  wick_field_focus(&g.field, true, g_loop.now);
}

void give_page_keys() {
  wick_field_blur(&g.field);
  SDL_Renderer *r = g_app.window ? g_app.window->renderer : nullptr;
  // Surface focus is dropped only while this overlay holds it, so another surface that has taken
  // it keeps it.
  if (r && plat_surface_focused(r) == g.ov.surface) plat_surface_focus(r, nullptr);
  if (!g_bar.field.focused) webview_focus();
}

void search(int step) {
  const char *text = wick_field_text(&g.field);
  if (!*text) {
    g.count[0] = 0;
    webview_find("", 0);
    return;
  }
  // The first search after a change goes out as step 0 whatever the direction: Shift+Enter on a
  // newly loaded page passes 0, and the next one passes -1.
  webview_find(text, g.stale ? 0 : step);
  g.stale = false;
  g.page_url = webview_get_state()->url;
}

void open_bar() {
  if (!g_app.window || !overlay_ensure(&g.ov, g_app.window->renderer, 20)) return;
  if (!g.made) {
    wick_field_init(&g.field, 0);
    g.field.placeholder = "FIND IN PAGE";
    g.made = true;
  }
  if (!g.open) {
    g.open = true;
    g.stale = true;
  }
  focus_field();
  // Text left from an earlier opening is searched at once, since close_bar cleared its marks.
  if (*wick_field_text(&g.field)) search(0);
}

void close_bar() {
  if (!g.open) return;
  g.open = false;
  webview_find("", 0);
  g.count[0] = 0;
  give_page_keys();
}

void press(int which, bool shift) {
  if (which == 3) return close_bar();
  search(which == 1 || shift ? -1 : 1);
}

// While the field has focus, keys are swallowed even when nothing uses them, Tab included, so they
// don't reach the page. Only those overlay_window_key picks out are passed on.
bool on_key(const SDL_Event *e) {
  if (e->type == SDL_KEYDOWN) {
    const SDL_KeyboardEvent &k = e->key;
    if (overlay_window_key(k)) return false;
    SDL_Keycode s = k.keysym.sym;
    if (s == SDLK_ESCAPE) {
      close_bar();
      return true;
    }
    if (s == SDLK_RETURN || s == SDLK_KP_ENTER) {
      press(2, (k.keysym.mod & KMOD_SHIFT) != 0);
      return true;
    }
    if (s == SDLK_TAB) return true;
  }
  wick_field_handle_key(&g.field, e, g_loop.now);
  bool changed = false;
  // Drains the whole queue, so several changes from one event cause one search.
  for (int ev; (ev = wick_field_pop_event(&g.field)) != WICK_FIELD_EV_NONE;) changed |= ev == WICK_FIELD_EV_CHANGED;
  if (changed) {
    g.stale = true;
    search(0);
  }
  return true;
}

bool on_mouse(const SDL_Event *e) {
  float x = 0, y = 0;
  bool on_it = false;
  if (!overlay_mouse(&g.ov, e, scale(), &x, &y, &on_it)) return false;
  if (!on_it) {
    // A press elsewhere gives the keyboard back; the bar stays.
    if (e->type == SDL_MOUSEBUTTONDOWN && g.field.focused) give_page_keys();
    // Releasing off the bar forgets the pressed button, so a later release over it does nothing.
    if (e->type == SDL_MOUSEBUTTONUP) g.pressed = 0;
    return false;
  }
  if (e->type == SDL_MOUSEBUTTONDOWN && inside(g.field_rect, x, y) && !g.field.focused) focus_field();
  if (wick_field_handle_event(&g.field, e, x, y, g_loop.now)) return true;
  int at = inside(g.prev_rect, x, y) ? 1 : inside(g.next_rect, x, y) ? 2 : inside(g.close_rect, x, y) ? 3 : 0;
  if (e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT) g.pressed = at;
  if (e->type == SDL_MOUSEBUTTONUP && e->button.button == SDL_BUTTON_LEFT) {
    int was = g.pressed;
    g.pressed = 0;
    // A button acts only when press and release land on the same one: down on "<" and up on ">"
    // gives was 1, at 2, and no step.
    if (at && at == was) press(at, false);
  }
  return true;
}

void update_count() {
  const webview_find_state *f = webview_find_get();
  if (f->answers != g.answers_seen) {
    g.answers_seen = f->answers;
    // Clearing the field also sends a search, and its answer must not show as "NO MATCHES".
    if (!*wick_field_text(&g.field)) g.count[0] = 0;
    else if (f->count == 0) std::snprintf(g.count, sizeof g.count, "NO MATCHES");
    else std::snprintf(g.count, sizeof g.count, "%d OF %d", f->index, f->count);
  }
  // A new document has none of the marks: say nothing until the next search.
  const char *url = webview_get_state()->url;
  // search stores the address it ran on. This check comes after the answer is formatted, so a
  // count arriving along with a new address is wiped in the same frame.
  if (g.page_url != url) {
    g.page_url = url;
    g.stale = true;
    g.count[0] = 0;
  }
}

void draw() {
  overlay &o = g.ov;
  if (!overlay_begin(&o, scale())) return;
  wick_painter *p = o.painter;
  const wick_color *pal = wick_theme_palette();
  wick_draw_rect_outline(p, 0, 0, o.w, o.h, 1, &pal[5]);
  float px = 0, py = 0;
  // px and py are used only when over is true; the buttons' hover test relies on that too.
  bool over = g_loop.pointer_in_window &&
              overlay_point(&o, (int)(g_loop.pointer_x * scale()), (int)(g_loop.pointer_y * scale()), scale(), &px, &py);
  wick_field_draw(p, o.text, &g.field, &g.field_rect, nullptr, over && inside(g.field_rect, px, py), g_loop.now,
                  g_loop.reduce_motion);
  if (g.count[0]) {
    // The colour is chosen by comparing the text, so this string must match the one update_count
    // writes.
    const wick_color &c = std::strcmp(g.count, "NO MATCHES") == 0 ? pal[9] : pal[6];
    wick_draw_pixel_text(p, g.count, g.field_rect.x + g.field_rect.w - 8, g.field_rect.y + g.field_rect.h / 2 - 3.5f,
                         1, &c, 2);
  }
  auto button = [&](const wick_rect &r, const char *label, uint32_t id) {
    bool hover = over && inside(r, px, py);
    wick_ui_button(p, &o.anim, id, &r, label, false, nullptr, hover, hover && g_loop.left_held, false, g_loop.dt,
                   g_loop.reduce_motion);
    wick_hit_add(&r, WICK_HIT_CLICK);
  };
  button(g.prev_rect, "<", wick_ui_id("find_bar prev", 3));
  button(g.next_rect, ">", wick_ui_id("find_bar next", 3));
  button(g.close_rect, "X", wick_ui_id("find_bar close", 3));
  overlay_end(&o);
}

}  // namespace

bool find_bar_is_open(void) { return g.open; }
// Points into the live buffer, which later searches and frames overwrite; copy it to keep it.
const char *find_bar_count_text(void) { return g.count; }

bool find_bar_route(const SDL_Event *e) {
  // Tested before the open check, so the shortcut works while the bar is closed; when open, it
  // focuses the field and searches again. Key repeats don't count.
  if (e->type == SDL_KEYDOWN && !e->key.repeat && e->key.keysym.sym == SDLK_f &&
      (e->key.keysym.mod & KMOD_CTRL) && !(e->key.keysym.mod & (KMOD_ALT | KMOD_SHIFT | KMOD_GUI))) {
    open_bar();
    return true;
  }
  if (!g.open) return false;
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING: return g.field.focused && on_key(e);
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return on_mouse(e);
    default: return false;
  }
}

void find_bar_frame(void) {
  if (!g.open || !g_app.window || g_loop.page_fullscreen) {
    overlay_place(&g.ov, 0, 0, 0, 0, scale(), false);
    return;
  }
  update_count();
  float W = g_app.window->width;
  // A 1000 wide window gives w 400 at x 584; a 300 wide one gives w 284 at x 0. The right margin
  // stays 16.
  float w = std::min(kW, W - 16);
  overlay_place(&g.ov, W - w - 16, 52, w, kH, scale(), true);
  // With w 400 the field spans 7 to 300, and the buttons start at 306, 336 and 366, each 26 wide
  // with a gap of 4.
  g.field_rect = wick_rect{7, 7, w - 7 - 3 * 30 - 10, 28};
  g.prev_rect = wick_rect{w - 3 * 30 - 4, 8, 26, 26};
  g.next_rect = wick_rect{w - 2 * 30 - 4, 8, 26, 26};
  g.close_rect = wick_rect{w - 30 - 4, 8, 26, 26};
  draw();
}

void find_bar_reset(void) { overlay_reset(&g.ov); }

void find_bar_destroy(void) {
  wick_field_forget(&g.field);
  overlay_destroy(&g.ov);
  // Set directly rather than through close_bar, which would also call webview_find and hand the
  // keyboard to the page.
  g.open = false;
}
