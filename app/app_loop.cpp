// The main loop: event routing, the per-turn steps, the frame.
//
//   turn:  drain + route events -> typing guard -> state table and file checks -> history recorder
//          -> page events -> first-ready actions -> address commit -> media fetch and media window
//          -> control service, page actions, MCP -> frame + present -> layout when dirty
#include "app/app_loop.h"

#include "app/agent/agent.h"
#include "app/app_exit.h"
#include "app/app_devtools.h"
#include "app/app_downloads.h"
#include "app/app_main.h"
#include "app/app_media.h"
#include "app/app_notice.h"
#include "app/app_state.h"
#include "app/bar.h"
#include "app/bookmarks.h"
#include "app/card.h"
#include "app/chrome.h"
#include "app/errpage.h"
#include "app/fault_view.h"
#include "app/find_bar.h"
#include "app/history.h"
#include "app/library.h"
#include "app/picker_menu.h"
#include "app/host/webview.h"
#include "app/host/webview_devtools.h"
#include "app/page_overlay.h"
#include "app/page_prompt.h"
#include "app/pointer.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/settings_window.h"
#include "app/window_drag.h"
#include "app/zelk.h"
#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_fingerprint.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_key.h"
#include "kit/draw/wick_text.h"
#include "kit/draw/wick_window.h"
#include "media/media_dl.h"
#include "media/vantrel.h"
#include "platform/plat_desktop_prefs.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"
#include "platform/plat_signal.h"
#include "platform/plat_surface.h"
#include "platform/plat_window_pointer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

app_loop_state g_loop;

// History recorder and first-ready state.
static char g_last_address[600];
static char g_pending_address[600];
static double g_pending_time;
static bool g_first_ready_done;
static bool g_greeting_shown;
static bool g_left_was_held;
// Page-media fetch.
static bool g_fetching, g_open_as_media;
// Media a page reported is fetched for that page only: leaving the page ends the fetch, so a
// stream that never ends holds up no later download.
static std::string g_fetch_page;
static std::string g_fetch_url;  // what the running fetch asked for
static bool g_fetch_left;
// Media asked for while an abandoned fetch winds down starts as soon as that one has ended.
static struct {
  std::string url;
  bool open_as_media, page_bound;
} g_fetch_next;
static int64_t g_fetch_received, g_fetch_total;
static double g_fetch_fail_until;
// Last media-window values written to the layout.
static bool g_media_open_seen;
static int g_media_scope_seen;
static float g_media_volume_seen = -1;
static session_rect g_saved_media_rect;

void app_loop_init(void) {
  g_loop = app_loop_state{};
  g_loop.motion_probe = -10;  // the first frame probes
  g_last_address[0] = g_pending_address[0] = 0;
  g_first_ready_done = false;
  history_set_clear_hook([](void *) { g_last_address[0] = 0; }, nullptr);
}

bool app_loop_media_rect(session_rect *out) {
  if (g_loop.vantrel_mode) {
    *out = g_saved_media_rect;
    return true;
  }
  if (!g_app.media) return false;
  wick_placement p{};
  vantrel_get_rect(&p, g_app.media);
  *out = session_rect{p.x, p.y, p.w, p.h, p.maximized, p.valid, true};
  return true;
}

// ---------------------------------------------------------------- window actions the bar uses

void app_bar_minimize(void) { wick_win_minimize(g_app.window); }
void app_bar_toggle_maximize(void) { wick_win_toggle_maximize(g_app.window); }
bool app_bar_maximized(void) { return g_app.window && g_app.window->maximized; }
float app_bar_window_scale(void) { return g_app.window ? g_app.window->dpi_scale : 1; }
float app_bar_window_width(void) { return g_app.window ? g_app.window->width : 0; }
int app_bar_window_pixels_w(void) { return g_app.window ? g_app.window->pixel_w : 0; }
int app_bar_window_pixels_h(void) { return g_app.window ? g_app.window->pixel_h : 0; }
void app_library_toggle(void) { library_toggle(); }
void app_show_help(bool open) { settings_show_page(open ? SETTINGS_PAGE_HELP : -1); }
// WHAT'S NEW on the card opens the release notes of the settings window.
void app_settings_show_new(void) { settings_show_page(SETTINGS_PAGE_NEW); }
SDL_Renderer *app_card_renderer(void) { return g_app.window ? g_app.window->renderer : nullptr; }

// F1 and the ? toggle the help page.
static void help_key(void) {
  const settings_window_view *v = settings_window_get();
  app_show_help(!(v->shown && v->page == SETTINGS_PAGE_HELP));
}

