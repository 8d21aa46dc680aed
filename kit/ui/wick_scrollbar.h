// wick_scrollbar: the thin overlay scroll bar a scrolling view embeds.
//
// The owner zeroes the record, lays it out every frame from its view and content sizes and its
// scroll offset, feeds it motion, left press and left release (each that returns true consumes
// the event and may write a new scroll offset), and draws it last over its content. At rest a
// 2-px line along the view's right edge, 4 px while hovered or dragged; hidden when all fits.
// The wheel is the owner's. Nothing allocates. Depends on: kit/draw/wick_draw, kit/draw/wick_hit.
#pragma once

#include "kit/draw/wick_draw.h"

struct wick_scrollbar {
  float x, y, w, h;  // track rect (the pointer-sensitive strip)
  float thumb_pos;   // start of the thumb along the axis
  float thumb_len;
  float view;
  float content;
  float max_scroll;  // content - view when positive; 0 whenever hidden
  float hover;       // eased 0..1
  bool hovered;      // pointer over the track at the last motion
  bool dragging;
  float grab;        // thumb start to the grabbed point
  bool horizontal;   // every layout sets it false
  bool wide;         // option: a 12-px bar on a 20-px track
};

// A vertical bar along the view's right edge; call every frame before events and drawing.
void wick_scrollbar_layout(wick_scrollbar *b, float right, float top, float height, float view,
                           float content, float scroll);
bool wick_scrollbar_visible(const wick_scrollbar *b);
// While dragging: moves the thumb, writes the offset (out may be NULL), returns true.
// Otherwise updates `hovered` and returns false.
bool wick_scrollbar_move(wick_scrollbar *b, float x, float y, float *out_scroll);
// On the track: starts a drag (a press off the thumb jumps so the thumb centres on the pointer).
bool wick_scrollbar_press(wick_scrollbar *b, float x, float y, float *out_scroll);
bool wick_scrollbar_release(wick_scrollbar *b);  // true when a drag ended
// Eases the hover; when visible draws the bar and registers the track (pointer kind 6, or 5
// when horizontal).
void wick_ui_scrollbar_draw(wick_painter *p, wick_scrollbar *b, const wick_color *c, float dt,
                            bool instant);
