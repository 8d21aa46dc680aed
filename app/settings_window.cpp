/*
 * Runs the settings window, a borderless SDL window of its own with a settings panel, two
 * documents and the release notes as pages. settings_frame redraws the shown page and records the
 * button rectangles in g_view; settings_on_event and hit_test later compare the pointer with those
 * rectangles, so presses act on the last frame drawn. The window is created at the first show and
 * closing only hides it. Panel changes go through g_state_table, whose callback settings_apply
 * carries them out and saves them.
 */
#include "app/settings_window.h"

#include "app/settings.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_renderer.h"
#include "kit/draw/wick_text.h"
#include "kit/draw/wick_window.h"
#include "kit/services/wick_state.h"
#include "kit/ui/wick_anim.h"
#include "kit/ui/wick_ctlpanel.h"
#include "kit/ui/wick_doc.h"
#include "wick_docs.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr float kHeader = 34;
constexpr double kMessageSeconds = 6;
// Stands for a button that is not there: its zero width makes inside() reject every point.
const wick_rect kOff{-10000, -10000, 0, 0};
const char *const kTabLabels[4] = {"SETTINGS", "PRIVACY", "HELP", "NEW"};
// Newest first, so a growing index means an older note. The entry count must keep up with
// SETTINGS_NOTES, since missing names would be null.
const char *const kNotes[SETTINGS_NOTES] = {"new-1.0.5.md", "new-1.0.4.md", "new-1.0.3.md",
                                            "new-1.0.2.md", "new-1.0.1.md", "new-1.0.0.md"};

// The owner and the hooks come from the caller and outlive settings_window_destroy; the SDL
// objects, painter, text and viewers are made by settings_window_create and released there.
struct window_parts {
  SDL_Window *owner;
  SDL_Window *win;
  SDL_Renderer *renderer;
  wick_painter *painter;
  wick_text *text;
  wick_anim_table anim;
  wick_ctlpanel_view panel;
  wick_doc_viewer *docs[4];  // 1 privacy, 2 help, 3 the note shown; 0 none
  settings_window_hooks hooks;
  // Last known pointer position in logical units. It keeps its value when the pointer leaves, so
  // the drawing code checks hovered first.
  float px, py;
  bool hovered, pressed;
  double last_frame;
};
window_parts g_w;
// The values follow the field order of settings_window_view. Rectangles start as kOff, so nothing
// can be pressed before the first frame.
settings_window_view g_view{false, false, 0, 0, 0, 1, kOff, kOff, kOff, kOff, {kOff, kOff, kOff, kOff}, kOff, kOff, "", 0};

// The alpha multiplies the palette colour's own alpha instead of replacing it.
wick_color tone(int i, float alpha = 1) {
  wick_color c = wick_theme_palette()[i];
  c.a *= alpha;
  return c;
}