void app_zelk_press(int) {
  if (zelk_press(g_loop.now)) app_navigate_typed(zelk_page_url);
}

// A press on the bar's empty stretch drags the main window once the pointer moves: the window
// manager moves it.
void app_bar_start_window_drag(void) {
  if (g_app.window) window_drag_arm(g_app.window->sdl_window, g_app.window->dpi_scale);
}

// ---------------------------------------------------------------- shortcuts

// F12 or Ctrl+Shift+I: DevTools, wherever the keyboard is.
static bool is_devtools_key(const SDL_KeyboardEvent &k) {
  Uint16 mod = k.keysym.mod;
  bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT, shift = mod & KMOD_SHIFT;
  return (k.keysym.sym == SDLK_F12 && !ctrl && !alt && !shift) || (ctrl && shift && !alt && k.keysym.sym == SDLK_i);
}

// Keyboard shortcuts of the main window (key-down, no repeat); true when one acted.
static bool handle_shortcut(const SDL_KeyboardEvent &k, bool to_bar) {
  if (k.repeat) return false;
  SDL_Keycode key = k.keysym.sym;
  Uint16 mod = k.keysym.mod;
  bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT, shift = mod & KMOD_SHIFT;
  if (key == SDLK_ESCAPE) {
    if (to_bar) {
      bar_unfocus_to_page(true);
      return true;
    }
    if (!g_loop.page_fullscreen && g_settings.esc_bar) {
      bar_open();
      return true;
    }
    return false;
  }
  if ((ctrl && key == SDLK_l) || (alt && key == SDLK_d) || key == SDLK_F6) {
    bar_open();
    return true;
  }
  if (ctrl && !alt && key == SDLK_d) {
    bookmarks_toggle_current();
    return true;
  }
  if (ctrl && key == SDLK_w) {
    app_quit("Ctrl+W");
    return true;
  }
  if (ctrl && key == SDLK_n) {
    session_new_window(shift);
    return true;
  }
  if (is_devtools_key(k)) {
    app_devtools_open();
    return true;
  }
  if (ctrl && key == SDLK_COMMA) {
    settings_toggle();
    return true;
  }
  if (key == SDLK_F1 && !ctrl && !alt) {
    help_key();
    return true;
  }
  if (ctrl && key == SDLK_h) {
    library_toggle_history();
    return true;
  }
  if (ctrl && shift && key == SDLK_b) {
    library_toggle();
    return true;
  }
  return false;
}

// Keys queued by the page's accelerator handler while the page has the keyboard.
static void page_key(int vk, int mods) {
  bool ctrl = mods & 1, shift = mods & 2;
  if (ctrl && !shift) {
    if (vk == 'W') app_quit("Ctrl+W on the page");
    else if (vk == 'N') session_new_window(false);
    else if (vk == 'D') bookmarks_toggle_current();
    else if (vk == 'H') library_toggle_history();
    else if (vk == 0xBC) settings_toggle();
    else bar_open();  // Ctrl+L and the other queued keys
    return;
  }
  if (ctrl && shift) {
    if (vk == 'N') session_new_window(true);
    else if (vk == 'B') library_toggle();
    else if (vk == 'I') app_devtools_open();
    return;
  }
  if (vk == 0x7B) {
    app_devtools_open();
  } else if (vk == 0x1B) {
    if (!g_loop.page_fullscreen && g_settings.esc_bar) bar_open();
  } else if (vk == 0x70) {
    help_key();
  } else {
    bar_open();  // F6, Alt+D
  }
}

// ---------------------------------------------------------------- routing

static bool bar_surface_point(int wx, int wy, float *bx, float *by) {
  if (!g_bar.surface || !plat_surface_shown(g_bar.surface)) return false;
  int x, y, w, h;
  plat_surface_rect(g_bar.surface, &x, &y, &w, &h);
  if (wx < x || wy < y || wx >= x + w || wy >= y + h) return false;
  float s = g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1;
  *bx = (float)(wx - x) / s;
  *by = (float)(wy - y) / s;
  return true;
}

static bool card_owns_event(const SDL_Event *e) {
  int wx = e->type == SDL_MOUSEMOTION ? e->motion.x : e->button.x;
  int wy = e->type == SDL_MOUSEMOTION ? e->motion.y : e->button.y;
  if (!g_card.surface || plat_surface_at(g_app.window->renderer, wx, wy) != g_card.surface) return false;
  if (e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT) {
    g_card_in.pressed = true;
    app_want_frames(0.1);  // the press is read by the next frame
  }
  return true;
}

