// The mascot card: its texts and modes, placement, presses and drawing. The updater's side:
// card_update.cpp.
#include "app/card.h"

#include "app/app_loop.h"
#include "app/json_text.h"
#include "app/settings.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_mascot.h"
#include "platform/plat_surface.h"

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Starts zeroed, which means mode CARD_NONE and no surface, painter or updater until one is made.
card_state g_card;
card_inputs g_card_in;

extern void app_settings_show_new(void);  // the settings window's NEW page (the frame driver's)

static const float kW = 300, kH = 74;
static const double kPressGuard = 0.25;  // a press this soon after a card appears was meant for what was there
static std::string g_release_note;

static const wick_color &theme(int i) { return wick_theme_palette()[i]; }
static wick_color theme_a(int i, float a) {
  wick_color c = theme(i);
  c.a = a;
  return c;
}
// The right and bottom edges lie outside, so an empty rectangle contains no point.
static bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// Copies at most max bytes, cut at a whole UTF-8 character; ASCII letters upper-cased when asked.
static void copy_cut(char *dst, const char *src, size_t max, bool upper) {
  size_t n = src ? std::strlen(src) : 0;
  // dst needs room for max + 1 bytes. When the cut would land on a continuation byte, n steps back
  // to the start of that character, so a two-byte letter with one byte of room left is dropped
  // whole.
  if (n > max) {
    n = max;
    while (n > 0 && ((unsigned char)src[n] & 0xC0) == 0x80) --n;
  }
  for (size_t i = 0; i < n; ++i) dst[i] = upper ? (char)std::toupper((unsigned char)src[i]) : src[i];
  dst[n] = 0;
  // A sequence the source itself left unfinished is not shown either.
  utf8_cut_partial_tail(dst);
}

// Times count from g_card_in.now, so card_turn must have set it for this turn. Zero seconds leaves
// hide_at at 0, which card_wanted reads as no time limit.
void card_say(const char *kicker, const char *line, int mode, double seconds) {
  copy_cut(g_card.kicker, kicker, sizeof g_card.kicker - 1, false);
  copy_cut(g_card.line, line, sizeof g_card.line - 1, true);
  g_card.mode = mode;
  g_card.shown_since = g_card_in.now;
  g_card.hide_at = seconds > 0 ? g_card_in.now + seconds : 0;
  app_want_frame_in(0);  // a card that waits for its figure would show the new words late
}

void card_set_release_note(const char *markdown) { g_release_note = markdown ? markdown : ""; }

void card_whats_new(void) {
  std::snprintf(g_card.kicker, sizeof g_card.kicker, "NEW IN %s", APP_VERSION);
  size_t a = g_release_note.find("**");
  // When the first mark is missing, b takes npos from a, so the one test below covers both marks.
  size_t b = a == std::string::npos ? a : g_release_note.find("**", a + 2);
  if (b == std::string::npos) {
    std::snprintf(g_card.line, sizeof g_card.line, "HAVE A LOOK");
  } else {
    // For "**Faster tabs** are here", a is 0 and b is 13, so 11 characters are taken and shown as
    // "FASTER TABS".
    std::string span = g_release_note.substr(a + 2, b - a - 2);
    copy_cut(g_card.line, span.c_str(), 60, true);
  }
  g_card.mode = CARD_WHATS_NEW;
  g_card.hide_at = 0;
  g_card.shown_since = g_card_in.now;
  app_want_frame_in(0);
}

// ---------------------------------------------------------------- visibility and placement

bool card_wanted(void) {
  const card_inputs &in = g_card_in;
  // Asking also ends a message: its mode is cleared here once the time is up, and no other kind of
  // card expires. A card held back by full screen or media mode keeps its mode and can return
  // afterwards, though a message's time runs on meanwhile.
  if (g_card.mode == CARD_MESSAGE && g_card.hide_at > 0 && in.now >= g_card.hide_at) g_card.mode = CARD_NONE;
  return g_card.mode != CARD_NONE && !in.page_fullscreen && !in.media_mode && in.engine_ready;
}

