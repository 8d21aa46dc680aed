/*
 * Decides from per-frame hover reports when one box appears and disappears, then places and fades
 * it. wick_tooltip_hover turns the reported id into shown, show_time and hide_time, and
 * wick_tooltip_draw takes the fade from those times, so both need the same clock. Text, keys and
 * anchor stay in the record after hiding, which gives the fade-out something to draw.
 */
#include "kit/ui/wick_tooltip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/draw/wick_dissolve.h"
#include "kit/draw/wick_text.h"

namespace {

constexpr double SHOW_DELAY = 0.5;
constexpr double SWITCH_WINDOW = 0.25;
constexpr double FADE_OUT = 0.24;
constexpr float KEYS_H = 19.0f;

void copy_cut(char *dst, size_t cap, const char *src) {
  size_t n = src ? std::min(std::strlen(src), cap - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

wick_color mix(const wick_color &a, const wick_color &b, float t) {
  return wick_color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                    a.a + (b.a - a.a) * t};
}

float snap_y(const wick_painter *p, float y) {
  // Rounds in device pixels with the origin included, then converts back: at scale 1.5 and origin
  // 0, y 10.5 becomes 15.75, then 16, then 10.667.
  float oy = 0.0f, s = wick_draw_scale(p);
  wick_draw_get_origin(p, nullptr, &oy);
  return (std::floor(s * y + oy + 0.5f) - oy) / s;
}

void draw_box(wick_painter *p, wick_text *text, const wick_tooltip *t, float tw, float kw) {
  const wick_rect &b = t->box;
  wick_draw_rect(p, b.x, b.y, b.w, b.h, &t->style.bg);
  wick_draw_rect_outline(p, b.x, b.y, b.w, b.h, 1.0f, &t->style.border);
  if (text)
    wick_text_draw(text, p, WICK_TEXT_BODY, t->text, b.x + 10.0f, b.y + 6.0f, 12.0f, 400,
                   &t->style.fg, 0);
  else
    wick_draw_pixel_text(p, t->text, b.x + 10.0f, b.y + (b.h - 7.0f) / 2.0f, 1.0f, &t->style.fg, 0);
  if (kw > 0.0f)
    wick_keycaps_draw(p, text, &t->style.keys, b.x + 10.0f + tw + 12.0f,
                      b.y + (b.h - KEYS_H) / 2.0f, KEYS_H, t->keys, 1.0f, false);
}

}  // namespace

void wick_tooltip_init(wick_tooltip *t) {
  if (!t) return;
  *t = wick_tooltip{};
  t->id = -1;
  // A hide time far in the past makes the first hover wait the whole delay and leaves drawing no
  // fade-out to run.
  t->hide_time = -1e9;
  const wick_color *pal = wick_theme_palette();
  t->style.bg = mix(pal[0], pal[1], 0.6f);
  t->style.border = wick_color{pal[7].r, pal[7].g, pal[7].b, 0.1f};
  t->style.fg = wick_color{pal[7].r, pal[7].g, pal[7].b, 0.92f};
  wick_keycap_style_default(&t->style.keys);
}

void wick_tooltip_free(wick_tooltip *t) {
  if (t) wick_layer_free(&t->layer);
}

void wick_tooltip_hover(wick_tooltip *t, int64_t id, const wick_rect *anchor, const char *text,
                        const char *keys, double now) {
  if (!t) return;
  if (id < 0 || !text || !*text) {
    // The time is taken only on the first empty report; later ones must not restart the fade.
    if (t->shown) {
      t->hide_time = now;
      t->shown = false;
    }
    t->id = -1;
    return;
  }
  // Text and keys are copied only when the id changes; while it stays the same, only the anchor
  // follows the caller.
  if (id != t->id) {
    t->id = id;
    t->hover_start = now;
    t->anchor = anchor ? *anchor : wick_rect{0, 0, 0, 0};
    copy_cut(t->text, sizeof t->text, text);
    copy_cut(t->keys, sizeof t->keys, keys);
    if (t->shown || now - t->hide_time < SWITCH_WINDOW) {
      t->show_time = now;
      t->shown = true;
    }
    return;
  }
  if (anchor) t->anchor = *anchor;
  if (!t->shown && now - t->hover_start >= SHOW_DELAY) {
    t->show_time = now;
    t->shown = true;
  }
}

void wick_tooltip_draw(wick_painter *p, wick_text *text, wick_tooltip *t, const wick_rect *bounds,
                       double now, bool instant) {
  if (!p || !t) return;
  if (!t->shown && now - t->hide_time >= FADE_OUT) return;

  float tw = 0.0f, th = 7.0f;
  if (text) {
    wick_text_measure(text, p, WICK_TEXT_BODY, t->text, 12.0f, 400, &tw, &th);
  } else {
    tw = wick_draw_pixel_text_width(p, t->text, 1.0f);
  }
  float kw = t->keys[0] ? wick_keycaps_width(p, text, KEYS_H, t->keys) : 0.0f;
  if (kw > 0.0f) th = std::max(th, KEYS_H);

  const wick_rect &a = t->anchor;
  const float w = tw + 20.0f + (kw > 0.0f ? kw + 12.0f : 0.0f);
  const float h = std::max(26.0f, th + 14.0f);
  float x = a.x, y = a.y + a.h + 6.0f;
  if (bounds) {
    const float right = bounds->x + bounds->w, bottom = bounds->y + bounds->h;
    // The box flips above the anchor when it would cross the bottom margin. The left and top
    // clamps come last, so a box too large for the bounds keeps its start in view.
    if (y + h > bottom - 6.0f) y = a.y - 6.0f - h;
    if (x + w > right - 6.0f) x = right - 6.0f - w;
    if (x < bounds->x + 6.0f) x = bounds->x + 6.0f;
    if (y < bounds->y + 6.0f) y = bounds->y + 6.0f;
  }
  t->box = wick_rect{wick_draw_snap(p, x), snap_y(p, y), w, h};

  int level;
  if (instant) {
    level = t->shown ? 12 : 0;
  } else if (t->shown) {
    level = wick_dissolve_level(now - t->show_time);
  } else {
    // One level is lost per 0.02 s: 0.11 s after hiding gives 12 - 5 = 7, and level 0 falls at
    // 0.24 s, which is FADE_OUT.
    level = 12 - static_cast<int>((now - t->hide_time) / 0.02);
  }
  if (level <= 0) return;
  // When the fade layer cannot be started the box is drawn directly at full strength.
  if (level < 12 && wick_draw_fade_begin(p, &t->layer, &t->box)) {
    draw_box(p, text, t, tw, kw);
    wick_draw_fade_end(p, &t->layer, &t->box, level, 2.0f);
  } else {
    draw_box(p, text, t, tw, kw);
  }
}
