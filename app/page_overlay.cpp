// The page's context menu and notices, drawn by the main window's painter over the page.
#include "app/page_overlay.h"

#include "app/app_devtools.h"
#include "app/app_notice.h"

#include "app/app_main.h"
#include "app/host/webview.h"
#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_text.h"
#include "kit/draw/wick_window.h"
#include "kit/ui/wick_clipboard.h"
#include "kit/ui/wick_menu.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace {

// Numbered from 1, so the zero id of a blank wick_menu_item matches no case in act.
enum menu_id {
  ID_OPEN_LINK = 1,
  ID_COPY_LINK,
  ID_OPEN_IMAGE,
  ID_COPY_IMAGE,
  ID_CUT,
  ID_COPY,
  ID_PASTE,
  ID_SELECT_ALL,
  ID_BACK,
  ID_FORWARD,
  ID_RELOAD,
  ID_INSPECT,
};

// The menu is set up at the first opening and the text system at the first draw after it. This
// type is local to the unnamed namespace and is not the overlay of app/overlay.h.
struct overlay {
  bool ready = false;
  wick_menu menu;
  wick_text *text = nullptr;
  webview_context at{};  // what the open menu is about (the page's report may change meanwhile)
};

overlay g_ov;

// The ready flag also guards the other functions here, which leave the menu alone until it has
// been set up.
void ensure_ready() {
  if (g_ov.ready) return;
  g_ov.ready = true;
  wick_menu_init(&g_ov.menu);
}

// The label is copied and cut to the item's buffer, but keys is stored as a bare pointer and has
// to outlive the item; the string literals passed here do.
wick_menu_item row(const char *label, int id, const char *keys = nullptr, bool disabled = false) {
  wick_menu_item it{};
  snprintf(it.label, sizeof it.label, "%s", label);
  it.id = id;
  it.shortcut = keys;
  it.disabled = disabled;
  return it;
}

// Matches the lower-case scheme at the very start. An image with a data: address fails, so it can
// be copied but gets no OPEN IMAGE row.
bool web_address(const char *url) { return strncmp(url, "http://", 7) == 0 || strncmp(url, "https://", 8) == 0 || strncmp(url, "file://", 7) == 0; }

// Works on the copy in g_ov.at, so a link or image chosen here is the one the menu was opened on,
// whatever the page has reported since.
void act(int id, double) {
  const webview_context &c = g_ov.at;
  switch (id) {
    case ID_OPEN_LINK: webview_navigate(c.link); break;
    case ID_COPY_LINK: wick_clipboard_set(c.link); break;
    case ID_OPEN_IMAGE: webview_navigate(c.image); break;
    case ID_COPY_IMAGE: wick_clipboard_set(c.image); break;
    case ID_CUT: webview_edit_command(WEBVIEW_EDIT_CUT); break;
    case ID_COPY: webview_edit_command(WEBVIEW_EDIT_COPY); break;
    case ID_PASTE: webview_edit_command(WEBVIEW_EDIT_PASTE); break;
    case ID_SELECT_ALL: webview_edit_command(WEBVIEW_EDIT_SELECT_ALL); break;
    case ID_BACK: webview_go_back(); break;
    case ID_FORWARD: webview_go_forward(); break;
    case ID_RELOAD: webview_reload(); break;
    case ID_INSPECT:
      app_devtools_open();  // says so itself when the page cannot be inspected yet
      break;
    default: break;
  }
}

}  // namespace