// The card's inputs from this frame's pointer and window, then its frame.
static void card_frame_step(void) {
  card_inputs &in = g_card_in;
  in.now = g_loop.now;
  in.scale = g_loop.scale > 0 ? g_loop.scale : 1;
  in.client_h = g_loop.height;
  in.library_slide = 0;
  in.page_fullscreen = g_loop.page_fullscreen;
  in.media_mode = g_loop.vantrel_mode;
  in.engine_ready = webview_get_state()->ready;
  in.left_held = g_loop.left_held;
  in.reduce_motion = g_loop.reduce_motion;
  in.pointer_over = false;
  if (g_loop.pointer_in_window && g_card.surface) {
    int px = (int)(g_loop.pointer_x * in.scale), py = (int)(g_loop.pointer_y * in.scale);
    if (plat_surface_at(g_app.window->renderer, px, py) == g_card.surface) {
      int x, y, w, h;
      plat_surface_rect(g_card.surface, &x, &y, &w, &h);
      in.pointer_over = true;
      in.pointer_x = (px - x) / in.scale;
      in.pointer_y = (py - y) / in.scale;
    }
  }
  card_frame();
}

static bool is_main_window_event(const SDL_Event *e) {
  Uint32 id = 0;
  switch (e->type) {
    case SDL_MOUSEMOTION: id = e->motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = e->button.windowID; break;
    default: return true;
  }
  return g_app.window && id == SDL_GetWindowID(g_app.window->sdl_window);
}

bool app_route_event(const SDL_Event *e) {
  if (e->type == SDL_MOUSEMOTION && is_main_window_event(e)) chrome_pointer_moved(e->motion.x, e->motion.y);
  if (webview_handle_event(e)) return true;
  if (e->type == SDL_RENDER_DEVICE_RESET && g_app.media) vantrel_render_reset(g_app.media);
  if (g_app.media && vantrel_handle_event(g_app.media, e)) return true;
  if (g_app.window && wick_win_handle_event(g_app.window, e)) return true;
  bool pointer = e->type == SDL_MOUSEMOTION || e->type == SDL_MOUSEBUTTONUP;
  if (pointer && webview_page_holds_press() && is_main_window_event(e) &&
      (e->type == SDL_MOUSEBUTTONUP || !picker_menu_is_open()))
    return webview_page_input(e);
  // SDL turns an ending signal into SDL_QUIT too; one that arrives within the turn says its name.
  if (e->type == SDL_QUIT) {
    if (plat_signal_last()) app_quit_on_signal();
    else app_quit("SDL_QUIT from the desktop");
  } else if (g_app.window && g_app.window->quit_requested) {
    app_quit("the main window was closed");
  }
  if (settings_on_event(e, g_loop.now)) return true;
  if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) {
    wick_draw_reset(g_app.painter);
    wick_draw_reset(g_bar.painter);
    wick_text_clear(g_bar.text);
    plat_surface_reset(g_bar.surface);
    find_bar_reset();
    page_prompt_reset();
    errpage_reset();
    page_overlay_reset();
    wick_draw_reset(g_card.painter);
    plat_surface_reset(g_card.surface);
    library_reset();
  }
  // The page's question comes first: it holds the page until answered.
  if (page_prompt_route(e)) return true;
  bool page_blocked = page_prompt_blocks_page();
  if (!page_blocked && page_overlay_route(e, g_loop.scale, g_loop.now)) return true;
  if (!page_blocked && is_main_window_event(e) && picker_menu_event(e)) return true;
  if (!page_blocked && find_bar_route(e)) return true;
  if (library_on_event(e)) return true;

  bool typing = g_bar.field.focused;
  bool key_event = e->type == SDL_KEYDOWN || e->type == SDL_KEYUP || e->type == SDL_TEXTEDITING ||
                   e->type == SDL_TEXTINPUT;
  if (typing && key_event) {
    if (e->type == SDL_KEYDOWN && !e->key.repeat && is_devtools_key(e->key)) {
      app_devtools_open();
      return true;
    }
    if (!wick_key_dispatch(e)) wick_field_handle_key(&g_bar.field, e, g_loop.now);
    if (e->type == SDL_TEXTINPUT) bar_complete();
    bar_poll_commit();
    return true;
  }

  if ((e->type == SDL_MOUSEMOTION || e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) &&
      is_main_window_event(e)) {
    if (window_drag_event(e)) return true;
    int wx = e->type == SDL_MOUSEMOTION ? e->motion.x : e->button.x;
    int wy = e->type == SDL_MOUSEMOTION ? e->motion.y : e->button.y;
    float s = g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1;
    if (app_notice_event(e, (float)wx / s, (float)wy / s)) return true;
    float bx, by;
    if (bar_surface_point(wx, wy, &bx, &by)) {
      g_bar.pointer_in_bar = true;
      if (bar_mouse_event(e, bx, by)) return true;
    }
  }

  if ((e->type == SDL_MOUSEMOTION || e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) &&
      is_main_window_event(e) && card_owns_event(e))
    return true;  // the card reads its presses each frame; the page never sees them
  if (is_main_window_event(e) && g_app.window && app_downloads_event(e, g_app.window->dpi_scale)) return true;
  if (errpage_takes_mouse(e)) return true;
  // While the page has the keyboard its keys reach the browser only through the page's accelerator
  // filter, as the engine's own window would give them: Esc then reaches the page as well.
  if (key_event && !page_blocked && webview_has_focus() && webview_page_input(e)) return true;
  if (e->type == SDL_KEYDOWN && handle_shortcut(e->key, false)) return true;

  if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED && g_app.window &&
      e->window.windowID == SDL_GetWindowID(g_app.window->sdl_window)) {
    if (g_bar.field.focused)
      plat_surface_focus(g_app.window->renderer, g_bar.surface);
    else if (!library_has_focus())
      webview_focus();
  }
  if (fault_view_event(e, g_loop.scale)) return true;
  // What no module took goes to the page: input over it, keys while it has the keyboard. A press
  // that reaches the page ends typing in the bar even when it was too quick for the typing guard.
  bool taken = !page_blocked && webview_page_input(e);
  if (taken && e->type == SDL_MOUSEBUTTONDOWN && g_bar.field.focused) bar_unfocus_to_page(true);
  return taken;
}