void card_place(void) {
  const card_inputs &in = g_card_in;
  float s = in.scale > 0 ? in.scale : 1;
  int h = (int)(kH * s);
  // At scale 2 with a client height of 800 and the library closed, this gives x 24, y 1428, width
  // 600 and height 148; a fully open library moves x to 664.
  int rect[4] = {(int)((in.library_slide * 320 + 12) * s), (int)(in.client_h * s - 12 * s - h), (int)(kW * s), h};
  bool show = card_wanted() && g_card.painter;
  // The surface is touched only when something differs; the rectangle is recorded even while there
  // is no surface.
  if (show != g_card.shown || std::memcmp(rect, g_card.window_rect, sizeof rect) != 0) {
    if (g_card.surface) plat_surface_place(g_card.surface, rect[0], rect[1], rect[2], rect[3], show);
    std::memcpy(g_card.window_rect, rect, sizeof rect);
    g_card.shown = show;
  }
}

// ---------------------------------------------------------------- presses

static void set_button_rects(void) {
  g_card.primary_rect = {62, 44, 84, 20};
  // A message has one button, so the second gets an empty rectangle off the card.
  g_card.secondary_rect = g_card.mode == CARD_MESSAGE ? wick_rect{-10, -10, 0, 0} : wick_rect{152, 44, 64, 20};
}

void card_presses(void) {
  const card_inputs &in = g_card_in;
  set_button_rects();
  g_card.button_down = in.left_held;
  // The name in refers to g_card_in itself, so the edge must be worked out before pressed is
  // cleared below. Clearing it lets one press act only once. The held state catches a press that
  // was not flagged.
  bool edge = (in.pressed || (g_card.button_down && !g_card.button_down_before)) && in.pointer_over;
  g_card_in.pressed = false;
  // A press within the guard is dropped, not kept for later: with a card shown at 10.0, a press at
  // 10.2 does nothing even if the button stays down, since card_frame then records it as already
  // down.
  if (!edge || in.now - g_card.shown_since <= kPressGuard) return;
  float x = in.pointer_x, y = in.pointer_y;
  if (inside(g_card.primary_rect, x, y)) {
    switch (g_card.mode) {
      // The mode is not cleared here: an install that fails leaves the card up, and one that has
      // to wait replaces it with a message.
      case CARD_UPDATE_READY: card_update_install(); break;
      case CARD_WHATS_NEW:
        app_settings_show_new();
        g_card.mode = CARD_NONE;
        break;
      default: g_card.mode = CARD_NONE;
    }
  } else if (g_card.mode != CARD_MESSAGE && inside(g_card.secondary_rect, x, y)) {
    // LATER leaves the update READY: the updating window installs it when it exits.
    g_card.mode = CARD_NONE;
  }
}

// ---------------------------------------------------------------- drawing

static void draw_button(wick_painter *p, const wick_rect &r, const char *label, bool primary) {
  const card_inputs &in = g_card_in;
  bool hover = in.pointer_over && inside(r, in.pointer_x, in.pointer_y);
  wick_color fill, text;
  bool filled = true;
  if (primary) {
    if (hover) {
      fill = in.left_held ? theme(3) : theme(2);
      text = theme(0);
    } else if (g_card.mode == CARD_MESSAGE) {
      fill = theme_a(2, 0.18f);
      text = theme(3);
    } else {
      fill = theme_a(2, 0.55f);
      text = theme(0);
    }
  } else if (hover) {
    fill = theme_a(6, in.left_held ? 0.35f : 0.2f);
    text = theme(7);
  } else {
    filled = false;
    text = theme(6);
  }
  if (filled) wick_draw_rect(p, r.x, r.y, r.w, r.h, &fill);
  wick_draw_pixel_text(p, label, r.x + r.w / 2, r.y + r.h / 2 - 3.5f, 1, &text, 1);
  wick_hit_add(&r, WICK_HIT_CLICK);
}

