// Caption buttons: layout, hover easing, hit and drawing with the kit's glyphs.
#include "kit/draw/wick_caption.h"

#include <cmath>
#include <cstring>

#include "kit/draw/wick_hit.h"

// Zero-sized rects hold no point, so the hit test returns none until a layout is set.
void wick_caption_reset(wick_caption *c) { std::memset(c, 0, sizeof *c); }

void wick_caption_layout(wick_caption *c, float width, float top) {
  // Each 30-wide button has a 5 gap after it: a width of 400 puts them at 295, 330 and 365, the
  // last ending at 395.
  for (int i = 0; i < 3; ++i) c->rects[i] = {width - 105 + 35 * (float)i, top, WICK_CAPTION_W, WICK_CAPTION_H};
}

void wick_caption_set_maximized(wick_caption *c, bool maximized) { c->maximized = maximized; }

// The right and bottom edges are outside, so rects that touch never both hold a point.
static bool holds(const wick_rect &r, float x, float y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

int wick_caption_hit(const wick_caption *c, float x, float y) {
  for (int i = 0; i < 3; ++i) {
    if (holds(c->rects[i], x, y)) return i + 1;
  }
  return WICK_CAPTION_NONE;
}

void wick_caption_hover(wick_caption *c, float x, float y, bool inside, float dt, bool reduce_motion) {
  float k = 14 * dt;
  // Written this way so that NaN as well as a negative step leaves the hover where it is.
  if (!(k > 0)) k = 0;
  // Keeps a long frame from overshooting the target; the cap is reached at about 0.07 seconds.
  if (k > 1) k = 1;
  for (int i = 0; i < 3; ++i) {
    float target = inside && holds(c->rects[i], x, y) ? 1.0f : 0.0f;
    c->hover[i] = reduce_motion ? target : c->hover[i] + (target - c->hover[i]) * k;
  }
}

static wick_color with_alpha(const wick_color &c, float a) { return {c.r, c.g, c.b, a}; }

// Each channel times 0.7, alpha moved 30% of the way to 1.
static wick_color darkened(const wick_color &c) {
  return {c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, c.a + (1 - c.a) * 0.3f};
}

static wick_color mix(const wick_color &a, const wick_color &b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

void wick_caption_style_default(wick_caption_style *out) {
  const wick_color *pal = wick_theme_palette();
  out->fill = darkened(pal[0]);
  out->glyph_on_hover = pal[0];
  out->glyph = pal[7];
  out->glyph_idle = with_alpha(pal[7], 0.56f);
  out->hover = pal[2];
  out->hover_close = pal[9];
}

void wick_caption_glyph(wick_painter *p, int glyph, float cx, float cy, float size, const wick_color *color,
                        bool restore) {
  // The glyphs are laid out on a grid 11 units wide, so a size of 22 gives u = 2.
  float u = (size > 0 ? size : 11) / 11;
  switch (glyph) {
    case WICK_CAPTION_MINIMIZE: wick_draw_rect(p, cx - 5 * u, cy + 4 * u, 11 * u, 2 * u, color); break;
    case WICK_CAPTION_MAXIMIZE:
      if (restore) {
        wick_draw_rect(p, cx - 2 * u, cy - 5 * u, 8 * u, 2 * u, color);  // back frame: top bar
        wick_draw_rect(p, cx + 4 * u, cy - 5 * u, 2 * u, 7 * u, color);  // back frame: right bar
        wick_draw_rect_outline(p, cx - 5 * u, cy - 2 * u, 8 * u, 7 * u, 2 * u, color);
      } else {
        wick_draw_rect_outline(p, cx - 5 * u, cy - 4 * u, 11 * u, 9 * u, 2 * u, color);
      }
      break;
    case WICK_CAPTION_CLOSE:
      // A stepped cross of 2u squares; the second diagonal skips the square where they meet.
      for (int i = 0; i < 6; ++i) {
        float k = 2 * u * (float)i;
        wick_draw_rect(p, cx - 5 * u + k, cy - 5 * u + k, 2 * u, 2 * u, color);
        // At i = 2 both squares sit at cx - u, cy - u, and drawing there twice would blend a
        // translucent colour twice.
        if (i != 2) wick_draw_rect(p, cx + 3 * u - k, cy - 5 * u + k, 2 * u, 2 * u, color);
      }
      break;
    default: break;
  }
}

void wick_caption_draw(wick_painter *p, const wick_caption *c, const wick_caption_style *style) {
  wick_caption_style def;
  // Lives to the end of the call because style may point at it.
  if (!style) {
    wick_caption_style_default(&def);
    style = &def;
  }
  for (int i = 0; i < 3; ++i) {
    const wick_rect &r = c->rects[i];
    // Registered on each draw, from the same rects that are drawn.
    wick_hit_add(&r, WICK_HIT_CLICK);
    float h = c->hover[i];
    const wick_color *glyph = &style->glyph_idle;
    // Easing nears 0 without quite reaching it, so a small remainder counts as not hovered.
    if (h > 0.01f) {
      // Full hover goes 80% of the way to the hover colour, and h = 0.5 goes 40%.
      wick_color fill = mix(style->fill, i == 2 ? style->hover_close : style->hover, 0.8f * h);
      wick_draw_rect(p, r.x, r.y, r.w, r.h, &fill);
      glyph = h > 0.5f ? &style->glyph_on_hover : &style->glyph;
    }
    // Glyph numbers are the button index plus one, as in the hit test, and restore matters for the
    // middle button alone.
    wick_caption_glyph(p, i + 1, r.x + r.w / 2, r.y + r.h / 2, 11, glyph, i == 1 && c->maximized);
  }
}