// ---------------------------------------------------------------- per-turn steps

static void typing_guard(void) {
  bool down_edge = g_loop.left_held && !g_left_was_held;
  if (down_edge && g_bar.field.focused && g_loop.pointer_in_window && !g_bar.pointer_in_bar) bar_unfocus_to_page(true);
  g_left_was_held = g_loop.left_held;
}

static void history_recorder(void) {
  const webview_state *s = webview_get_state();
  // Only a document that was shown is history: not an address asked for, stopped or downloaded.
  const char *url = webview_shown_url();
  if (g_pending_address[0]) {
    if (s->error_kind != 0) {
      g_pending_address[0] = 0;
      g_last_address[0] = 0;  // a failed page is not history
    } else if (std::strcmp(url, g_pending_address) != 0 || (!s->loading && g_loop.now - g_pending_time >= 1)) {
      history_add(g_pending_address, std::strcmp(url, g_pending_address) == 0 ? s->title : "");
      g_pending_address[0] = 0;
    }
  }
  if (s->ready && !s->loading && !s->failed && s->error_kind == 0 && url[0] && std::strcmp(url, g_last_address) != 0) {
    // A longer address is cut: it only has to differ from the next page's.
    std::snprintf(g_last_address, sizeof g_last_address, "%.599s", url);
    if (std::strlen(url) < 600) {
      std::snprintf(g_pending_address, sizeof g_pending_address, "%s", url);
      g_pending_time = g_loop.now;
    }
  }
}

// Cuts an address at "?" or "#" and tells whether it names an audio file.
static bool is_audio_address(const char *url) {
  std::string a(url);
  a = a.substr(0, a.find_first_of("?#"));
  for (const char *ext : {".mp3", ".wav", ".flac", ".m4a", ".aif", ".aiff", ".aac"}) {
    size_t n = std::strlen(ext);
    if (a.size() > n && strcasecmp(a.c_str() + a.size() - n, ext) == 0) return true;
  }
  return false;
}

// False when the download could not start (one that already runs counts as started).
static std::string page_without_fragment(const char *url) {
  std::string u(url ? url : "");
  return u.substr(0, u.find('#'));
}

// Ends a page's fetch once its page is no longer shown.
static void fetch_note_page_left(void) {
  if (!g_fetching || g_fetch_page.empty() || g_fetch_left) return;
  if (page_without_fragment(webview_get_state()->url) == g_fetch_page) return;
  g_fetch_left = true;
  media_dl_cancel();
}