static void card_draw(void) {
  const card_inputs &in = g_card_in;
  wick_painter *p = g_card.painter;
  if (!plat_surface_begin(g_card.surface)) return;
  SDL_Renderer *r = plat_surface_parent(g_card.surface);
  const wick_color &bg = theme(1);
  SDL_SetRenderDrawColor(r, (Uint8)(bg.r * 255), (Uint8)(bg.g * 255), (Uint8)(bg.b * 255), 255);
  SDL_RenderClear(r);
  wick_draw_begin(p, 0, 0, in.scale > 0 ? in.scale : 1);
  wick_hit_begin(kW, kH, 0, true);
  const wick_color &t2 = theme(2);
  // A tenth of the way from the background to theme colour 2: channel values 0.2 and 0.8 give
  // 0.26. The gradient then fades down to the plain background.
  wick_color top{bg.r + (t2.r - bg.r) * 0.1f, bg.g + (t2.g - bg.g) * 0.1f, bg.b + (t2.b - bg.b) * 0.1f, 1};
  wick_draw_rect_vgradient(p, 0, 0, kW, kH, &top, &bg);
  wick_color edge = theme_a(2, 0.5f);
  wick_draw_rect(p, 0, 0, kW, 1, &edge);

  wick_mascot_motion_step(&g_card.motion, in.now, g_card.mode == CARD_UPDATE_READY ? 0.5f : 0.15f, false,
                          in.reduce_motion);
  wick_mascot_pose pose;
  wick_mascot_motion_pose(&g_card.motion, in.now, in.reduce_motion, &pose);
  wick_mascot_params m{};
  m.x = 31, m.y = 37, m.size = 38;
  m.scale = pose.scale;
  m.angle = pose.angle;
  m.bob = pose.bob;
  m.color = theme(2);
  m.glow = pose.glow;
  m.glow_radius = pose.glow_radius;
  m.elapsed = pose.elapsed;
  wick_mascot_draw(p, &m);
  // Only the figure moves on a card: its next frame comes when it looks different.
  double next = wick_mascot_motion_frame_interval(&g_card.motion, in.now, m.size * (in.scale > 0 ? in.scale : 1),
                                                  in.reduce_motion);
  // A negative interval asks for no further frame, so a figure at rest causes no redraws.
  if (next >= 0) app_want_frame_in(next);

  wick_draw_pixel_text(p, g_card.kicker, 62, 11, 1, &theme(3), 0);
  wick_draw_pixel_text(p, g_card.line, 62, 26, 1, &theme(7), 0);
  const char *primary = g_card.mode == CARD_UPDATE_READY ? "RESTART" : g_card.mode == CARD_WHATS_NEW ? "WHAT'S NEW" : "OK";
  draw_button(p, g_card.primary_rect, primary, true);
  if (g_card.mode != CARD_MESSAGE) draw_button(p, g_card.secondary_rect, g_card.mode == CARD_UPDATE_READY ? "LATER" : "OK", false);
  wick_hit_end();
  wick_draw_end(p);
  plat_surface_end(g_card.surface);
}

// ---------------------------------------------------------------- the frame

extern SDL_Renderer *app_card_renderer(void);  // the main window's renderer (the frame driver's)

void card_turn(double now) {
  // Set first, because news handled below can call card_say, which dates the card from it.
  g_card_in.now = now;
  card_updater_step(now);
  if (g_card.updater) {
    bool news = wick_update_poll(g_card.updater, &g_card.status);
    card_take_news(&g_card.status, news);
  }
}

void card_frame(void) {
  // Surface, painter and motion are made when a card is first wanted, and before card_place, which
  // shows nothing without a painter. If no surface could be made, the next frame tries again.
  if (card_wanted() && !g_card.surface) {
    SDL_Renderer *r = app_card_renderer();
    g_card.surface = r ? plat_surface_create(r, 30) : nullptr;
    plat_surface_set_self_paced(g_card.surface, true);
    g_card.painter = g_card.surface ? wick_draw_create(r) : nullptr;
    wick_mascot_motion_init(&g_card.motion);
  }
  card_place();
  if (!g_card.shown) {
    // While hidden, the button history and any flagged press are forgotten, so a press from before
    // cannot carry over to the next card.
    g_card.button_down = g_card.button_down_before = false;
    g_card_in.pressed = false;
    return;
  }
  card_presses();
  // card_presses may just have closed the card, so the mode is tested again; card_place hides the
  // surface on the next frame.
  if (g_card.shown && g_card.mode != CARD_NONE) card_draw();
  g_card.button_down_before = g_card.button_down;
}

void card_shutdown(void) {
  wick_update_destroy(g_card.updater);
  g_card.updater = nullptr;
  wick_draw_destroy(g_card.painter);
  plat_surface_destroy(g_card.surface);
  g_card.painter = nullptr;
  g_card.surface = nullptr;
  g_card.shown = false;
}