// The right and bottom edges are excluded, so two rectangles that touch never both claim a point.
bool inside(const wick_rect &r, float x, float y) { return r.w > 0 && x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// A file that is not embedded shows as an empty document. The scroll returns to the top because
// the same viewer is reused for each release note.
void set_doc(int index, const char *name, const char *file) {
  const wick_embedded_file *f = wick_docs_find(file);
  wick_doc_set_text(g_w.docs[index], name, f ? (const char *)f->data : "", f ? (int64_t)f->size : 0);
  wick_doc_set_scroll(g_w.docs[index], 0);
}

SDL_HitTestResult hit_test(SDL_Window *win, const SDL_Point *pt, void *) {
  int w = 0, h = 0;
  SDL_GetWindowSize(win, &w, &h);
  // SDL gives the point in window units while the recorded tabs are logical. At scale 1.5 the
  // header is 34 * 1.5 = 51 units high.
  float s = g_view.scale > 0 ? g_view.scale : 1;
  // The header drags the window, except its close button in the top-right corner and its tabs (a
  // press the window manager takes for a drag never reaches the window).
  if (pt->y >= kHeader * s || pt->x >= w - kHeader * s) return SDL_HITTEST_NORMAL;
  for (const wick_rect &t : g_view.tabs)
    if (inside(t, (float)pt->x / s, (float)pt->y / s)) return SDL_HITTEST_NORMAL;
  return SDL_HITTEST_DRAGGABLE;
}

void hide(void) {
  // A second call must not raise the owner or run the hidden hook again.
  if (!g_view.shown) return;
  g_view.shown = false;
  if (g_w.win) SDL_HideWindow(g_w.win);
  if (g_w.owner) SDL_RaiseWindow(g_w.owner);
  if (g_w.hooks.hidden) g_w.hooks.hidden(g_w.hooks.user);
}

void show(void) {
  if (!settings_window_create()) return;
  // Read again at each show, as the owner may have moved to a display with another scale; the size
  // and the centring below depend on it.
  g_view.scale = g_w.owner ? wick_win_dpi(g_w.owner) : 1;
  int w = (int)(SETTINGS_W * g_view.scale), h = (int)(SETTINGS_H * g_view.scale);
  SDL_SetWindowSize(g_w.win, w, h);
  if (g_w.owner) {
    int ox, oy, ow, oh;
    SDL_GetWindowPosition(g_w.owner, &ox, &oy);
    SDL_GetWindowSize(g_w.owner, &ow, &oh);
    // Centres on the owner: with the owner at x 100 and 1000 wide, a window 440 wide lands at 100
    // + 560 / 2 = 380.
    SDL_SetWindowPosition(g_w.win, ox + (ow - w) / 2, oy + (oh - h) / 2);
  }
  SDL_ShowWindow(g_w.win);
  SDL_RaiseWindow(g_w.win);
  if (g_w.hooks.shown) g_w.hooks.shown(g_w.hooks.user);
  g_view.shown = true;
  // Each opening starts on the settings page; settings_show_page picks another one only after this
  // has run.
  g_view.page = SETTINGS_PAGE_SETTINGS;
}

void set_page(int page) {
  g_view.page = page;
  // Entering the release notes starts at the newest one, also when their tab is pressed again.
  if (page == SETTINGS_PAGE_NEW) settings_show_note(0);
}

void set_message(const char *text, double now) {
  snprintf(g_view.message, sizeof g_view.message, "%s", text);
  // Until then draw_settings shows the message in place of the default-browser label, so now must
  // come from the same clock as in settings_frame.
  g_view.message_until = now + kMessageSeconds;
}

void use_this_page(double now) {
  // Without the hook the address is empty, and the check below then leaves the home page alone.
  const char *url = g_w.hooks.page_address ? g_w.hooks.page_address(g_w.hooks.user) : "";
  int row = wick_state_find(&g_state_table, "start.home");
  // An address that does not fit the setting is refused rather than stored cut.
  if (!url || !url[0] || row < 0 || strlen(url) >= sizeof g_settings.home) return;
  wick_state_set_text(&g_state_table, row, url, WICK_STATE_PANEL, now);  // saved by settings_apply
}

// Presses on the window's own buttons; true when one took it.
bool press_button(float x, float y, double now) {
  if (inside(g_view.close, x, y)) {
    hide();
    return true;
  }
  for (int i = 0; i < 4; i++)
    if (inside(g_view.tabs[i], x, y)) {
      set_page(i);
      return true;
    }
  // The page is tested along with the rectangle: after a change of page, the old page's rectangles
  // stay recorded until the next frame.
  if (g_view.page == SETTINGS_PAGE_NEW) {
    // The comma yields true after the call. Stepping past either end is harmless, as
    // settings_show_note clamps the index.
    if (inside(g_view.older, x, y)) return settings_show_note(g_view.note + 1), true;
    if (inside(g_view.newer, x, y)) return settings_show_note(g_view.note - 1), true;
  }
  if (g_view.page == SETTINGS_PAGE_SETTINGS) {
    if (inside(g_view.use_page, x, y)) return use_this_page(now), true;
    if (inside(g_view.set_default, x, y)) {
      // A missing hook counts as a failed registration.
      bool ok = g_w.hooks.register_browser && g_w.hooks.register_browser(g_w.hooks.user);
      set_message(ok ? "CHOOSE WICKPANE IN SETTINGS" : "COULD NOT REGISTER WICKPANE", now);
      return true;
    }
    if (inside(g_view.block_all, x, y)) {
      // The flag must be set before the call. Row -1 names no row, so settings_apply acts on the
      // flag alone: it runs settings_block_all_tracking, which clears the flag and writes the
      // file.
      g_settings.privacy_reset = 1;
      settings_apply(-1, WICK_STATE_PANEL, nullptr);
      return true;
    }
  }
  return false;
}

// Returns 0 for events tied to no window handled here; settings_window_owns refuses that id.
Uint32 event_window(const SDL_Event *e) {
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e->key.windowID;
    case SDL_TEXTINPUT: return e->text.windowID;
    case SDL_MOUSEMOTION: return e->motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e->button.windowID;
    case SDL_MOUSEWHEEL: return e->wheel.windowID;
    case SDL_WINDOWEVENT: return e->window.windowID;
    default: return 0;
  }
}