static bool start_fetch(const char *url, bool open_as_media, bool page_bound = false) {
  fetch_note_page_left();
  if (g_fetching && g_fetch_left) {
    g_fetch_next = {url, open_as_media, page_bound};
    return true;
  }
  if (g_fetching) return true;
  if (!media_dl_start(url, webview_get_state()->url)) return false;
  g_fetch_fail_until = 0;
  g_fetching = true;
  g_open_as_media = open_as_media;
  g_fetch_page = page_bound ? page_without_fragment(webview_get_state()->url) : "";
  g_fetch_url = url;
  g_fetch_left = false;
  return true;
}

bool app_media_play(const char *url) {
  if (g_fetching || !url || !url[0]) return false;
  start_fetch(url, false);
  return g_fetching;
}

static void page_events(void) {
  webview_event ev;
  while (webview_pop_event(&ev)) {
    switch (ev.kind) {
      case WEBVIEW_EVENT_KEY: page_key(ev.value, ev.mods); break;
      case WEBVIEW_EVENT_FULLSCREEN:
        g_loop.page_fullscreen = ev.on;
        if (g_app.window) SDL_SetWindowFullscreen(g_app.window->sdl_window, ev.on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        std::memset(g_bar.page_rect, 0, sizeof g_bar.page_rect);  // re-send the page bounds
        break;
      case WEBVIEW_EVENT_MEDIA:
        // Media the media window cannot take plays on in the page.
        if (!app_media_window_takes_media() || !start_fetch(ev.text, false, true)) webview_resume_page_media();
        break;
      case WEBVIEW_EVENT_MEDIA_DOC:
        if (!app_media_window_takes_media()) break;  // the page plays the document itself
        // Audio from the web is fetched whole first; when that cannot start it plays as a stream
        // instead. A local file needs no fetch: it opens as it is.
        if (std::strncmp(ev.text, "file://", 7) == 0 || !is_audio_address(ev.text) || !start_fetch(ev.text, true))
          app_enter_vantrel(ev.text);
        if (webview_get_state()->can_go_back) webview_go_back();
        break;
      case WEBVIEW_EVENT_CURSOR: g_loop.page_cursor = ev.value; break;
      case WEBVIEW_EVENT_CONTEXT_MENU: page_menu_open(g_loop.now); break;
      case WEBVIEW_EVENT_NOTICE: {
        char *line = std::strchr(ev.text, '\n');
        if (line) *line++ = 0;
        page_notice_show(ev.text, line ? line : "", g_loop.now);
        break;
      }
      default: break;
    }
  }
}

static void first_ready(void) {
  const webview_state *s = webview_get_state();
  if (!s->ready) return;
  if (g_settings.just_updated) {
    g_settings.just_updated = false;
    card_whats_new();
  }
  if (app_first_run && !g_greeting_shown) {
    g_greeting_shown = true;
    card_say("HI, I'M FIZZET", "ESC FOR THE BAR  F1 FOR HELP", CARD_MESSAGE, 14);
  }
  if (!g_first_ready_done) {
    g_first_ready_done = true;
    if (app_fresh && std::strncmp(app_url, "devtools:", 9) != 0)  // a DevTools window shows its front end
      bar_open();
    else if (!g_bar.field.focused)
      webview_focus();
  }
  // The session keeps the page shown, never an address that has not (or never) loaded.
  const char *url = webview_shown_url();
  if (!s->loading && url[0] && std::strcmp(url, app_url) != 0 && std::strncmp(url, "about:", 6) != 0) {
    app_set_url(url);
    layout_dirty = true;
  }
}

static void media_fetch_progress(void) {
  if (!g_fetching) return;
  fetch_note_page_left();
  char path[plat_path_max + 1];
  int st = media_dl_poll(&g_fetch_received, &g_fetch_total, path, sizeof path);
  if ((st == MEDIA_DL_DONE || st == MEDIA_DL_FAILED) && g_fetch_left) {
    g_fetching = g_open_as_media = false;  // the page it was for is gone: nothing to open or resume
    std::string next = std::move(g_fetch_next.url);
    g_fetch_next.url.clear();
    if (!next.empty() && !start_fetch(next.c_str(), g_fetch_next.open_as_media, g_fetch_next.page_bound) &&
        g_fetch_next.page_bound)
      webview_resume_page_media();
    return;
  }
  if (st == MEDIA_DL_DONE) {
    g_fetching = false;
    if (g_open_as_media) {
      g_open_as_media = false;
      app_enter_vantrel(path);
    } else if (g_app.media) {
      if (!vantrel_is_open(g_app.media)) vantrel_set_open(g_app.media, true);
      vantrel_open_media(g_app.media, path);
    }
  } else if (st == MEDIA_DL_FAILED) {
    bool document = g_open_as_media;
    g_fetching = g_open_as_media = false;
    g_fetch_fail_until = g_loop.now + 2.5;
    // A media document the user opened still plays: as a stream, when it could not be kept.
    if (document) app_enter_vantrel(g_fetch_url.c_str());
    else webview_resume_page_media();
  }
}

static void media_window_tick(void) {
  if (!g_app.media) return;
  vantrel_frame(g_app.media, g_loop.now, g_loop.dt, g_loop.reduce_motion);
  if (g_loop.vantrel_mode && !vantrel_is_open(g_app.media)) {
    g_loop.vantrel_mode = false;
    wick_placement r{};
    vantrel_get_rect(&r, g_app.media);
    if (r.valid && !r.maximized) {
      SDL_SetWindowPosition(g_app.window->sdl_window, r.x, r.y);
      SDL_SetWindowSize(g_app.window->sdl_window, r.w, r.h);
    }
    if (g_saved_media_rect.valid) {
      const session_rect &m = g_saved_media_rect;
      wick_placement p{m.x, m.y, m.w, m.h, m.maximized, m.valid};
      vantrel_set_rect(g_app.media, &p);
    }
    wick_win_show(g_app.window);
    webview_focus();
  }
  bool open = vantrel_is_open(g_app.media);
  int scope = vantrel_scope_mode(g_app.media);
  float volume = vantrel_volume(g_app.media);
  if (open != g_media_open_seen || scope != g_media_scope_seen || std::fabs(volume - g_media_volume_seen) > 0.0005f) {
    g_media_open_seen = open;
    g_media_scope_seen = scope;
    g_media_volume_seen = volume;
    layout_dirty = true;
  }
}

void app_enter_vantrel(const char *address) {
  if (!g_app.window) return;
  wick_placement here = wick_win_get_placement(g_app.window);
  if (!g_app.media) return;
  if (!g_loop.vantrel_mode) {
    wick_placement own{};
    vantrel_get_rect(&own, g_app.media);
    g_saved_media_rect = session_rect{own.x, own.y, own.w, own.h, own.maximized, own.valid, true};
    here.maximized = false;
    vantrel_set_rect(g_app.media, &here);
  }
  if (!vantrel_is_open(g_app.media)) vantrel_set_open(g_app.media, true);
  vantrel_open_media(g_app.media, address);
  if (!g_loop.vantrel_mode) {
    g_loop.vantrel_mode = true;
    g_media_open_seen = true;
    if (g_bar.field.focused) bar_unfocus_to_page(false);
    wick_win_hide(g_app.window);
  }
}

// ---------------------------------------------------------------- whether a turn draws

static double loop_clock(void) { return app_clock_seconds() - g_app.clock_base + 100; }

void app_want_frames(double seconds) { g_loop.frames_until = std::max(g_loop.frames_until, loop_clock() + seconds); }

void app_want_frame_in(double seconds) {
  double at = loop_clock() + std::max(0.0, seconds);
  if (g_loop.frame_at <= 0 || at < g_loop.frame_at) g_loop.frame_at = at;
}

// What was on the page when a frame was last drawn.
static uint64_t g_page_frames_drawn = ~0ull;
static uint64_t g_page_look_drawn;

static uint64_t page_look(const webview_state *page) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the states drawn over the page
  auto mix = [&h](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
  mix(page->loading);
  mix(page->failed);
  for (const char *c = page->message; *c; ++c) mix((uint8_t)*c);
  return h;
}

// A frame is drawn only when something on it may have changed and the display can take one: input
// or a window event (and a short while after it, for hovers and slides), a new page frame, a change
// of the page's loading or failure state, a surface on screen (the bar, an overlay), the agent's
// pointer or tag, a media fetch or a download banner under way. A minimised or hidden window draws
// nothing; turns that draw nothing still run every step, so replies and requests never wait for a
// frame.
static bool frame_wanted(void) {
  wick_window *w = g_app.window;
  if (!w || !g_app.painter) return false;
  if (!w->shown) return true;  // the first frame shows the window
  if (w->minimized || w->hidden) return false;
  if (!wick_win_frame_time(w)) return false;
  double now = loop_clock();
  const webview_state *page = webview_get_state();
  uint64_t frames = webview_frames_seen(), look = page_look(page);
  bool changed = frames != g_page_frames_drawn || look != g_page_look_drawn;
  g_page_frames_drawn = frames;
  g_page_look_drawn = look;
  bool asked = g_loop.frame_at > 0 && now >= g_loop.frame_at;
  bool wanted = changed || asked || now < g_loop.frames_until || plat_surface_any_shown_unpaced(w->renderer) ||
                agent_pointer_active(now) || agent_tag_text(now) || g_fetching || app_downloads_busy() ||
                app_notice_busy() || page_overlay_busy() || picker_menu_is_open();
  // The self-paced surfaces drawn in this frame ask for their next one.
  if (wanted) g_loop.frame_at = 0;
  return wanted;
}

// An agent's call waiting for the page is answered before the next frame: drawing and presenting
// a frame takes longer than the page's answer, which would wait behind it. A frame is held this way
// at most kAgentHold, so an agent calling without pause never stops the window.
static bool frame_held_for_agent(void) {
  static constexpr double kAgentHold = 0.008;
  static double held_since = -1;
  double now = app_clock_seconds();
  if (agent_pending_count() == 0 || (held_since >= 0 && now - held_since > kAgentHold)) {
    if (agent_pending_count() == 0) held_since = -1;
    return false;
  }
  if (held_since < 0) held_since = now;
  return true;
}

// ---------------------------------------------------------------- one turn

void app_turn(void) {
  app_quit_on_signal();
  g_loop.now = loop_clock();  // the steps keep time whether or not this turn draws
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Input and window events; the engine's wake-ups (user events) show up as page frames or state.
    if (e.type < SDL_USEREVENT) app_want_frames(0.5);
    app_route_event(&e);
  }
  // A minimised or hidden window (the media window's turn) has the engine send no frames.
  if (g_app.window) webview_set_visible(!(g_app.window->minimized || g_app.window->hidden));
  webview_tick();
  webview_devtools_poll();
  typing_guard();
  if (g_bar.field.focused && g_app.window && g_app.window->focused)
    plat_surface_focus(g_app.window->renderer, g_bar.surface);
  app_turn_files();
  history_recorder();
  app_media_sync();
  page_events();
  picker_menu_turn();
  first_ready();
  bar_poll_commit();
  media_fetch_progress();
  media_window_tick();
  app_turn_services();

  if (!frame_held_for_agent() && frame_wanted()) {
    app_frame();
    app_turn_agent();  // a call that came in while the frame was drawn is not held up by the present
    wick_win_present(g_app.window);
    app_turn_agent();  // nor is an answer the page gave meanwhile
    if (g_app.window && !g_app.window->shown) wick_win_show_first(g_app.window);
  } else if (!settings_window_get()->shown) {
    wick_win_pace(g_app.window);  // a shown settings window paces the turn with its own present
  }
  settings_frame(g_loop.now, g_loop.reduce_motion);

  if (layout_dirty) {
    layout_save();
    layout_dirty = false;
  }
  plat_reap_children();
}

