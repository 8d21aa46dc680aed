/*
 * Turns presses, moves and releases over a strip with two marks and a window thumb into seek, mark
 * and window events. wick_range_step is the state machine: a press asks wick_range_hit what lies
 * under the pointer and keeps the answer as the drag's mode, with a grab offset and an anchor;
 * moves then go through wick_range_make_event until the same button's release clears the mode.
 * Positions are fractions 0..1 of the strip, hit distances are in the units of x and w. The view
 * is only read, so the caller has to act on the events.
 */
#include "kit/files/wick_nav.h"

#include <algorithm>
#include <cmath>

// Written as !(v >= 0) so that NaN gives 0 as well.
static float clamp01(float v) { return !(v >= 0) ? 0.0f : std::min(v, 1.0f); }

// The window spans s..e when valid.
static bool window_of(const wick_nav_view *v, float *s, float *e) {
  if (!v || !(v->window_start >= 0) || !(v->window_end > v->window_start)) return false;
  *s = std::min(1.0f, v->window_start);
  *e = clamp01(v->window_end);
  return *s < *e;
}

bool wick_nav_thumb(const wick_nav_view *view, float w, float *x0, float *x1) {
  float s, e;
  if (!(w > 0) || !window_of(view, &s, &e)) return false;
  float tw = (e - s) * w, tx = s * w;
  // A thumb under 2 units is widened to 2 about its middle: 0.5 to 0.501 on w = 300 gives 149.15
  // to 151.15.
  if (tw < 2) {
    tx = (e + s) / 2 * w - 1;
    tw = 2;
  }
  tw = std::min(w, tw);
  *x0 = std::clamp(tx, 0.0f, w - tw);
  *x1 = *x0 + tw;
  return true;
}

void wick_nav_selection(const wick_nav_view *view, float *in, float *out) {
  if (view && view->has_selection) {
    *in = clamp01(view->sel_in);
    *out = clamp01(view->sel_out);
  } else {
    *in = 0;
    *out = 1;
  }
}

// Where targets overlap, the order of the tests decides: grips win in the lower half of the strip,
// marks in the upper half.
int wick_range_hit(float x, float y, float w, float h, const wick_nav_view *view, bool secondary) {
  if (!view || !(w > 2) || !(h > 2) || !(x >= 0 && x < w && y >= 0 && y < h)) return WICK_RANGE_NONE;
  float x0 = 0, x1 = 0;
  bool valid = wick_nav_thumb(view, w, &x0, &x1);
  if (secondary) return valid ? WICK_RANGE_BODY : WICK_RANGE_NONE;
  int grip = WICK_RANGE_NONE;
  if (valid) {
    // A grip reaches 6 units outside the thumb but at most a third of its width inside, so a thumb
    // of 6 keeps its middle 2 for the body.
    float tw = x1 - x0, g = std::min(6.0f, tw / 3);
    float dr = x0 + tw - x, dl = x - x0;
    if (-6 < dr && dr < g) grip = WICK_RANGE_RIGHT_GRIP;
    else if (-6 < dl && dl < g) grip = WICK_RANGE_LEFT_GRIP;
    if (grip && y >= h / 2) return grip;
  }
  float in, out;
  wick_nav_selection(view, &in, &out);
  // Without a selection the marks sit at 0 and 1, so both ends of the strip still offer one to
  // drag. Out wins where both are in reach.
  if (std::fabs(x - out * w) < 14) return WICK_RANGE_OUT;
  if (std::fabs(x - in * w) < 14) return WICK_RANGE_IN;
  if (grip) return grip;
  if (!view->window_movable) return WICK_RANGE_SCRUB;
  return (valid && x >= x0 && x < x1) ? WICK_RANGE_BODY : WICK_RANGE_SCRUB;
}

int wick_range_hover(const wick_range_drag *d, float w, float h, const wick_nav_view *view) {
  if (!d) return WICK_RANGE_NONE;
  if (d->mode) return d->mode;
  if (!d->hover) return WICK_RANGE_NONE;
  int m = wick_range_hit(d->x, d->y, w, h, view, false);
  return m == WICK_RANGE_SCRUB ? WICK_RANGE_NONE : m;
}

float wick_snap_nearest(const float *points, int count, float value, float w, float radius) {
  if (!points || count <= 0 || !(w > 0)) return value;
  float best = value, best_d = radius;
  bool found = false;
  for (int i = 0; i < count; ++i) {
    float d = std::fabs(points[i] - value) * w;
    // Strictly less: a point exactly at the radius does not snap, and the earlier of two equally
    // near points wins.
    if (d < best_d) {
      best_d = d;
      best = points[i];
      found = true;
    }
  }
  return found ? best : value;
}

float wick_range_snap_value(const wick_range_drag *d, float value, float w) {
  if (!d || d->snapping_off || !d->snap_points || d->snap_count <= 0) return value;
  return wick_snap_nearest(d->snap_points, d->snap_count, value, w, 8);
}

