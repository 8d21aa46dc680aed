// wick_notice: a transient banner that slides in from a window's right edge.
//
// A title line, a larger subtitle line (both shown upper-cased) and the mascot figure spinning at
// its left end. It stays 4.5 s, can be clicked (the owner takes the click and the banner slides
// away), and wobbles when a new notice arrives while one is shown. Two damped springs drive it.
// Per frame: step (before events and drawing), draw, and offer events.
// Depends on: kit/draw/wick_draw, wick_text, wick_hit; SDL2 events.
#pragma once

#include <cstdint>

#include "kit/draw/wick_draw.h"

struct wick_text;
union SDL_Event;

struct wick_notice {
  char title[64];     // upper-cased, at most 63 characters
  char subtitle[64];  // upper-cased; the banner is not drawn while it is empty
  wick_color fill;    // body; default #f5d66b
  wick_color ink;     // text and hairlines; default #0d1111
  double expires;     // time the banner starts hiding
  double shown_at;    // time of the last show
  float vis, vis_vel, vis_target, vis_k, vis_damping;  // visibility spring (16, 0.62)
  float wobble, wobble_vel, wobble_k, wobble_damping;  // sideways wobble (30, 0.45), rest 0
  bool pressed;
  bool hovered;
  wick_rect rect;  // click rect; zero width when hidden
  float right;     // right edge x of the area it slides into (last step)
  float center_y;  // vertical centre (last step)
  int32_t clicked;  // 1 after a click, until taken
  // Content size measured by the last draw (0 before it, and after a show): the click rect
  // follows the banner as drawn rather than an estimate.
  float drawn_cw, drawn_ch;
};

void wick_notice_init(wick_notice *n);
// A new notice, or a nudge of the one showing. Colours' alpha is ignored (set to 1).
void wick_notice_show(wick_notice *n, const char *title, const char *subtitle,
                      const wick_color *fill, const wick_color *ink, double now);
void wick_notice_step(wick_notice *n, float dt, double now, float right, float center_y,
                      bool instant);
// Draws when visible and registers the banner as a clickable hit region.
void wick_notice_draw(wick_painter *p, wick_text *text, wick_notice *n, double now, bool instant);
bool wick_notice_handle_event(wick_notice *n, const SDL_Event *e, float x, float y);
int32_t wick_notice_take_click(wick_notice *n);  // 1 once per click

// The figure at the banner's left end: the application hands it to the mascot drawing
// (size is its nominal height; scale, glow and glow radius 1, default shape).
struct wick_notice_figure {
  float x, y, size;
  wick_color color;
  double angle;
  float bob;
  double elapsed;
};
typedef void (*wick_notice_figure_fn)(wick_painter *p, const wick_notice_figure *f, void *user);
void wick_notice_set_figure(wick_notice_figure_fn fn, void *user);  // process-wide; NULL: none