void app_redraw_callback(void) {
  app_frame();
  wick_win_present(g_app.window);
}

// ---------------------------------------------------------------- the frame

// The agent's virtual pointer and the bar's agent tag, as the page actions last set them.
static void agent_marks(void) {
  const agent_pointer *ap = agent_pointer_state();
  if (ap && agent_pointer_active(g_loop.now)) {
    g_loop.agent_pointer_until = ap->until;
    g_loop.agent_x = ap->x;
    g_loop.agent_y = ap->y;
  }
  const char *tag = agent_tag_text(g_loop.now);
  g_bar_in.agent_tag_until = tag ? g_loop.now + 0.05 : 0;
  std::snprintf(g_bar_in.agent_tool, sizeof g_bar_in.agent_tool, "%s", tag ? tag : "");
}

static void frame_pointer(void) {
  g_loop.pointer_in_window = false;
  g_bar.pointer_in_bar = false;
  int gx, gy;
  Uint32 buttons = SDL_GetGlobalMouseState(&gx, &gy);
  // SDL reports buttons already swapped for a left-handed desktop.
  g_loop.left_held = (buttons & SDL_BUTTON_LMASK) != 0;
  SDL_Window *sw = g_app.window ? g_app.window->sdl_window : nullptr;
  if (!sw) return;
  float s = g_loop.scale > 0 ? g_loop.scale : 1;
  // The pointer's real position: SDL's last motion goes stale when the window moves or is maximised
  // under a pointer that stays still.
  int lx = 0, ly = 0;
  plat_window_pointer(sw, &lx, &ly);
  if (SDL_GetMouseFocus() == sw && !g_app.window->minimized && lx >= 0 && ly >= 0 &&
      lx < g_app.window->pixel_w && ly < g_app.window->pixel_h) {
    g_loop.pointer_in_window = true;
    g_loop.pointer_x = (float)lx / s;
    g_loop.pointer_y = (float)ly / s;
  }
  if (g_loop.now < g_loop.agent_pointer_until) {
    g_loop.pointer_in_window = true;
    g_loop.pointer_x = g_loop.agent_x * g_loop.width;
    g_loop.pointer_y = g_loop.agent_y * g_loop.height;
    lx = (int)(g_loop.pointer_x * s);
    ly = (int)(g_loop.pointer_y * s);
  }
  float bx, by;
  if (g_loop.pointer_in_window && bar_surface_point(lx, ly, &bx, &by)) {
    g_bar.pointer_in_bar = true;
    g_bar.pointer_x = bx;
    g_bar.pointer_y = by;
  }
}