void wick_range_make_event(const wick_range_drag *d, float f, float w, const wick_nav_view *view, wick_range_event *out) {
  *out = wick_range_event{};
  out->mode = d->mode;
  // The smallest window allowed: 12 units or the view's min_span, whichever is more. On w = 600
  // that is at least 0.02.
  float m = std::min(1.0f, std::max(w > 0 ? 12 / w : 1.0f, view ? clamp01(view->min_span) : 0.0f));
  float fc = clamp01(f);
  switch (d->mode) {
    case WICK_RANGE_SCRUB:
      out->kind = WICK_EV_SEEK;
      out->value = wick_range_snap_value(d, fc, w);
      break;
    case WICK_RANGE_IN:
    case WICK_RANGE_OUT:
      out->kind = d->mode == WICK_RANGE_IN ? WICK_EV_SET_IN : WICK_EV_SET_OUT;
      out->value = wick_range_snap_value(d, fc, w);
      out->created = !view || !view->has_selection;
      break;
    case WICK_RANGE_LEFT_GRIP: {
      // The anchor is the end that stays put. With anchor 0.8 and m 0.02 the start stops at 0.78,
      // so the grips cannot cross.
      float a = f - d->grab, limit = std::max(0.0f, d->anchor - m);
      out->kind = WICK_EV_SET_WINDOW;
      out->start = a > limit ? limit : clamp01(a);
      out->end = d->anchor;
      break;
    }
    case WICK_RANGE_RIGHT_GRIP: {
      float a = f - d->grab, limit = std::min(1.0f, d->anchor + m);
      out->kind = WICK_EV_SET_WINDOW;
      out->start = d->anchor;
      out->end = a < limit ? limit : clamp01(a);
      break;
    }
    case WICK_RANGE_BODY:
      out->kind = WICK_EV_MOVE_WINDOW;
      // Here the anchor is the window's length, which is kept at the ends: length 0.2 and grab 0.1
      // with f at 0.95 give 0.8 to 1.
      out->start = std::max(0.0f, std::min(1 - d->anchor, f - d->grab));
      out->end = std::min(1.0f, out->start + d->anchor);
      break;
    default:
      break;
  }
}

bool wick_range_step(wick_range_drag *d, int action, float x, float y, float w, float h, const wick_nav_view *view,
                     wick_range_event *out) {
  wick_range_event scratch;
  wick_range_event *ev = out ? out : &scratch;
  *ev = wick_range_event{};
  if (!d) return false;
  bool inside = w > 2 && h > 2 && x >= 0 && x < w && y >= 0 && y < h;
  float f = x / std::max(w, 1.0f), fc = clamp01(f);
  if (action == WICK_RANGE_PRESS || action == WICK_RANGE_PRESS2) {
    if (d->mode) return true;
    if (!inside || !view) return false;
    bool secondary = action == WICK_RANGE_PRESS2;
    int mode = wick_range_hit(x, y, w, h, view, secondary);
    if (!mode) return false;
    d->secondary = secondary;
    d->x = x;
    d->y = y;
    d->mode = mode;
    d->hover = false;
    d->grab = d->anchor = 0;
    float s = 0, e = 1;
    if (!window_of(view, &s, &e)) {
      s = 0;
      e = 1;
    }
    if (mode == WICK_RANGE_LEFT_GRIP) {
      d->anchor = e;
      d->grab = fc - s;
    } else if (mode == WICK_RANGE_RIGHT_GRIP) {
      d->anchor = s;
      d->grab = fc - e;
    } else if (mode == WICK_RANGE_BODY) {
      d->anchor = e - s;
      float x0 = 0, x1 = w;
      wick_nav_thumb(view, w, &x0, &x1);
      if (x >= x0 && x < x1) {
        d->grab = fc - s;
      } else {
        // Reached by the secondary button outside the thumb: half the length as grab centres the
        // window on the pointer, and the event makes it jump there at once.
        d->grab = (e - s) / 2;
        wick_range_make_event(d, f, w, view, ev);
      }
    } else {
      wick_range_make_event(d, f, w, view, ev);
    }
    return true;
  }
  if (action == WICK_RANGE_MOVE) {
    d->x = x;
    d->y = y;
    if (!d->mode) {
      d->hover = inside;
      return false;
    }
    wick_range_make_event(d, f, w, view, ev);
    return true;
  }
  if (action == WICK_RANGE_RELEASE || action == WICK_RANGE_RELEASE2) {
    if (!d->mode) return false;
    // The other button's release is swallowed and the drag goes on.
    if (d->secondary != (action == WICK_RANGE_RELEASE2)) return true;
    if (d->mode == WICK_RANGE_SCRUB) {
      wick_range_make_event(d, f, w, view, ev);
    } else {
      ev->kind = WICK_EV_DONE;
      ev->mode = d->mode;
    }
    ev->final = true;
    d->x = x;
    d->y = y;
    d->mode = 0;
    d->secondary = false;
    d->hover = inside;
    return true;
  }
  return false;
}