// Pointer position of a pointer event in the window's logical units; false for other events.
bool event_point(const SDL_Event *e, float *x, float *y) {
  if (wick_event_point(e, g_view.scale, x, y)) return true;
  *x = g_w.px;
  *y = g_w.py;
  // A wheel event still counts as a pointer event, with the last known position standing in for
  // its own.
  return e->type == SDL_MOUSEWHEEL;
}

// ---- drawing ----

void label_button(const wick_rect &r, const char *label, bool enabled, wick_rect *hit_out) {
  bool over = g_w.hovered && inside(r, g_w.px, g_w.py);
  wick_color fill, text;
  if (!enabled) {
    fill = tone(2, 0.05f);
    text = tone(6, 0.4f);
  } else if (over) {
    fill = g_w.pressed ? tone(3) : tone(2);
    text = tone(0);
  } else {
    fill = tone(2, 0.18f);
    text = tone(3);
  }
  wick_draw_rect(g_w.painter, r.x, r.y, r.w, r.h, &fill);
  wick_draw_pixel_text(g_w.painter, label, r.x + r.w / 2, r.y + r.h / 2 - 3.5f, 1, &text, 1);
  *hit_out = enabled ? r : kOff;
  // A disabled button registers no click region, matching the kOff handed back to the caller.
  if (enabled) wick_hit_add(&r, WICK_HIT_CLICK);
}

void draw_header(void) {
  wick_painter *p = g_w.painter;
  wick_color top = tone(1), c2 = tone(2), bottom = top;
  // Moves the lower edge 8% of the way from tone 1 to tone 2: a channel of 0.2 against 0.7 becomes
  // 0.24.
  bottom.r += (c2.r - top.r) * 0.08f;
  bottom.g += (c2.g - top.g) * 0.08f;
  bottom.b += (c2.b - top.b) * 0.08f;
  wick_draw_rect_vgradient(p, 0, 0, SETTINGS_W, kHeader, &top, &bottom);
  float x = 8;
  for (int i = 0; i < 4; i++) {
    // Tabs are as wide as their label plus 8 units on each side, so their places are known only
    // after measuring.
    float w = wick_draw_pixel_text_width(p, kTabLabels[i], 1) + 16;
    wick_rect r{x, 6, w, 22};
    bool over = g_w.hovered && inside(r, g_w.px, g_w.py);
    wick_color fill, text;
    if (i == g_view.page) {
      fill = tone(2);
      text = tone(0);
    } else if (over) {
      fill = tone(2, g_w.pressed ? 0.4f : 0.22f);
      text = tone(7);
    } else {
      fill = tone(6, 0.08f);
      text = tone(6);
    }
    wick_draw_rect(p, r.x, r.y, r.w, r.h, &fill);
    wick_draw_pixel_text(p, kTabLabels[i], r.x + r.w / 2, 13.5f - 3.5f, 1, &text, 1);
    wick_hit_add(&r, WICK_HIT_CLICK);
    // Kept for press_button and for hit_test, which must leave the tabs out of the drag area.
    g_view.tabs[i] = r;
    x += w + 4;
  }
  wick_rect close{SETTINGS_W - kHeader, 0, kHeader, kHeader};
  bool over = g_w.hovered && inside(close, g_w.px, g_w.py);
  if (over) {
    wick_color fill = tone(9, g_w.pressed ? 0.9f : 0.55f);
    wick_draw_rect(p, close.x, close.y, close.w, close.h, &fill);
  }
  wick_color xc = over ? tone(7) : tone(6);
  wick_draw_pixel_text(p, "X", close.x + close.w / 2, close.y + close.h / 2 - 3.5f, 1, &xc, 1);
  wick_hit_add(&close, WICK_HIT_CLICK);
  g_view.close = close;
}