static void fill_bar_inputs(void) {
  bar_inputs &in = g_bar_in;
  in.now = g_loop.now;
  in.dt = g_loop.dt;
  in.reduce_motion = g_loop.reduce_motion;
  in.left_held = g_loop.left_held;
  in.pointer_in_window = g_loop.pointer_in_window;
  in.pointer_x = g_loop.pointer_x;
  in.pointer_y = g_loop.pointer_y;
  in.foreground = g_app.window->focused;
  in.page_fullscreen = g_loop.page_fullscreen;
  in.library_slide = library_slide();
  in.library_open = g_session.library_open;
  in.fetching = g_fetching;
  in.fetch_received = g_fetch_received;
  in.fetch_total = g_fetch_total;
  in.fetch_fail_until = g_fetch_fail_until;
  in.zelk_state = zelk_state();
  in.help_open = settings_window_get()->shown && settings_window_get()->page == SETTINGS_PAGE_HELP;
  in.reveal_strip = g_settings.reveal;
}

void app_frame(void) {
  if (!g_app.window || !g_app.painter) return;
  double t = loop_clock();
  g_loop.dt = g_loop.last_frame > 0 ? (float)std::min(0.1, t - g_loop.last_frame) : 1.0f / 60;
  g_loop.last_frame = t;
  g_loop.now = t;
  ++g_loop.frames_drawn;

  wick_win_refresh(g_app.window);
  g_loop.width = g_app.window->width;
  g_loop.height = g_app.window->height;
  g_loop.scale = g_app.window->dpi_scale;
  webview_set_scale(g_loop.scale);

  if (g_loop.now - g_loop.motion_probe > 1) {
    g_loop.reduce_motion = plat_reduce_motion();
    g_loop.motion_probe = g_loop.now;
  }
  g_app.window->reduce_motion = g_loop.reduce_motion;

  agent_marks();
  frame_pointer();
  fill_bar_inputs();
  bar_reveal();
  bar_layout();

  const wick_color &bg = wick_theme_palette()[0];
  SDL_Renderer *r = g_app.window->renderer;
  SDL_SetRenderDrawColor(r, (Uint8)(bg.r * 255), (Uint8)(bg.g * 255), (Uint8)(bg.b * 255), 255);
  SDL_RenderClear(r);
  webview_draw(r);

  const webview_state *page = webview_get_state();
  wick_draw_begin(g_app.painter, 0, 0, g_loop.scale);
  fault_view_draw(g_app.painter, g_loop.width, g_loop.height, g_loop.now);
  app_downloads_draw(g_app.painter, r, g_loop.width, g_loop.height, g_loop.now, g_loop.dt, g_loop.reduce_motion);
  uint8_t loading = page->loading;
  wick_draw_fold(g_app.painter, &loading, 1);
  app_notice_frame(g_app.painter, g_loop.now, g_loop.dt, g_loop.width, g_loop.height, g_loop.reduce_motion);
  wick_draw_end(g_app.painter);

  picker_menu_draw();

  wick_hit_select_window(g_app.window->sdl_window);
  errpage_frame();
  if (g_bar.shown) bar_draw();
  library_frame();
  find_bar_frame();
  page_prompt_frame();
  card_frame_step();
  plat_surface_composite(r);
  page_overlay_draw(g_loop.width, g_loop.height, g_loop.scale, g_loop.now, g_loop.dt, g_loop.reduce_motion);
  wick_draw_begin(g_app.painter, 0, 0, 1);
  chrome_place(g_app.painter, page->loading, g_bar.shown, g_loop.now);
  wick_draw_end(g_app.painter);
  cursor_overlay_frame();
}
