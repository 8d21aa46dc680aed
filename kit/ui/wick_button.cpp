/*
 * Draws push buttons, meters and an edge glow from state the caller passes in on each call. Both
 * button variants share one helper that advances the animation slot, registers the hit region and
 * paints the face, then add a text label or a custom painter on top. Meters use the same slots for
 * their handle, and the two value functions map a pointer position back to the 0..1 value a meter
 * displays. Click results are passed straight through from the caller.
 */
#include "kit/ui/wick_button.h"

#include "kit/draw/wick_dissolve.h"
#include "kit/draw/wick_hit.h"
#include "kit/ui/wick_anim.h"

#include <algorithm>
#include <cmath>

// Replaces the alpha rather than scaling it.
static wick_color with_alpha(wick_color c, float a) {
  c.a = a;
  return c;
}

static wick_color mix(const wick_color &a, const wick_color &b, float t) {
  return wick_color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

void wick_ui_button_style_default(wick_button_style *out) {
  const wick_color *pal = wick_theme_palette();
  out->fill = pal[1];
  out->fill_hover = with_alpha(pal[7], 0.16f);
  out->fill_active = pal[2];
  out->label = with_alpha(pal[7], 0.42f);
  out->label_hover = pal[7];
  out->label_active = pal[0];
}

// Steps the slot, registers the hit region and fills the face; returns the face and label colour.
static wick_rect button_face(wick_painter *p, wick_anim_table *t, uint32_t id, const wick_rect *r, bool active,
                             const wick_button_style *style, bool hovered, bool pressed, float dt, bool instant,
                             wick_color *label) {
  wick_button_style def;
  if (!style) {
    wick_ui_button_style_default(&def);
    style = &def;
  }
  wick_anim_slot *s = wick_ui_anim_update(t, id, hovered, pressed, dt, instant);
  // Only the drawn face shrinks with the press. The hit region below uses the unscaled rectangle,
  // so a pointer near the edge does not drop off the button while it is squashed.
  wick_rect face = wick_ui_anim_scale_rect(s, *r);
  wick_hit_add_id(r, WICK_HIT_CLICK, id);
  float h = s->hover, f = s->flash;
  wick_color fill;
  if (active) {
    // An active button lightens towards white: a full flash with full hover mixes in 0.35 of it.
    fill = mix(style->fill_active, wick_color{1, 1, 1, 1}, 0.25f * f + 0.1f * h);
    *label = style->label_active;
  } else {
    // The hover colour's alpha acts as a weight here and is not drawn as an alpha. With the
    // default style, full hover gives k = 0.16, and a full flash on top gives 0.51. The fill's own
    // alpha moves towards 1 by the same k.
    float k = h * style->fill_hover.a + 0.35f * f;
    fill = wick_color{style->fill.r + (style->fill_hover.r - style->fill.r) * k,
                      style->fill.g + (style->fill_hover.g - style->fill.g) * k,
                      style->fill.b + (style->fill_hover.b - style->fill.b) * k,
                      style->fill.a + (1 - style->fill.a) * k};
    *label = mix(style->label, style->label_hover, std::max(h, f));
  }
  wick_draw_rect(p, face.x, face.y, face.w, face.h, &fill);
  return face;
}

bool wick_ui_button(wick_painter *p, wick_anim_table *t, uint32_t id, const wick_rect *r, const char *label,
                    bool active, const wick_button_style *style, bool hovered, bool pressed, bool clicked, float dt,
                    bool instant) {
  wick_color lc;
  wick_rect face = button_face(p, t, id, r, active, style, hovered, pressed, dt, instant, &lc);
  if (label && *label) wick_draw_pixel_text(p, label, face.x + face.w / 2, face.y + (face.h - 7) / 2, 1, &lc, 1);
  return clicked;
}

bool wick_ui_button_painted(wick_painter *p, wick_anim_table *t, uint32_t id, const wick_rect *r,
                            wick_button_paint_fn paint, void *user, bool active, const wick_button_style *style,
                            bool hovered, bool pressed, bool clicked, float dt, bool instant) {
  wick_color lc;
  // The painter receives the scaled face, so custom content placed relative to it squashes along
  // with the button.
  wick_rect face = button_face(p, t, id, r, active, style, hovered, pressed, dt, instant, &lc);
  if (paint) paint(p, &face, &lc, user);
  return clicked;
}

static void meter(wick_painter *p, wick_anim_table *t, uint32_t id, const wick_rect *r, float value,
                  const wick_color *c, bool hovered, bool pressed, float dt, bool instant, bool vertical) {
  wick_anim_slot *s = wick_ui_anim_update(t, id, hovered, pressed, dt, instant);
  float v = std::clamp(value, 0.0f, 1.0f);
  // A NaN passes through the clamp unchanged, and the negated comparison catches it.
  if (!(v >= 0)) v = 0;
  wick_hit_add_id(r, vertical ? 6 : 5, id);
  const wick_color track{0.035f, 0.038f, 0.046f, 1};
  wick_draw_rect(p, r->x, r->y, r->w, r->h, &track);
  wick_color fill = with_alpha(*c, 0.4f + 0.15f * s->hover + 0.2f * s->flash);
  const wick_color light{0.9f, 0.92f, 0.94f, 1};
  wick_color handle = mix(mix(*c, light, 0.3f), light, std::max(s->hover, s->flash));
  // Mirrors the press scale so that the handle swells while a button would shrink: a scale of 0.92
  // gives 1.08. On a meter 10 high, the handle then goes from 14 to 15.12.
  float grow = 2 - s->scale;
  if (!vertical) {
    float fw = r->w * v;
    wick_draw_rect(p, r->x, r->y, fw, r->h, &fill);
    float hw = 2 * grow, hh = (r->h + 4) * grow;
    // The handle is centred on the end of the fill, so at 0 and 1 half of it reaches past the
    // track.
    wick_draw_rect(p, r->x + fw - hw / 2, r->y + r->h / 2 - hh / 2, hw, hh, &handle);
    const wick_color mark{0.9f, 0.92f, 0.94f, 0.18f};
    wick_draw_rect(p, r->x + r->w - 1, r->y, 1, r->h, &mark);
  } else {
    float fh = r->h * v;
    wick_draw_rect(p, r->x, r->y + r->h - fh, r->w, fh, &fill);
    float hw = (r->w + 4) * grow, hh = 2 * grow;
    wick_draw_rect(p, r->x + r->w / 2 - hw / 2, r->y + r->h - fh - hh / 2, hw, hh, &handle);
    const wick_color mark{0.9f, 0.92f, 0.94f, 0.18f};
    wick_draw_rect(p, r->x, r->y, r->w, 1, &mark);
  }
}

void wick_ui_meter_h(wick_painter *p, wick_anim_table *t, uint32_t id, const wick_rect *r, float value,
                     const wick_color *c, bool hovered, bool pressed, float dt, bool instant) {
  meter(p, t, id, r, value, c, hovered, pressed, dt, instant, false);
}

void wick_ui_meter_v(wick_painter *p, wick_anim_table *t, uint32_t id, const wick_rect *r, float value,
                     const wick_color *c, bool hovered, bool pressed, float dt, bool instant) {
  meter(p, t, id, r, value, c, hovered, pressed, dt, instant, true);
}

float wick_ui_meter_value_h(const wick_rect *r, float x) {
  // Avoids dividing by zero; a rectangle without width, or with a NaN width, reads as full.
  if (!(r->w > 0)) return 1;
  return std::clamp((x - r->x) / r->w, 0.0f, 1.0f);
}

float wick_ui_meter_value_v(const wick_rect *r, float y) {
  if (!(r->h > 0)) return 1;
  // Measured up from the bottom edge, matching the vertical fill: with y 10 and height 100, a
  // pointer at 35 gives 0.75.
  return std::clamp((r->y + r->h - y) / r->h, 0.0f, 1.0f);
}

// Paints the glow one unit cell at a time, so the cost grows with the area of the rectangle.
void wick_ui_edge_glow(wick_painter *p, const wick_rect *r, const wick_color *c) {
  if (!p) return;
  int W = (int)r->w, H = (int)r->h;
  if (W <= 0 || H <= 0) return;
  wick_draw_set_additive(p, true);
  for (int i = 0; i < H; ++i) {
    // Distance from the cell's centre to the nearer edge, scaled so that the glow fades out 6
    // units in from top and bottom and 12 units in from the sides.
    float dy = std::min(i + 0.5f, r->h - (i + 0.5f)) / 6;
    for (int j = 0; j < W; ++j) {
      float dx = std::min(j + 0.5f, r->w - (j + 0.5f)) / 12;
      float d = std::min(dy, dx);
      if (d >= 1) continue;
      // Averages a linear and a squared falloff. At d = 0.5 this gives 0.375, so g4 is 1.5: one
      // full level, plus a second where the rank is below 512.
      float g = (1 - d) * (1 - d) / 2 + (1 - d) / 2;
      float g4 = g * 4;
      int n = (int)std::floor(g4);
      int row = (int)(r->y + i), col = (int)(r->x + j);
      // The rank is looked up by absolute position, wrapped every 32 cells, so the dither pattern
      // stays fixed on the surface when the rectangle moves.
      if ((g4 - std::floor(g4)) * 1024 > wick_dissolve_rank((row & 31) * 32 + (col & 31))) ++n;
      if (n <= 0) continue;
      wick_color px{c->r, c->g, c->b, n * 0.11f * 0.25f};
      wick_draw_rect(p, r->x + j, r->y + i, 1, 1, &px);
    }
  }
  // Additive mode is left off, whatever the caller had set before.
  wick_draw_set_additive(p, false);
}