void hairline(float y) {
  wick_color c = tone(6, 0.18f);
  wick_draw_rect(g_w.painter, 0, y, SETTINGS_W, 1, &c);
}

void draw_document(double now, float dt) {
  // The page number is the viewer's index. Page 0 has no viewer, so settings_frame sends it to
  // draw_settings instead.
  wick_doc_viewer *v = g_w.docs[g_view.page];
  hairline(kHeader);
  // The release notes get a shorter area, ending at 38 + 520 = 558, to leave room for the line at
  // 562 and the buttons under it.
  wick_rect r{6, 38, 428, g_view.page == SETTINGS_PAGE_NEW ? 520.0f : 558.0f};
  wick_doc_poll(v);
  wick_doc_draw(g_w.painter, g_w.text, v, &r, nullptr, now, dt);
  if (g_view.page != SETTINGS_PAGE_NEW) return;
  hairline(562);
  label_button(wick_rect{14, 570, 90, 22}, "< OLDER", g_view.note < SETTINGS_NOTES - 1, &g_view.older);
  label_button(wick_rect{336, 570, 90, 22}, "NEWER >", g_view.note > 0, &g_view.newer);
  char counter[16];
  settings_note_counter(g_view.note, counter, sizeof counter);
  wick_color c = tone(6);
  wick_draw_pixel_text(g_w.painter, counter, 220, 577.5f - 3.5f, 1, &c, 1);
}

bool all_tracking_blocked(void) {
  const app_settings &s = g_settings;
  // Must agree with the values settings_block_all_tracking sets; otherwise the button would not
  // turn to its blocked state after a press.
  return !s.ms_checks && s.trackers == 3 && !s.send_crashes && !s.bg_calls && s.blocklist;
}

