#include "app/picker_menu.h"

#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/bar.h"
#include "app/host/page_picker.h"
#include "app/host/webview.h"
#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_window.h"
#include "kit/ui/wick_menu.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace {

wick_menu g_menu;
bool g_ready = false;
int64_t g_token = 0;  // the opening the page waits an answer for; 0 none
uint64_t g_page_navigations = 0;  // completed navigations when it opened
std::string g_page_url;           // and the page's address

float window_scale(void) { return g_app.window && g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1; }

void open_request(const page_picker_request &req) {
  if (!g_ready) {
    wick_menu_init(&g_menu);
    g_ready = true;
  }
  wick_menu_item items[PAGE_PICKER_ROWS] = {};
  for (int i = 0; i < req.count; ++i) {
    std::snprintf(items[i].label, sizeof items[i].label, "%s", req.rows[i].label);
    items[i].id = i;
    items[i].disabled = req.rows[i].disabled;
  }
  // The control's CSS rectangle is in the page's pixels from the view's corner; the menu opens
  // under it, in the window's logical units.
  float s = window_scale();
  float x = (float)g_bar.page_rect[0] / s + req.x, y = (float)g_bar.page_rect[1] / s + req.y + req.h;
  wick_menu_open(&g_menu, x, y, items, req.count, g_loop.now);
  if (req.hover >= 0) {
    g_menu.hover = req.hover;
    g_menu.hover_time = 1e18;  // as after keyboard moves: the pointer has not chosen it
  }
  g_token = req.token;
  g_page_navigations = (uint64_t)webview_completed_navigations();
  g_page_url = webview_get_state()->url;
}

// The page the list belongs to is going away: the menu closes without a choice.
void close_for_navigation(void) {
  if (!wick_menu_is_open(&g_menu)) return;
  const webview_state *s = webview_get_state();
  if (g_page_url == s->url && (uint64_t)webview_completed_navigations() == g_page_navigations) return;
  g_menu.open = false;
  g_menu.close_time = g_loop.now;
  g_menu.press = -1;
  g_menu.has_choice = false;
  g_menu.chosen_id = -1;
}

}  // namespace

void picker_menu_turn(void) {
  page_picker_request req;
  if (page_picker_take(&req)) {
    if (g_token) page_picker_answer(g_token, -1);
    open_request(req);
  }
  if (g_token) close_for_navigation();
  if (g_token && !wick_menu_is_open(&g_menu)) {
    int64_t token = g_token;
    g_token = 0;
    page_picker_answer(token, wick_menu_take_choice(&g_menu));
  }
}

bool picker_menu_event(const SDL_Event *e) {
  if (!g_ready || !wick_menu_is_open(&g_menu)) return false;
  float x = g_menu.pointer_x, y = g_menu.pointer_y;
  wick_event_point(e, window_scale(), &x, &y);
  return wick_menu_handle_event(&g_menu, e, x, y, g_loop.now);
}

void picker_menu_draw(void) {
  if (!g_ready || !g_app.window || !g_app.painter) return;
  // The page's list stays over the page, and under the browser's own surfaces (drawn after it).
  float s = window_scale();
  const int *page = g_bar.page_rect;
  wick_rect bounds{page[0] / s, page[1] / s, (page[2] - page[0]) / s, (page[3] - page[1]) / s};
  if (bounds.w <= 0 || bounds.h <= 0) bounds = wick_rect{0, 0, g_loop.width, g_loop.height};
  wick_draw_begin(g_app.painter, 0, 0, g_loop.scale);
  wick_menu_draw(g_app.painter, g_bar.text, &g_menu, &bounds, g_loop.now, g_loop.dt, g_loop.reduce_motion);
  wick_draw_end(g_app.painter);
}

bool picker_menu_is_open(void) { return g_ready && wick_menu_is_open(&g_menu); }
float picker_menu_anchor_y(void) { return g_ready ? g_menu.anchor_y : 0; }

void picker_menu_free(void) {
  if (g_ready) wick_menu_free(&g_menu);
  g_ready = false;
  g_token = 0;
}