void page_menu_open(double now) {
  ensure_ready();
  g_ov.at = *webview_context_info();
  const webview_context &c = g_ov.at;
  // The fullest menu has 9 rows: 2 for a link, 2 for an image, 4 for an editable place and
  // INSPECT.
  wick_menu_item items[12];
  int n = 0;
  if (c.link[0]) {
    items[n++] = row("OPEN LINK", ID_OPEN_LINK);
    items[n++] = row("COPY LINK ADDRESS", ID_COPY_LINK);
  }
  if (c.image[0]) {
    if (web_address(c.image)) items[n++] = row("OPEN IMAGE", ID_OPEN_IMAGE);
    items[n++] = row("COPY IMAGE ADDRESS", ID_COPY_IMAGE);
  }
  if (c.editable) {
    items[n++] = row("CUT", ID_CUT, "CTRL\tX", !c.selection);
    items[n++] = row("COPY", ID_COPY, "CTRL\tC", !c.selection);
    // Depends on the system clipboard holding text at the moment of opening; the row is not
    // updated while the menu stays open.
    items[n++] = row("PASTE", ID_PASTE, "CTRL\tV", SDL_HasClipboardText() != SDL_TRUE);
    items[n++] = row("SELECT ALL", ID_SELECT_ALL, "CTRL\tA");
  } else if (c.selection) {
    items[n++] = row("COPY", ID_COPY, "CTRL\tC");
  }
  // Navigation rows appear only when nothing more specific applied, so a menu on a link has no
  // BACK.
  if (n == 0) {
    const webview_state *s = webview_get_state();
    items[n++] = row("BACK", ID_BACK, nullptr, !s->can_go_back);
    items[n++] = row("FORWARD", ID_FORWARD, nullptr, !s->can_go_forward);
    items[n++] = row("RELOAD", ID_RELOAD);
  }
  items[n++] = row("INSPECT", ID_INSPECT);
  float s = g_app.window && g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1;
  // The page reports the point in device pixels and the menu takes logical units: 300 at scale 1.5
  // becomes 200.
  wick_menu_open(&g_ov.menu, (float)c.x / s, (float)c.y / s, items, n, now);
}

// The pointers lead into the menu's own items, so they are good only until the menu is filled
// again or freed. Before the first opening the count is 0.
int page_menu_labels(const char **labels, int max) {
  int n = 0;
  for (int i = 0; g_ov.ready && i < g_ov.menu.top_count && n < max; ++i) {
    const wick_menu_item &it = g_ov.menu.items[g_ov.menu.top[i]];
    labels[n++] = it.label;
  }
  return n;
}

bool page_menu_is_open(void) { return g_ov.ready && wick_menu_is_open(&g_ov.menu); }

bool page_overlay_route(const SDL_Event *e, float scale, double now) {
  if (!page_menu_is_open()) return false;
  // Keys and the wheel bring no point to this function, so they go to the menu with the last
  // pointer position it knew.
  float x = g_ov.menu.pointer_x, y = g_ov.menu.pointer_y;
  switch (e->type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: wick_event_point(e, scale, &x, &y); break;
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING: break;
    // The menu sees window events, but they are reported as not taken so that the caller handles
    // them as well.
    case SDL_WINDOWEVENT: wick_menu_handle_event(&g_ov.menu, e, x, y, now); return false;  // focus lost closes it
    default: return false;
  }
  wick_menu_handle_event(&g_ov.menu, e, x, y, now);
  // Asked after each event the menu was given; a negative value means that no row was chosen.
  int chosen = wick_menu_take_choice(&g_ov.menu);
  if (chosen >= 0) act(chosen, now);
  return true;
}

// Page notices take their turn on the window's one banner.
void page_notice_show(const char *title, const char *line, double) { app_notice_say(title, line); }

bool page_overlay_busy(void) { return g_ov.ready && g_ov.menu.open; }

// Draws with the main window's painter but its own text system. If that cannot be created, nothing
// is drawn and the next frame tries again.
void page_overlay_draw(float width, float height, float scale, double now, float dt, bool instant) {
  if (!g_ov.ready || !g_app.window || !g_app.painter) return;
  if (!g_ov.text) g_ov.text = wick_text_create(g_app.window->renderer);
  if (!g_ov.text) return;
  wick_draw_begin(g_app.painter, 0, 0, scale);
  wick_rect bounds{0, 0, width, height};
  wick_menu_draw(g_app.painter, g_ov.text, &g_ov.menu, &bounds, now, dt, instant);
  wick_draw_end(g_app.painter);
  wick_text_tick(g_ov.text);
}

// Only the text system is reset here, since the painter belongs to g_app.
void page_overlay_reset(void) {
  if (g_ov.text) wick_text_clear(g_ov.text);
}

// Ends with a fresh state, ready flag included, so a later page_menu_open sets the menu up again.
void page_overlay_shutdown(void) {
  if (g_ov.ready) wick_menu_free(&g_ov.menu);
  wick_text_destroy(g_ov.text);
  g_ov = overlay{};
}