void draw_settings(double now, float dt, bool reduce_motion) {
  wick_painter *p = g_w.painter;
  wick_color dim = tone(6), bright = tone(7);
  wick_draw_pixel_text(p, "HOME PAGE", 14, 42, 1, &dim, 0);
  char home[48];
  settings_home_label(g_settings.home, home, sizeof home);
  wick_draw_pixel_text(p, home, 14, 55, 1, &bright, 0);
  label_button(wick_rect{318, 42, 108, 22}, "USE THIS PAGE", true, &g_view.use_page);
  hairline(74);
  wick_rect panel{0, 78, SETTINGS_W, 450};
  // The panel gets -1 for both coordinates while the pointer is elsewhere, so a stale position
  // does not light up a row.
  wick_ctlpanel_draw(p, g_w.text, &g_w.anim, &g_state_table, &g_w.panel, &panel, g_w.hovered ? g_w.px : -1,
                     g_w.hovered ? g_w.py : -1, g_w.pressed, dt, now, reduce_motion);
  hairline(528);

  wick_rect block{14, 537, 412, 26};
  bool blocked = all_tracking_blocked();
  bool over = g_w.hovered && inside(block, g_w.px, g_w.py) && !blocked;
  wick_color fill = blocked ? tone(2, 0.16f) : over ? tone(2, g_w.pressed ? 1.0f : 0.8f) : tone(2, 0.55f);
  wick_color text = blocked ? tone(6) : tone(0);
  wick_draw_rect(p, block.x, block.y, block.w, block.h, &fill);
  wick_draw_pixel_text(p, blocked ? "ALL TRACKING BLOCKED" : "BLOCK ALL TRACKING", 220, block.y + 13 - 3.5f, 1, &text, 1);
  // Once everything is blocked the button cannot be pressed; changing one of those settings brings
  // it back at the next frame.
  g_view.block_all = blocked ? kOff : block;
  if (!blocked) wick_hit_add(&block, WICK_HIT_CLICK);

  wick_rect def{110, 569, 220, 22};
  bool def_over = g_w.hovered && inside(def, g_w.px, g_w.py);
  if (def_over) {
    wick_color f = tone(2, g_w.pressed ? 0.35f : 0.18f);
    wick_draw_rect(p, def.x, def.y, def.w, def.h, &f);
  }
  // Only the label changes while a message shows; the button still takes presses.
  const char *label = now < g_view.message_until ? g_view.message : "SET AS DEFAULT BROWSER";
  wick_color lc = def_over ? tone(7) : tone(6);
  wick_draw_pixel_text(p, label, 220, def.y + 11 - 3.5f, 1, &lc, 1);
  wick_hit_add(&def, WICK_HIT_CLICK);
  g_view.set_default = def;
}

}  // namespace

const settings_window_view *settings_window_get(void) { return &g_view; }
void settings_window_set_owner(SDL_Window *owner) { g_w.owner = owner; }
void settings_window_set_hooks(const settings_window_hooks *hooks) {
  g_w.hooks = hooks ? *hooks : settings_window_hooks{};
}

bool settings_window_owns(unsigned id) { return g_w.win && id != 0 && id == SDL_GetWindowID(g_w.win); }

void settings_home_label(const char *home, char *out, int cap) {
  std::string s;
  // Only ASCII letters are raised; bytes from 128 up pass unchanged, which keeps UTF-8 sequences
  // whole.
  for (const char *c = home ? home : ""; *c; c++) s += (char)((unsigned char)*c < 128 ? toupper((unsigned char)*c) : *c);
  if (s.size() > 44) {
    // Lengths are in bytes. If a three-byte character fills bytes 41 to 43, n steps back from 42
    // to 41 and the label is 41 bytes plus the two dots.
    size_t n = 42;
    while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) n--;  // never half a character
    s = s.substr(0, n) + "..";
  }
  snprintf(out, (size_t)cap, "%s", s.c_str());
}

// Counts from the oldest note: with six notes, index 0 gives "6 / 6" and index 5 gives "1 / 6".
void settings_note_counter(int note, char *out, int cap) { snprintf(out, (size_t)cap, "%d / %d", SETTINGS_NOTES - note, SETTINGS_NOTES); }

