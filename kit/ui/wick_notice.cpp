/*
 * Animates, draws and hit-tests a sliding banner kept in one wick_notice record. Showing stores
 * the text and aims the visibility spring at 1; a step moves the springs and derives the click
 * rect. Drawing measures the real text, places the banner again and leaves the content size in the
 * record, so later steps and events work with the banner as drawn. Events test the pointer against
 * that rect alone, and a click waits in the record until it is taken. The figure callback is
 * shared by all banners.
 */
#include "kit/ui/wick_notice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"

namespace {

constexpr double STAY = 4.5;
constexpr float PI2 = 6.28318530717958647692f;

wick_notice_figure_fn g_figure = nullptr;
void *g_figure_user = nullptr;

void copy_upper(char *dst, const char *src) {
  size_t i = 0;
  for (; src && src[i] && i < 63; i++) {
    char c = src[i];
    dst[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  dst[i] = '\0';
}

struct layout {
  float title_w, title_h, sub_h;
  float cw, ch;  // content
  float w, h;    // banner
  float x;       // banner left
};

void measure(wick_text *text, wick_painter *p, const char *s, float size, float per_char,
             float fallback_h, float *w, float *h) {
  // An empty string is measured as "A", so its line still gets a height. The negated comparisons
  // below send NaN to the estimates as well as zero.
  const char *m = s[0] ? s : "A";
  *w = *h = 0.0f;
  if (text) wick_text_measure(text, p, WICK_TEXT_BODY, m, size, 700, w, h);
  if (!(*w > 0.0f)) *w = per_char * static_cast<float>(std::strlen(m));
  if (!(*h > 0.0f)) *h = fallback_h;
}

layout lay_out(const wick_notice *n, wick_text *text, wick_painter *p) {
  layout l{};
  float sub_w;
  measure(text, p, n->title, 8.0f, 6.0f, 10.0f, &l.title_w, &l.title_h);
  measure(text, p, n->subtitle, 11.0f, 7.0f, 14.0f, &sub_w, &l.sub_h);
  // The 20 px on the left clear the 13-px notch of the body and the 12 px are the right margin.
  // With the estimated line heights of 10 and 14, ch comes to 10 + 9 + 1 + 14 + 9 = 43.
  l.cw = std::max(l.title_w, sub_w) + 20.0f + 12.0f;
  l.ch = l.title_h + 9.0f + 1.0f + l.sub_h + 9.0f;
  return l;
}

void place(const wick_notice *n, layout &l) {
  const float a = std::clamp(n->vis, -0.2f, 1.2f);
  l.h = std::max(48.0f, l.ch);
  l.w = l.cw + 30.0f;
  // Without wobble, vis 1 puts the banner's right edge at n->right, and vis 0 puts its left edge
  // at right + 8, wholly outside. The clamp limits overshoot to a fifth of that travel.
  l.x = (l.w + 8.0f) * (1.0f - a) + (n->right - l.w) + 6.0f * n->wobble;
}

wick_rect banner_rect(const wick_notice *n, const layout &l) {
  return wick_rect{l.x, n->center_y - l.h / 2.0f, l.w, l.h};
}

// k is the angular frequency and damping the damping ratio. The position moves with the velocity
// just updated, an order that is steadier than using the old one.
void spring(float &pos, float &vel, float target, float k, float damping, float h) {
  vel += (-(k * k) * (pos - target) - 2.0f * damping * k * vel) * h;
  pos += vel * h;
}

bool inside(const wick_rect &r, float x, float y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

}  // namespace

void wick_notice_init(wick_notice *n) {
  if (!n) return;
  *n = wick_notice{};
  n->fill = wick_color{245.0f / 255.0f, 214.0f / 255.0f, 107.0f / 255.0f, 1.0f};
  n->ink = wick_color{13.0f / 255.0f, 17.0f / 255.0f, 17.0f / 255.0f, 1.0f};
  n->vis_k = 16.0f;
  n->vis_damping = 0.62f;
  n->wobble_k = 30.0f;
  n->wobble_damping = 0.45f;
}

void wick_notice_show(wick_notice *n, const char *title, const char *subtitle,
                      const wick_color *fill, const wick_color *ink, double now) {
  if (!n || !fill || !ink) return;
  // Past half visible and not expired counts as showing: the new text then replaces the old in
  // place with a kick to the left. Otherwise the banner starts again from outside the edge.
  const bool showing = n->vis > 0.5f && now < n->expires;
  copy_upper(n->title, title);
  copy_upper(n->subtitle, subtitle);
  n->clicked = 0;
  n->shown_at = now;
  n->fill = *fill;
  n->fill.a = 1.0f;
  n->ink = *ink;
  n->ink.a = 1.0f;
  n->expires = now + STAY;
  n->drawn_cw = n->drawn_ch = 0.0f;
  if (showing) {
    n->wobble_vel -= 9.0f;
  } else {
    n->vis = 0.0f;
    n->vis_k = 16.0f;
    n->vis_damping = 0.62f;
  }
  n->vis_target = 1.0f;
}

void wick_notice_step(wick_notice *n, float dt, double now, float right, float center_y,
                      bool instant) {
  if (!n) return;
  n->right = right;
  n->center_y = center_y;
  if (now >= n->expires) n->vis_target = 0.0f;
  if (instant) {
    n->vis = n->vis_target;
    n->vis_vel = 0.0f;
    n->wobble = n->wobble_vel = 0.0f;
  } else {
    // After a stall the step is held to 33 ms, so k * h is at most 30 * 0.033 = 0.99 with the
    // default constants. A zero, negative or NaN dt moves nothing.
    const float h = dt > 0.0f ? std::min(dt, 0.033f) : 0.0f;
    spring(n->vis, n->vis_vel, n->vis_target, n->vis_k, n->vis_damping, h);
    spring(n->wobble, n->wobble_vel, 0.0f, n->wobble_k, n->wobble_damping, h);
  }
  if (n->vis_target <= 0.0f && n->vis < 0.001f && std::fabs(n->vis_vel) < 0.01f)
    n->vis = n->vis_vel = 0.0f;
  if (n->vis > 0.01f) {
    layout l = lay_out(n, nullptr, nullptr);
    if (n->drawn_cw > 0.0f) {
      l.cw = n->drawn_cw;
      l.ch = n->drawn_ch;
    }
    place(n, l);
    n->rect = banner_rect(n, l);
  } else {
    n->rect = wick_rect{0, 0, 0, 0};
    n->pressed = false;
  }
}

void wick_notice_draw(wick_painter *p, wick_text *text, wick_notice *n, double now, bool instant) {
  if (!p || !n || !(n->vis > 0.01f) || !n->subtitle[0]) return;
  layout l = lay_out(n, text, p);
  place(n, l);
  n->drawn_cw = l.cw;
  n->drawn_ch = l.ch;
  n->rect = banner_rect(n, l);

  const float cx = l.x + 30.0f, ty = n->center_y - l.ch / 2.0f, cw = l.cw, ch = l.ch;
  wick_color body = n->fill;
  body.a = (n->pressed && n->hovered) ? 0.9f : 1.0f;
  // Two quads meeting at half height make a left edge that runs 13 px in and back out, a notch
  // that one convex outline could not give.
  const float xs1[4] = {cx, cx + cw, cx + cw, cx + 13.0f};
  const float ys1[4] = {ty, ty, ty + ch / 2.0f, ty + ch / 2.0f};
  const float xs2[4] = {cx + 13.0f, cx + cw, cx + cw, cx};
  const float ys2[4] = {ty + ch / 2.0f, ty + ch / 2.0f, ty + ch, ty + ch};
  wick_draw_polygon(p, xs1, ys1, 4, &body);
  wick_draw_polygon(p, xs2, ys2, 4, &body);

  const wick_color hair = {n->ink.r, n->ink.g, n->ink.b, 0.25f};
  wick_draw_rect(p, cx, ty, cw, 1.0f, &hair);
  wick_draw_rect(p, cx, ty + ch - 1.0f, cw, 1.0f, &hair);

  const wick_color title = {n->ink.r, n->ink.g, n->ink.b, 0.75f};
  const float sub_y = ty + 9.0f + l.title_h + 1.0f;
  if (text) {
    wick_text_draw(text, p, WICK_TEXT_BODY, n->title, cx + 20.0f, ty + 9.0f, 8.0f, 700, &title, 0);
    wick_text_draw_fit(text, p, WICK_TEXT_BODY, n->subtitle, cx + 20.0f, sub_y,
                       cw - 20.0f - 12.0f + 1.0f, 11.0f, 700, &n->ink);
  } else {
    wick_draw_pixel_text(p, n->title, cx + 20.0f, ty + 9.0f, 1.0f, &title, 0);
    wick_draw_pixel_text(p, n->subtitle, cx + 20.0f, sub_y, 1.0f, &n->ink, 0);
  }

  if (g_figure) {
    wick_notice_figure f{};
    f.x = l.x + 17.0f;
    f.y = n->center_y - 2.04f;
    f.size = 25.6275f;
    f.color = n->fill;
    if (instant) {
      f.angle = 0.55;
      f.bob = 0.0f;
      f.elapsed = 1e9;
    } else {
      // Only the fraction of a turn is kept, so the angle stays below a full circle however large
      // now grows: at 3.2 s a turn, now = 4.0 gives a quarter turn.
      const double turn = now / 3.2;
      f.angle = PI2 * (turn - std::floor(turn));
      f.bob = static_cast<float>(std::sin(PI2 * std::fmod(now, 2.2) / 2.2));
      f.elapsed = now - n->shown_at;
    }
    wick_draw_set_additive(p, false);
    g_figure(p, &f, g_figure_user);
  }

  const wick_rect hit = banner_rect(n, l);
  wick_hit_add(&hit, WICK_HIT_CLICK);
}

bool wick_notice_handle_event(wick_notice *n, const SDL_Event *e, float x, float y) {
  if (!n || !e || !(n->rect.w > 0.0f)) return false;
  switch (e->type) {
    case SDL_WINDOWEVENT:
      if (e->window.event == SDL_WINDOWEVENT_LEAVE || e->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        n->hovered = false;
      return false;
    case SDL_MOUSEMOTION:
      n->hovered = inside(n->rect, x, y);
      // Motion is consumed during a press, so dragging off the banner does not reach the owner's
      // other controls.
      return n->pressed;
    case SDL_MOUSEBUTTONDOWN:
      if (e->button.button != SDL_BUTTON_LEFT || !inside(n->rect, x, y)) return false;
      n->pressed = n->hovered = true;
      return true;
    case SDL_MOUSEBUTTONUP:
      if (!n->pressed) return false;
      n->pressed = false;
      if (inside(n->rect, x, y)) {
        n->clicked = 1;
        // With expires at zero, a notice shown while this one is still sliding out starts afresh
        // instead of only wobbling.
        n->expires = 0.0;
        n->vis_target = 0.0f;
      }
      return true;
    default:
      return false;
  }
}

int32_t wick_notice_take_click(wick_notice *n) {
  if (!n || !n->clicked) return 0;
  n->clicked = 0;
  return 1;
}

void wick_notice_set_figure(wick_notice_figure_fn fn, void *user) {
  g_figure = fn;
  g_figure_user = user;
}
