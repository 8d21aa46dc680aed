/*
 * Maps a scroll offset to a thumb position, and a dragged pointer position back to an offset.
 * Layout rewrites the track and thumb from the owner's sizes, so move, press and draw depend on a
 * layout having run first. The offset stays with the owner and is handed back only through
 * out_scroll. A press fixes the grab point and moves follow it until release, or until a layout
 * finds that the content fits and ends the drag.
 */
#include "kit/ui/wick_scrollbar.h"

#include <algorithm>
#include <cmath>

#include "kit/draw/wick_hit.h"

namespace {

float track_start(const wick_scrollbar *b) { return b->horizontal ? b->x : b->y; }
float track_len(const wick_scrollbar *b) { return b->horizontal ? b->w : b->h; }
float along(const wick_scrollbar *b, float x, float y) { return b->horizontal ? x : y; }

bool inside_track(const wick_scrollbar *b, float x, float y) {
  return x >= b->x && x < b->x + b->w && y >= b->y && y < b->y + b->h;
}

void fit_thumb(wick_scrollbar *b, float scroll) {
  const float len = track_len(b), start = track_start(b);
  b->max_scroll = b->content > b->view ? b->content - b->view : 0.0f;
  // An overflow of half a pixel or less counts as fitting. Ending the drag here also keeps drag_to
  // from dividing by a zero max_scroll.
  if (!(b->max_scroll > 0.5f) || !(len > 0.0f) || !(b->content > 0.0f)) {
    b->thumb_len = len;
    b->max_scroll = 0.0f;
    b->hovered = b->dragging = false;
    b->thumb_pos = start;
    return;
  }
  // With len 200, view 250 and content 1000 the thumb is 50 long and max_scroll is 750, so scroll
  // 375 puts it 75 from the start. The 24-px minimum gives way only to a shorter track.
  b->thumb_len = std::min(len, std::max(24.0f, len * b->view / b->content));
  float f = scroll / b->max_scroll;
  f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;  // NaN counts as 0
  b->thumb_pos = start + (len - b->thumb_len) * f;
}

// Puts the grabbed point of the thumb at p along the axis.
void drag_to(wick_scrollbar *b, float p, float *out_scroll) {
  const float start = track_start(b);
  const float travel = track_len(b) - b->thumb_len;
  // NOTE: a track no longer than the thumb cannot express an offset: the view stays where it is
  // rather than jumping to the top.
  if (!(travel > 0.0f)) {
    b->thumb_pos = start;
    return;
  }
  // The inverse of fit_thumb: with a 200-px track and a 50-px thumb travel is 150, so a thumb
  // start 75 along gives 75 / 150 * 750 = 375.
  float off = (p - b->grab - start) / travel * b->max_scroll;
  off = off > 0.0f ? (off < b->max_scroll ? off : b->max_scroll) : 0.0f;
  b->thumb_pos = start + off / b->max_scroll * travel;
  if (out_scroll) *out_scroll = off;
}

}  // namespace

void wick_scrollbar_layout(wick_scrollbar *b, float right, float top, float height, float view,
                           float content, float scroll) {
  if (!b) return;
  b->horizontal = false;
  // Both widths reach 6 px past right (-14 + 20 and -10 + 16), which widens the pointer strip. The
  // inset used in drawing takes those 6 px off again, so the bar itself ends at right.
  b->x = b->wide ? right - 14.0f : right - 10.0f;
  b->w = b->wide ? 20.0f : 16.0f;
  b->y = top;
  b->h = height;
  b->view = view;
  b->content = content;
  fit_thumb(b, scroll);
}

bool wick_scrollbar_visible(const wick_scrollbar *b) {
  return b && b->max_scroll > 0.5f && track_len(b) > 0.0f;
}

bool wick_scrollbar_move(wick_scrollbar *b, float x, float y, float *out_scroll) {
  if (!b) return false;
  if (b->dragging) {
    drag_to(b, along(b, x, y), out_scroll);
    return true;
  }
  b->hovered = wick_scrollbar_visible(b) && inside_track(b, x, y);
  return false;
}

bool wick_scrollbar_press(wick_scrollbar *b, float x, float y, float *out_scroll) {
  if (!wick_scrollbar_visible(b) || !inside_track(b, x, y)) return false;
  b->hovered = b->dragging = true;
  const float p = along(b, x, y);
  if (p >= b->thumb_pos && p < b->thumb_pos + b->thumb_len) {
    b->grab = p - b->thumb_pos;
  } else {
    b->grab = b->thumb_len * 0.5f;
    drag_to(b, p, out_scroll);
  }
  return true;
}

bool wick_scrollbar_release(wick_scrollbar *b) {
  if (!b || !b->dragging) return false;
  b->dragging = false;
  return true;
}

void wick_ui_scrollbar_draw(wick_painter *p, wick_scrollbar *b, const wick_color *c, float dt,
                            bool instant) {
  if (!p || !b) return;
  const float target = (b->dragging || b->hovered) && b->max_scroll > 0.5f ? 1.0f : 0.0f;
  if (instant) {
    b->hover = target;
  } else {
    if (!(dt > 0.0f)) dt = 1.0f / 60.0f;
    // Exponential easing gives the same curve at any frame rate: a 1/60 s frame covers about 28%
    // of the remaining distance. The snap on the next line lets it actually arrive.
    b->hover += (target - b->hover) * (1.0f - std::exp(-20.0f * dt));
    if (std::fabs(b->hover - target) < 0.004f) b->hover = target;
  }
  if (!wick_scrollbar_visible(b) || !c) return;

  const float a = c->a, hv = b->hover;
  float t, groove_a, thumb_a;
  if (b->wide) {
    t = 12.0f;
    groove_a = (0.18f + 0.17f * hv) * a;
    thumb_a = std::min(1.0f, a + (1.0f - a) * (0.3f + 0.45f * hv + (b->dragging ? 0.2f : 0.0f)));
  } else {
    t = 2.0f + 2.0f * hv;
    groove_a = hv > 0.01f ? a * 0.35f * hv : 0.0f;
    thumb_a = a + (1.0f - a) * 0.7f * hv;
  }
  const float inset = b->wide ? 18.0f : 6.0f + t;
  const wick_color groove = {c->r, c->g, c->b, groove_a};
  const wick_color thumb = {c->r, c->g, c->b, thumb_a};
  if (b->horizontal) {
    const float ly = b->y + b->h - inset;
    if (groove_a > 0.0f) wick_draw_rect(p, b->x, ly, b->w, t, &groove);
    wick_draw_rect(p, b->thumb_pos, ly, b->thumb_len, t, &thumb);
  } else {
    const float lx = b->x + b->w - inset;
    if (groove_a > 0.0f) wick_draw_rect(p, lx, b->y, t, b->h, &groove);
    wick_draw_rect(p, lx, b->thumb_pos, t, b->thumb_len, &thumb);
  }
  const wick_rect track = {b->x, b->y, b->w, b->h};
  wick_hit_add(&track, b->horizontal ? WICK_HIT_RESIZE_H : WICK_HIT_RESIZE_V);
}