bool settings_window_create(void) {
  // Later calls build nothing and only report whether the window can be drawn. A failed window or
  // renderer leaves created false, so the next show tries again.
  if (g_view.created) return g_w.painter && g_w.text;
  float s = g_w.owner ? wick_win_dpi(g_w.owner) : 1;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY |
                 SDL_WINDOW_ALLOW_HIGHDPI;
  SDL_Window *win = SDL_CreateWindow("Wickpane settings", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     (int)(SETTINGS_W * s), (int)(SETTINGS_H * s), flags);
  if (!win) return false;
  SDL_Renderer *r = wick_renderer_create(win, false);
  if (!r) {
    SDL_DestroyWindow(win);
    return false;
  }
  if (g_w.owner) SDL_SetWindowModalFor(win, g_w.owner);  // transient for the main window
  SDL_SetWindowHitTest(win, hit_test, nullptr);  // fails without native windows (offscreen): no drag
  g_w.win = win;
  g_w.renderer = r;
  g_w.painter = wick_draw_create(r);
  g_w.text = wick_text_create(r);
  wick_ui_anim_reset(&g_w.anim);
  wick_ctlpanel_init(&g_w.panel);
  // The viewers must exist before set_doc fills them.
  for (int i = 1; i < 4; i++) g_w.docs[i] = wick_doc_new();
  set_doc(1, "privacy.md", "privacy.md");
  set_doc(2, "help.md", "help.md");
  set_doc(3, "new.md", kNotes[0]);
  g_view.created = true;
  g_view.window_id = SDL_GetWindowID(win);
  g_view.scale = s;
  return g_w.painter && g_w.text;
}

void settings_window_destroy(void) {
  // Released in reverse order of dependence: the text and painter were made from the renderer, and
  // the renderer from the window.
  for (int i = 1; i < 4; i++) wick_doc_free(g_w.docs[i]);
  wick_text_destroy(g_w.text);
  wick_draw_destroy(g_w.painter);
  if (g_w.renderer) SDL_DestroyRenderer(g_w.renderer);
  if (g_w.win) SDL_DestroyWindow(g_w.win);
  settings_window_hooks hooks = g_w.hooks;
  SDL_Window *owner = g_w.owner;
  // Clears all the pointers and view state of the old window; the owner and hooks are put back so
  // that a later show can build a new one.
  g_w = window_parts{};
  g_w.hooks = hooks;
  g_w.owner = owner;
  g_view.created = g_view.shown = false;
  g_view.window_id = 0;
}

void settings_toggle(void) {
  if (g_view.shown)
    hide();
  else
    show();
}

void settings_show_page(int page) {
  // A page number outside 0 to 3 is a request to close.
  if (page < 0 || page > 3) {
    hide();
    return;
  }
  if (!g_view.shown) show();
  // show() leaves shown false when the window could not be created, and it resets the page, so the
  // page is set after it.
  if (g_view.shown) set_page(page);
}

void settings_show_note(int index) {
  g_view.note = std::clamp(index, 0, SETTINGS_NOTES - 1);
  if (g_w.docs[3]) set_doc(3, "new.md", kNotes[g_view.note]);
}

bool settings_on_event(const SDL_Event *e, double now) {
  // Returns true for every event of this window, even one that nothing acts on, so the caller can
  // tell it apart from its own events.
  if (!g_view.shown || !settings_window_owns(event_window(e))) return false;
  if (e->type == SDL_WINDOWEVENT) {
    if (e->window.event == SDL_WINDOWEVENT_CLOSE) hide();
    return true;
  }
  float x, y;
  bool pointer = event_point(e, &x, &y);
  if (e->type == SDL_MOUSEMOTION) {
    g_w.px = x;
    g_w.py = y;
  }
  // Repeats are left out: a held F1 would otherwise open the help page and hide the window at the
  // next repeat. The arrow keys below do accept them.
  if (e->type == SDL_KEYDOWN && !e->key.repeat) {
    SDL_Keycode k = e->key.keysym.sym;
    if (k == SDLK_ESCAPE || (k == SDLK_COMMA && (e->key.keysym.mod & KMOD_CTRL))) {
      hide();
      return true;
    }
    if (k == SDLK_F1) {
      if (g_view.page == SETTINGS_PAGE_HELP)
        hide();
      else
        set_page(SETTINGS_PAGE_HELP);
      return true;
    }
  }
  if (e->type == SDL_KEYDOWN && g_view.page == SETTINGS_PAGE_NEW) {
    // Left goes to older notes, as the button on the left does.
    if (e->key.keysym.sym == SDLK_LEFT) return settings_show_note(g_view.note + 1), true;
    if (e->key.keysym.sym == SDLK_RIGHT) return settings_show_note(g_view.note - 1), true;
  }
  // The window's own buttons come first; a press they do not take goes on to the panel or the
  // document.
  if (e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT && press_button(x, y, now)) return true;
  if (g_view.page == SETTINGS_PAGE_SETTINGS) {
    if (pointer) {
      // A slider drag saves the settings once, when it ends.
      settings_hold_writes(true);
      wick_ctlpanel_event(&g_state_table, &g_w.panel, e, x, y, now);
      // The hold lasts only while a row is being dragged. A change without a drag is therefore
      // written right here, after the event.
      settings_hold_writes(g_w.panel.dragged_row >= 0);
    }
  } else if (g_w.docs[g_view.page]) {
    wick_doc_handle_event(g_w.docs[g_view.page], e, x, y);
  }
  return true;
}

