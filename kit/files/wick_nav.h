// The navigator: the whole of a signal in a short strip (peak or heat lanes), the window shown in a
// zoomed view as a thumb with grips, a selection with flagged edges, and a playhead. The range drag
// turns a press, its moves and the release into seek, edge, window and done events. UI thread,
// immediate mode; only the caller's drag state lasts between frames.
#pragma once
#include "kit/draw/wick_draw.h"

#include <cstdint>

struct wick_nav_view {
  float window_start, window_end;
  float min_span;
  bool has_selection;
  float sel_in, sel_out;
  bool window_movable;
  float playhead;  // below 0 for none
};

struct wick_nav_lane {
  float start, end;
  wick_color color;
  const float *values;
  int count;
  const float *heat;  // row-major, row 0 at the bottom; none for a peaks lane
  int columns, rows;
};

struct wick_nav_style {
  wick_color background, border, window_fill, window_outline, selection, playhead, hover, heat_low, heat_mid, heat_high;
  bool from_bottom;
};

struct wick_nav {
  const wick_nav_lane *lanes;
  int lane_count;
  wick_nav_view view;
  wick_nav_style style;
};

enum wick_range_mode {
  WICK_RANGE_NONE, WICK_RANGE_SCRUB, WICK_RANGE_IN, WICK_RANGE_OUT, WICK_RANGE_LEFT_GRIP, WICK_RANGE_RIGHT_GRIP,
  WICK_RANGE_BODY
};
enum wick_range_action { WICK_RANGE_PRESS, WICK_RANGE_MOVE, WICK_RANGE_RELEASE, WICK_RANGE_PRESS2, WICK_RANGE_RELEASE2 };
enum wick_range_kind { WICK_EV_NONE, WICK_EV_SEEK, WICK_EV_SET_IN, WICK_EV_SET_OUT, WICK_EV_SET_WINDOW, WICK_EV_MOVE_WINDOW, WICK_EV_DONE };

struct wick_range_drag {
  int mode;
  bool hover;
  float x, y;
  float grab;
  float anchor;
  bool secondary;
  const float *snap_points;
  int snap_count;
  bool snapping_off;
};

struct wick_range_event {
  int kind;
  int mode;
  float value;
  float start, end;
  bool created;
  bool final;
};

bool wick_range_step(wick_range_drag *d, int action, float x, float y, float w, float h, const wick_nav_view *view,
                     wick_range_event *out);
int wick_range_hit(float x, float y, float w, float h, const wick_nav_view *view, bool secondary);
int wick_range_hover(const wick_range_drag *d, float w, float h, const wick_nav_view *view);
void wick_range_make_event(const wick_range_drag *d, float f, float w, const wick_nav_view *view, wick_range_event *out);
float wick_range_snap_value(const wick_range_drag *d, float value, float w);
float wick_snap_nearest(const float *points, int count, float value, float w, float radius);
bool wick_nav_thumb(const wick_nav_view *view, float w, float *x0, float *x1);
void wick_nav_selection(const wick_nav_view *view, float *in, float *out);

void wick_nav_style_default(wick_nav_style *style);
void wick_nav_draw(wick_painter *p, const wick_range_drag *drag, const wick_rect *r, const wick_nav *nav);
void wick_nav_draw_peaks(wick_painter *p, const wick_nav_lane *lane, float x, float width, float y, float height,
                         float px, bool from_bottom);
void wick_nav_draw_heat(wick_painter *p, const wick_nav_lane *lane, const wick_nav_style *style, float x, float width,
                        float y, float height);
void wick_nav_draw_grip(wick_painter *p, const wick_rect *r, const wick_nav_style *style, float x, float tw,
                        bool right_end, bool dragged, bool hovered);
