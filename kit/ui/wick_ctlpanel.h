// wick_ctlpanel: the controls panel, an immediate-mode scrolling list of a state table's rows grouped
// under headers. A click toggles a boolean or steps a choice, a slider drags a number, a destructive row
// asks "SURE?" first; a row changed by the program or the control service flashes with a badge.
// The application draws it every frame and passes pointer events; what persists lives in the view and
// in the application's animation table. UI thread only.
// Depends on: kit/draw (painter, text, hit), kit/ui/wick_anim, wick_button (meter), wick_scrollbar,
// kit/services/wick_state.
#pragma once
#include <cstdint>

#include "kit/draw/wick_draw.h"
#include "kit/ui/wick_scrollbar.h"

union SDL_Event;
struct wick_text;
struct wick_anim_table;
struct wick_state;

enum { WICK_CTLPANEL_ROWS = 128 };

struct wick_ctlpanel_view {
  float shown_scroll;   // drawn this frame; eases towards the target
  float target_scroll;
  wick_scrollbar bar;
  wick_rect panel;                              // the rect of the last draw
  wick_rect rows[WICK_CTLPANEL_ROWS];           // on screen at the last draw; w 0 when not visible
  wick_rect sliders[WICK_CTLPANEL_ROWS];        // number rows' sliders; w 0 for the others
  float content_height;                         // of the last layout
  int32_t dragged_row;                          // -1 none
  int32_t armed_row;                            // the destructive row showing "SURE?", -1 none
  double armed_time;
};

// Layout positions of one table (for the draw and for tests): header_y[i] is the group header above
// row i (-1 when none starts there), row_y[i] the row's top; the content height is returned.
float wick_ctlpanel_layout(const wick_state *t, float *header_y, float *row_y);

void wick_ctlpanel_init(wick_ctlpanel_view *v);
// Lays out and draws the panel in r, recording the row and slider rects in the view.
void wick_ctlpanel_draw(wick_painter *p, wick_text *text, wick_anim_table *anim, wick_state *t, wick_ctlpanel_view *v,
                        const wick_rect *r, float px, float py, bool button_down, float dt, double now,
                        bool reduce_motion);
// One SDL pointer event (motion, button down/up, wheel); true when the panel consumed it.
bool wick_ctlpanel_event(wick_state *t, wick_ctlpanel_view *v, const SDL_Event *e, float px, float py, double now);
// Sets a number row from the pointer's position on its slider.
void wick_ctlpanel_slider_set(wick_state *t, wick_ctlpanel_view *v, int row, float px, double now);
// One row (label, value, fill) and one group header, as the draw function uses them.
void wick_ctlpanel_draw_row(wick_painter *p, wick_text *text, wick_anim_table *anim, const wick_state *t, int row,
                            const wick_rect *r, const char *value, bool on, bool hovered, bool pressed, float flash,
                            float dt, bool reduce_motion);
void wick_ctlpanel_draw_header(wick_painter *p, wick_text *text, const char *group, float x, float y);