void settings_frame(double now, bool reduce_motion) {
  if (!g_view.shown || !g_w.painter || !g_w.text) return;
  // The step is capped at 0.1 seconds, so reopening after a minute does not make animations jump;
  // the first frame assumes 1/60.
  float dt = g_w.last_frame > 0 ? (float)std::min(0.1, now - g_w.last_frame) : 1.0f / 60;
  g_w.last_frame = now;
  float s = g_view.scale > 0 ? g_view.scale : 1;
  int mx = 0, my = 0;
  // Asked anew each frame, because motion events do not tell when the pointer has left.
  g_w.hovered = SDL_GetMouseFocus() == g_w.win;
  if (g_w.hovered) {
    SDL_GetMouseState(&mx, &my);
    g_w.px = (float)mx / s;
    g_w.py = (float)my / s;
  }
  g_w.pressed = g_w.hovered && (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK);

  const wick_color bg = tone(1);
  SDL_SetRenderDrawColor(g_w.renderer, (Uint8)(bg.r * 255), (Uint8)(bg.g * 255), (Uint8)(bg.b * 255), 255);
  SDL_RenderClear(g_w.renderer);
  wick_draw_begin(g_w.painter, 0, 0, s);
  wick_hit_select_window(g_w.win);
  wick_hit_begin(SETTINGS_W, SETTINGS_H, 0, true);
  // Cleared before drawing, so that only the buttons the current page draws can be pressed. The
  // tabs and the close button are recorded by every draw_header.
  g_view.use_page = g_view.set_default = g_view.block_all = g_view.older = g_view.newer = kOff;
  draw_header();
  if (g_view.page == SETTINGS_PAGE_SETTINGS)
    draw_settings(now, dt, reduce_motion);
  else
    draw_document(now, dt);
  wick_hit_end();
  wick_hit_select_window(g_w.owner);  // the main window's queries between frames read its own regions
  wick_ui_anim_tick(&g_w.anim);
  wick_draw_end(g_w.painter);
  wick_text_tick(g_w.text);
  SDL_RenderPresent(g_w.renderer);
}

// Returns false for an unknown name and leaves out untouched. "settings" toggles the window, while
// the page names open it or switch its page.
bool settings_window_command(const char *name, char *out, int cap) {
  int page;
  if (!strcmp(name, "settings")) {
    settings_toggle();
    snprintf(out, (size_t)cap, "{\"ok\":true,\"open\":%s}", g_view.shown ? "true" : "false");
    return true;
  }
  if (!strcmp(name, "help")) page = SETTINGS_PAGE_HELP;
  else if (!strcmp(name, "privacy")) page = SETTINGS_PAGE_PRIVACY;
  else if (!strcmp(name, "whatsnew")) page = SETTINGS_PAGE_NEW;
  else return false;
  settings_show_page(page);
  // Reports page -1 when the window could not be shown.
  snprintf(out, (size_t)cap, "{\"ok\":true,\"page\":%d}", g_view.shown ? g_view.page : -1);
  return true;
}
