// Location bar: reveal and slide, layout, drawing and presses.
#include "app/bar.h"

#include "app/app_exit.h"
#include "app/app_state.h"
#include "app/bookmarks.h"
#include "app/host/webview.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "kit/ui/wick_button.h"
#include "platform/plat_surface.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

bar_state g_bar;
bar_inputs g_bar_in;

// Window-level actions the bar triggers; the frame driver provides them.
extern void app_bar_minimize(void);
extern void app_bar_toggle_maximize(void);
extern bool app_bar_maximized(void);
extern float app_bar_window_scale(void);
extern float app_bar_window_width(void);
extern int app_bar_window_pixels_w(void);
extern int app_bar_window_pixels_h(void);
extern void app_bar_start_window_drag(void);
extern void app_library_toggle(void);
extern void app_show_help(bool open);
extern void app_zelk_press(int state);

static const wick_color &theme(int i) { return wick_theme_palette()[i]; }
static wick_color theme_a(int i, float a) {
  wick_color c = theme(i);
  c.a = a;
  return c;
}
// Halves round away from zero: 52.5 gives 53 and -10.5 gives -11.
static int nearest(float v) { return (int)std::lround(v); }
// Left and top edges count as inside, right and bottom do not: with x 42 and w 26, 42 matches and
// 68 does not, so touching rectangles never both claim a point.
static bool inside(const wick_rect &r, float x, float y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// ---------------------------------------------------------------- creation

bool bar_create(void *renderer) {
  // Starting from a zeroed state means a failed step leaves null in the members after it. Pieces
  // already created stay in g_bar; the false return releases nothing.
  g_bar = bar_state{};
  SDL_Renderer *r = (SDL_Renderer *)renderer;
  g_bar.surface = plat_surface_create(r, 10);
  if (!g_bar.surface) return false;
  // Placed hidden above the window's top edge. The zeroed window_rect differs from the first
  // computed geometry, so the first bar_layout places the surface properly.
  plat_surface_place(g_bar.surface, 0, -100, 600, 40, false);
  g_bar.painter = wick_draw_create(r);
  if (!g_bar.painter) return false;
  g_bar.text = wick_text_create(r);
  if (!g_bar.text) return false;
  wick_ui_anim_reset(&g_bar.anim);
  wick_caption_reset(&g_bar.caption);
  wick_field_init(&g_bar.field, 0);
  g_bar.field.placeholder = "SEARCH OR ADDRESS";
  // The same value bar_draw stores while the pointer is outside the bar.
  g_bar.pointer_kind = 3;
  return true;
}

void bar_destroy(void) {
  wick_field_forget(&g_bar.field);
  wick_text_destroy(g_bar.text);
  wick_draw_destroy(g_bar.painter);
  plat_surface_destroy(g_bar.surface);
  g_bar.text = nullptr;
  // bar_draw tests this pointer, so a draw after destruction returns early even if shown is still
  // set.
  g_bar.painter = nullptr;
  g_bar.surface = nullptr;
}

// ---------------------------------------------------------------- reveal and layout

float bar_slide_step(float slide, bool wanted, float dt, bool reduce_motion) {
  // Covers a share of the remaining distance per call, faster on the way in (7) than out (5). From
  // 0 with dt 0.016 the share is 0.016 * 7 * 2.2 = 0.246, so slide becomes 0.246, then about
  // 0.432.
  float target = wanted ? 1.0f : 0.0f;
  if (reduce_motion) return target;
  float r = target > slide ? 7.0f : 5.0f;
  // Capping the share at 1 keeps a long frame from overshooting the target.
  slide += std::min(1.0f, dt * r * 2.2f) * (target - slide);
  // Shrinking steps would otherwise creep toward the target; the snap makes slide land on exactly
  // 0 or 1.
  if (std::fabs(target - slide) < 0.004f) slide = target;
  return slide;
}

// Works out whether the bar is wanted and moves slide one step; bar_layout then turns slide into
// geometry and bar_draw paints it. Any one condition is enough to hold the bar, and it stays
// wanted for 0.45 after the last hold: last held at 10.0, it is still wanted at 10.4 but not at
// 10.5.
void bar_reveal(void) {
  const bar_inputs &in = g_bar_in;
  const webview_state *page = webview_get_state();
  bool hold = false;
  float px = in.pointer_x, py = in.pointer_y;
  // The strip begins at the library panel's current right edge, so pointing at the top of the
  // panel does not call the bar down.
  if (in.pointer_in_window && py >= 0 && py < in.reveal_strip && px >= in.library_slide * 320 && in.foreground)
    hold = true;
  // A visible bar gets a margin of 16 units. Fully down it spans y 10 to 50, hence the limit of
  // 66. x and width are those of the previous bar_layout.
  if (in.pointer_in_window && g_bar.shown && px >= g_bar.x - 16 && px <= g_bar.x + g_bar.width + 16 && py <= 66)
    hold = true;
  if (g_bar.field.focused) hold = true;
  if (!page->ready || page->failed) hold = true;
  if (in.fetching) hold = true;
  if (in.now < in.fetch_fail_until || in.now < in.agent_tag_until) hold = true;
  if (hold) g_bar.last_reveal = in.now;
  g_bar.wanted = hold || in.now - g_bar.last_reveal < 0.45;
  // This comes after wanted is computed, so a button held down in the bar extends the reveal from
  // the next call on.
  if (in.left_held && g_bar.pointer_in_bar) g_bar.last_reveal = in.now;
  g_bar.slide = bar_slide_step(g_bar.slide, g_bar.wanted, in.dt, in.reduce_motion);
}

// Pure geometry: centres the bar in the space right of the library panel, then scales to device
// pixels. With ww 1280, L 320, slide 1 and s 1.5, width is 820, x is 390 and y is 10, giving
// device 585, 15, 1230, 60.
bar_geometry bar_compute(float ww, float L, float slide, float s) {
  bar_geometry g{};
  g.width = std::min(820.0f, ww - L - 48);
  // A small window gives up the centring. With ww 500 and L 320 the first width is 132, so it
  // becomes 300; x comes out as 260, would end at 560, and is pulled back to 200, over the panel.
  if (g.width < 300) g.width = std::min(300.0f, ww);
  g.x = std::floor((ww - L - g.width) / 2 + L);
  if (g.x + g.width > ww) g.x = ww - g.width;
  // Cubic ease-out, quick at first and slow at the end: slide 0.5 gives e 0.875 and y 3.5. At
  // slide 0, y is -42, which puts the 40-unit bar wholly above the window.
  float e = 1 - (1 - slide) * (1 - slide) * (1 - slide);
  g.y = e * 52 - 42;
  g.device[0] = nearest(g.x * s);
  g.device[1] = nearest(g.y * s);
  g.device[2] = nearest(g.width * s);
  g.device[3] = nearest(40 * s);
  g.visible = slide > 0.001f;
  return g;
}

// Needs the slide bar_reveal has just set, and leaves the rectangles that bar_draw, bar_click and
// bar_mouse_event rely on.
void bar_layout(void) {
  float s = app_bar_window_scale();
  float L = g_bar_in.page_fullscreen ? 0 : g_bar_in.library_slide * 320;
  int page[4] = {nearest(L * s), 0, app_bar_window_pixels_w(), app_bar_window_pixels_h()};
  // Compared in whole device pixels, so the page is resized only when its bounds really change, as
  // while the panel slides.
  if (std::memcmp(page, g_bar.page_rect, sizeof page) != 0) {
    webview_set_bounds(page[0], page[1], page[2], page[3]);
    std::memcpy(g_bar.page_rect, page, sizeof page);
  }
  bar_geometry g = bar_compute(app_bar_window_width(), L, g_bar.slide, s);
  g_bar.x = g.x;
  g_bar.width = g.width;
  // Visibility is compared too, because the bar can hide or show without its rounded rectangle
  // changing.
  if (g.visible != g_bar.shown || std::memcmp(g.device, g_bar.window_rect, sizeof g.device) != 0) {
    plat_surface_place(g_bar.surface, g.device[0], g.device[1], g.device[2], g.device[3], g.visible);
    std::memcpy(g_bar.window_rect, g.device, sizeof g.device);
    g_bar.shown = g.visible;
  }
  float W = g.width;
  // Bar-relative units, the same space as pointer_x and pointer_y. The left group has fixed
  // positions and the right group counts back from W: at 820 the address runs from 136 to 592 and
  // the bookmark starts at 598.
  g_bar.rect_library = {7, 7, 26, 26};
  g_bar.rect_back = {42, 7, 26, 26};
  g_bar.rect_forward = {71, 7, 26, 26};
  g_bar.rect_reload = {100, 7, 26, 26};
  // At the narrowest bar the field shrinks to nothing rather than overlap the buttons.
  g_bar.rect_address = {136, 7, std::max(0.0f, W - 364), 26};
  g_bar.rect_bookmark = {W - 222, 7, 26, 26};
  g_bar.rect_help = {W - 193, 7, 26, 26};
  g_bar.rect_zelk = {W - 163, 7, 52, 26};
  wick_caption_layout(&g_bar.caption, W, 9);
  wick_caption_set_maximized(&g_bar.caption, app_bar_maximized());
}

// ---------------------------------------------------------------- icons

static void tri(wick_painter *p, float x0, float y0, float x1, float y1, float x2, float y2, const wick_color *c) {
  wick_draw_triangle(p, x0, y0, x1, y1, x2, y2, c);
}
static void center(const wick_rect *r, float *cx, float *cy) {
  *cx = r->x + r->w / 2;
  *cy = r->y + r->h / 2;
}

void bar_icon_back(wick_painter *p, const wick_rect *r, const wick_color *c, void *) {
  float cx, cy;
  center(r, &cx, &cy);
  tri(p, cx - 5, cy, cx + 1, cy - 6, cx + 1, cy + 6, c);
  wick_draw_rect(p, cx, cy - 1.5f, 6, 3, c);
}

void bar_icon_forward(wick_painter *p, const wick_rect *r, const wick_color *c, void *) {
  float cx, cy;
  center(r, &cx, &cy);
  tri(p, cx + 5, cy, cx - 1, cy - 6, cx - 1, cy + 6, c);
  wick_draw_rect(p, cx - 6, cy - 1.5f, 6, 3, c);
}

void bar_icon_library(wick_painter *p, const wick_rect *r, const wick_color *c, void *) {
  float cx, cy;
  center(r, &cx, &cy);
  wick_draw_rect(p, cx - 7, cy - 6, 3, 11, c);
  wick_draw_rect(p, cx - 3, cy - 6, 3, 11, c);
  wick_draw_rect(p, cx + 1, cy - 3, 3, 8, c);
  wick_draw_rect(p, cx - 8, cy + 6, 16, 2, c);
}

void bar_icon_bookmark(wick_painter *p, const wick_rect *r, const wick_color *c, void *) {
  float cx, cy;
  center(r, &cx, &cy);
  wick_draw_rect(p, cx - 4, cy - 6, 8, 8, c);
  // Each half has its outer edge 5 units below the block and slopes up to the middle, which leaves
  // the ribbon's notch.
  tri(p, cx - 4, cy + 2, cx - 4, cy + 7, cx, cy + 2, c);
  tri(p, cx + 4, cy + 2, cx + 4, cy + 7, cx, cy + 2, c);
}

void bar_icon_reload(wick_painter *p, const wick_rect *r, const wick_color *c, void *) {
  float cx, cy;
  center(r, &cx, &cy);
  // While a page loads the button becomes a stop sign, matching bar_click, which then stops
  // instead of reloading.
  if (webview_get_state()->loading) {
    wick_caption_glyph(p, WICK_CAPTION_CLOSE, cx, cy, 11, c, false);
    return;
  }
  // A square left open at its upper right corner, where the arrowhead continues the top edge and
  // points right.
  wick_draw_rect(p, cx - 6, cy - 6, 2, 12, c);
  wick_draw_rect(p, cx - 6, cy + 4, 12, 2, c);
  wick_draw_rect(p, cx + 4, cy - 2, 2, 8, c);
  wick_draw_rect(p, cx - 6, cy - 6, 7, 2, c);
  tri(p, cx + 1, cy - 9, cx + 1, cy - 1, cx + 5, cy - 5, c);
}

// ---------------------------------------------------------------- drawing

static void draw_tag(const char *text, const wick_color &bg, const wick_color &fg) {
  // Right-aligned in the address field and as wide as the text plus 16. draw_tags runs after the
  // field is drawn, so a tag covers the text beneath it.
  const wick_rect &f = g_bar.rect_address;
  float right = f.x + f.w;
  float t = wick_draw_pixel_text_width(g_bar.painter, text, 1);
  wick_draw_rect(g_bar.painter, right - (t + 16) - 1, f.y + 1, t + 16, f.h - 2, &bg);
  wick_draw_pixel_text(g_bar.painter, text, right - 8, f.y + f.h / 2 - 3.5f, 1, &fg, 2);
}

// Only the fraction of phase counts, so a steadily growing time repeats the run. With span 400 and
// len 100, phase 0.5 starts the streak at 150, and phase 0.9 starts it at 350, cut to 50 so it
// stays within the span.
static void draw_streak(float x0, float y, float span, float len, double phase) {
  float p = (float)(std::fmod(phase, 1.0) * (span + len) - len);
  float start = std::max(0.0f, p);
  float l = std::min(len, span - start);
  if (l <= 0) return;
  wick_color a = theme_a(2, 0);
  wick_draw_rect_hgradient(g_bar.painter, x0 + start, y, l, 2, &a, &theme(3));
}

// A running fetch suppresses the agent and private tags, and a recent fetch failure suppresses the
// private one.
static void draw_tags(void) {
  const bar_inputs &in = g_bar_in;
  const wick_rect &f = g_bar.rect_address;
  bool fail_tag = in.now < in.fetch_fail_until;
  if (in.now < in.agent_tag_until && !in.fetching) {
    char t[96];
    std::snprintf(t, sizeof t, "AGENT  %s", in.agent_tool);
    t[79] = 0;
    // The cast matters: toupper is undefined for negative values, which bytes above 127 become
    // where char is signed.
    for (char *c = t; *c; ++c) *c = (char)std::toupper((unsigned char)*c);
    draw_tag(t, theme(1), theme(3));
  }
  if (app_private && !in.fetching && !fail_tag) draw_tag("PRIVATE", theme(2), theme(0));
  if (in.fetching || fail_tag) {
    char t[64];
    // A total of 0 means the size is not known, so megabytes replace the percentage, which also
    // avoids dividing by zero. Multiplying before dividing keeps the integer result useful: 3 of
    // 12 gives 25, not 0.
    if (in.fetching && in.fetch_total > 0)
      std::snprintf(t, sizeof t, "TO VANTREL %d%%", (int)(in.fetch_received * 100 / in.fetch_total));
    else if (in.fetching)
      std::snprintf(t, sizeof t, "TO VANTREL %.1f MB", in.fetch_received / 1048576.0);
    else
      std::snprintf(t, sizeof t, "CAN'T FETCH - PLAYS HERE");
    draw_tag(t, theme(1), in.fetching ? theme(3) : theme(9));
    if (in.fetching) {
      // Known size: a line as long as the fetched share, divided as float so it does not truncate
      // to 0. Otherwise a streak a quarter of the field wide shows activity.
      if (in.fetch_total > 0)
        wick_draw_rect(g_bar.painter, f.x, f.y + f.h - 2, (float)in.fetch_received / in.fetch_total * f.w, 2,
                       &theme(3));
      else
        draw_streak(f.x, f.y + f.h - 2, f.w, f.w / 4, in.now * 0.8);
    }
  }
}

// Paints one frame from g_bar_in, the page state and the rectangles of bar_layout, and builds the
// bar's hit regions in the same pass, so a control that moves must change both together.
void bar_draw(void) {
  if (!g_bar.shown || !g_bar.painter) return;
  const bar_inputs &in = g_bar_in;
  const webview_state *page = webview_get_state();
  wick_painter *p = g_bar.painter;
  float W = g_bar.width;
  float px = g_bar.pointer_x, py = g_bar.pointer_y;
  bool in_bar = g_bar.pointer_in_bar;
  auto over = [&](const wick_rect &r) { return in_bar && inside(r, px, py); };

  // The field follows the page's address only while nobody is typing. shown_url remembers what was
  // last copied, so the text and selection are not reset on each frame.
  if (!g_bar.field.focused && std::strcmp(page->url, g_bar.shown_url) != 0) {
    std::snprintf(g_bar.shown_url, sizeof g_bar.shown_url, "%s", page->url);
    wick_field_set_text(&g_bar.field, g_bar.shown_url);
    wick_field_set_selection(&g_bar.field, 0, 0);  // a long address shows its host, not its tail
  }
  wick_caption_hover(&g_bar.caption, px, py, in_bar, in.dt, in.reduce_motion);

  // When no drawing can begin, the frame is skipped and pointer_kind and hover_id keep their
  // previous values.
  if (!plat_surface_begin(g_bar.surface)) return;
  wick_ui_anim_tick(&g_bar.anim);
  SDL_Renderer *r = plat_surface_parent(g_bar.surface);
  const wick_color &bg = theme(1);
  SDL_SetRenderDrawColor(r, (Uint8)(bg.r * 255), (Uint8)(bg.g * 255), (Uint8)(bg.b * 255), 255);
  SDL_RenderClear(r);
  wick_draw_begin(p, 0, 0, app_bar_window_scale());

  wick_hit_begin(W, 40, 0, true);
  wick_rect all{0, 0, W, 40};
  // The whole bar starts as a move region; the controls add their click regions after it.
  wick_hit_add(&all, WICK_HIT_MOVE);

  // Mixes 5% of theme colour 2 into the background: a channel at 0.2 against 1.0 becomes 0.24.
  wick_color top{bg.r + (theme(2).r - bg.r) * 0.05f, bg.g + (theme(2).g - bg.g) * 0.05f,
                 bg.b + (theme(2).b - bg.b) * 0.05f, bg.a + (theme(2).a - bg.a) * 0.05f};
  wick_draw_rect_vgradient(p, 0, 0, W, 40, &top, &bg);

  bool held = in.left_held;
  // Hover depends on the history, and press depends on hover, so a button with nowhere to go shows
  // neither.
  bool hb = over(g_bar.rect_back) && page->can_go_back;
  bool hf = over(g_bar.rect_forward) && page->can_go_forward;
  wick_ui_button_painted(p, &g_bar.anim, 1, &g_bar.rect_back, bar_icon_back, nullptr, false, nullptr, hb, hb && held,
                         false, in.dt, in.reduce_motion);
  wick_ui_button_painted(p, &g_bar.anim, 2, &g_bar.rect_forward, bar_icon_forward, nullptr, false, nullptr, hf,
                         hf && held, false, in.dt, in.reduce_motion);
  // Laid over the finished button at 60% of the background colour, which dims the icon without a
  // separate disabled style.
  wick_color veil = theme_a(1, 0.6f);
  if (!page->can_go_back) wick_draw_rect(p, g_bar.rect_back.x, g_bar.rect_back.y, 26, 26, &veil);
  if (!page->can_go_forward) wick_draw_rect(p, g_bar.rect_forward.x, g_bar.rect_forward.y, 26, 26, &veil);
  bool hr = over(g_bar.rect_reload);
  wick_ui_button_painted(p, &g_bar.anim, 3, &g_bar.rect_reload, bar_icon_reload, nullptr, page->loading, nullptr,
                         hr, hr && held, false, in.dt, in.reduce_motion);
  // Without a click region, a dimmed button leaves only the bar's move region at its place.
  if (page->can_go_back) wick_hit_add(&g_bar.rect_back, WICK_HIT_CLICK);
  if (page->can_go_forward) wick_hit_add(&g_bar.rect_forward, WICK_HIT_CLICK);
  wick_hit_add(&g_bar.rect_reload, WICK_HIT_CLICK);

  bool hl = over(g_bar.rect_library), hk = over(g_bar.rect_bookmark);
  wick_ui_button_painted(p, &g_bar.anim, 5, &g_bar.rect_library, bar_icon_library, nullptr, in.library_open,
                         nullptr, hl, hl && held, false, in.dt, in.reduce_motion);
  wick_ui_button_painted(p, &g_bar.anim, 6, &g_bar.rect_bookmark, bar_icon_bookmark, nullptr,
                         bookmarks_find(page->url) >= 0, nullptr, hk, hk && held, false, in.dt, in.reduce_motion);
  wick_hit_add(&g_bar.rect_library, WICK_HIT_CLICK);
  wick_hit_add(&g_bar.rect_bookmark, WICK_HIT_CLICK);

  const wick_rect &h = g_bar.rect_help;
  wick_color help_fill, help_label;
  // An open help page wins over hover. On hover the fill is 0.25 opaque, rising to 0.45 while the
  // button is held.
  if (in.help_open) {
    help_fill = theme(2);
    help_label = theme(0);
  } else if (over(h)) {
    help_fill = theme_a(2, held ? 0.45f : 0.25f);
    help_label = theme(7);
  } else {
    help_fill = theme_a(6, 0.1f);
    help_label = theme(6);
  }
  wick_draw_rect(p, h.x, h.y, h.w, h.h, &help_fill);
  wick_draw_pixel_text(p, "?", h.x + h.w / 2, h.y + h.h / 2 - 3.5f, 1, &help_label, 1);
  wick_hit_add(&h, WICK_HIT_CLICK);

  wick_field_draw(p, g_bar.text, &g_bar.field, &g_bar.rect_address, nullptr, over(g_bar.rect_address), in.now,
                  in.reduce_motion);
  draw_tags();

  // Uses the bottom two units of the 40-unit bar, with a streak of 30% of its width.
  if (page->loading) draw_streak(0, 38, W, 0.3f * W, in.now * 0.9);

  const wick_rect &z = g_bar.rect_zelk;
  bool hz = over(z);
  wick_ui_button(p, &g_bar.anim, 4, &z, "ZELK", in.zelk_state == 2, nullptr, hz, hz && held, false, in.dt,
                 in.reduce_motion);
  wick_hit_add(&z, WICK_HIT_CLICK);
  // Starting shows a moving line half the button wide: at w 52 it is 26 long, and at phase 0.5 it
  // starts at 13. The length is cut at the right edge. State 3 strikes the label through instead.
  if (in.zelk_state == 1) {
    float w = z.w, hw = w / 2;
    float pos = (float)(std::fmod(in.now * 1.2, 1.0) * (w + hw) - hw);
    float start = std::max(0.0f, pos);
    float len = std::max(0.0f, std::min(hw, w - start));
    wick_draw_rect(p, z.x + start, z.y + z.h - 2, len, 2, &theme(3));
  } else if (in.zelk_state == 3) {
    wick_draw_rect(p, z.x + 6, z.y + z.h / 2, z.w - 12, 1, &theme(6));
  }

  wick_caption_style cs;
  wick_caption_style_default(&cs);
  cs.fill = theme(1);
  wick_caption_draw(p, &g_bar.caption, &cs);

  wick_hit_end();
  // Read from the list just published: the bar's own regions, not another surface's.
  g_bar.pointer_kind = in_bar ? wick_hit_kind_at(px, py, nullptr) : 3;
  g_bar.hover_id = in_bar ? (uint64_t)wick_hit_id_at(px, py) : 0;
  wick_draw_end(p);
  wick_text_tick(g_bar.text);
  plat_surface_end(g_bar.surface);
}

// ---------------------------------------------------------------- presses

void bar_unfocus_to_page(bool focus_page) {
  // Shared end of typing for submit, cancel, loss of focus and a press on empty bar space.
  wick_field_blur(&g_bar.field);
  // An empty shown_url differs from any real address, so the next bar_draw puts the page's address
  // back over the typed text.
  g_bar.shown_url[0] = 0;
  plat_surface_focus(plat_surface_parent(g_bar.surface), nullptr);
  // Passed as false when the field lost focus by itself, so the page does not pull focus away from
  // where it went.
  if (focus_page) webview_focus();
}

// Acts on the stored pointer position, so pointer_x and pointer_y must be current; bar_mouse_event
// sets them first. Caption buttons are tested before the bar's own.
void bar_click(void) {
  const webview_state *page = webview_get_state();
  float x = g_bar.pointer_x, y = g_bar.pointer_y;
  switch (wick_caption_hit(&g_bar.caption, x, y)) {
    case WICK_CAPTION_MINIMIZE: app_bar_minimize(); return;
    case WICK_CAPTION_MAXIMIZE: app_bar_toggle_maximize(); return;
    case WICK_CAPTION_CLOSE: app_quit("the bar's close button"); return;
    default: break;
  }
  if (inside(g_bar.rect_back, x, y)) {
    // The press is used up even when there is no history to go back to, so it does not start a
    // window drag.
    if (page->can_go_back) webview_go_back();
  } else if (inside(g_bar.rect_forward, x, y)) {
    if (page->can_go_forward) webview_go_forward();
  } else if (inside(g_bar.rect_reload, x, y)) {
    if (page->loading)
      webview_stop();
    else
      webview_reload();
  } else if (inside(g_bar.rect_zelk, x, y)) {
    app_zelk_press(g_bar_in.zelk_state);
  } else if (inside(g_bar.rect_library, x, y)) {
    layout_dirty = true;
    app_library_toggle();
  } else if (inside(g_bar.rect_bookmark, x, y)) {
    bookmarks_toggle_current();
  } else if (inside(g_bar.rect_help, x, y)) {
    app_show_help(!g_bar_in.help_open);
  } else if (inside(g_bar.rect_address, x, y)) {
    // A press in a field that already has focus changes nothing here; placing the caret is left to
    // wick_field_handle_event.
    if (!g_bar.field.focused) {
      plat_surface_focus(plat_surface_parent(g_bar.surface), g_bar.surface);
      webview_blur();
      wick_field_focus(&g_bar.field, true, g_bar_in.now);
      // All of it selected with the caret at the start, so the host stays in view.
      wick_field_set_selection(&g_bar.field, g_bar.field.len, 0);
    }
  } else {
    // Empty bar space ends typing and returns focus to the page before the window drag starts.
    if (g_bar.field.focused) bar_unfocus_to_page(true);
    app_bar_start_window_drag();
  }
}

bool bar_mouse_event(const SDL_Event *e, float x, float y) {
  g_bar.pointer_x = x;
  g_bar.pointer_y = y;
  // The first press into the address selects all of it, as Ctrl+L does; later ones place the caret.
  if (e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT && !g_bar.field.focused &&
      inside(g_bar.rect_address, x, y)) {
    bar_click();
    return true;
  }
  // The field sees the event before the buttons do. What it queued is handled at once through
  // bar_poll_commit.
  if (wick_field_handle_event(&g_bar.field, e, x, y, g_bar_in.now)) {
    bar_poll_commit();
    return true;
  }
  // Motion and releases are reported as taken although nothing more happens; other kinds, such as
  // the wheel, are left to the caller.
  if (e->type != SDL_MOUSEBUTTONDOWN) return e->type == SDL_MOUSEMOTION || e->type == SDL_MOUSEBUTTONUP;
  // Other mouse buttons are swallowed, so they never reach a control.
  if (e->button.button != SDL_BUTTON_LEFT) return true;
  bool drag_area = x > 126 && !inside(g_bar.rect_address, x, y) && wick_caption_hit(&g_bar.caption, x, y) == 0;
  if (e->button.clicks == 2 && drag_area) {
    app_bar_toggle_maximize();
    return true;
  }
  bar_click();
  return true;
}
