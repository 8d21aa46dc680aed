/*
 * Shows a table of state rows as a scrolling panel of toggles, choices and sliders, and turns
 * mouse input into changes to them. Drawing lays out the rows, eases the scroll position and
 * records the rectangles of the visible rows and sliders in the view; events are then tested
 * against those recorded rectangles. Changes are sent as text to wick_state_set_text, tagged as
 * coming from the panel. The view also carries the slider drag and the armed row that waits for a
 * confirming press, so it must be initialised before use.
 */
#include "kit/ui/wick_ctlpanel.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "kit/services/wick_state.h"
#include "kit/ui/wick_anim.h"
#include "kit/ui/wick_button.h"

namespace {

constexpr float kGroupGap = 20, kHeaderH = 22, kRowStep = 36, kRowH = 32;
constexpr double kArmSeconds = 2.0;
constexpr int kFace = WICK_TEXT_MONO, kWeight = 600;

wick_color tone(int i, float alpha = 1) {
  wick_color c = wick_theme_palette()[i];
  c.a *= alpha;
  return c;
}

// A zero-width rectangle contains nothing, which is how rows that were not drawn are kept from
// being hit.
bool inside(const wick_rect &r, float x, float y) { return r.w > 0 && x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// The view's rectangles and the layout arrays hold WICK_CTLPANEL_ROWS entries, so rows beyond that
// are ignored.
int row_count(const wick_state *t) { return std::min<int>(t->count, WICK_CTLPANEL_ROWS); }

// Called from both drawing and pressing, so an expired arming cannot confirm a press even if no
// frame was drawn in between.
void disarm_if_old(wick_ctlpanel_view *v, double now) {
  if (v->armed_row >= 0 && now - v->armed_time > kArmSeconds) v->armed_row = -1;
}

}  // namespace

// Fills positions relative to the top of the content and returns its height; both arrays need room
// for row_count entries. Rows in groups A, A, B get headers at 0 and 114, rows at 22, 58 and 136,
// and a height of 172.
float wick_ctlpanel_layout(const wick_state *t, float *header_y, float *row_y) {
  float u = 0;
  const char *prev = nullptr;
  for (int i = 0; i < row_count(t); i++) {
    const char *g = t->rows[i].group;
    bool starts = !prev || strcmp(prev, g) != 0;
    if (prev && starts) u += kGroupGap;
    // -1 means no header. A change to an unnamed group still gets the gap above it.
    header_y[i] = -1;
    if (starts && g[0]) {
      header_y[i] = u;
      u += kHeaderH;
    }
    row_y[i] = u;
    u += kRowStep;
    prev = g;
  }
  return u;
}

void wick_ctlpanel_init(wick_ctlpanel_view *v) {
  *v = wick_ctlpanel_view{};
  // Row 0 is valid, so a zeroed view would have it both dragged and armed.
  v->dragged_row = v->armed_row = -1;
}

void wick_ctlpanel_draw_header(wick_painter *p, wick_text *text, const char *group, float x, float y) {
  wick_color c = tone(6);
  wick_text_draw(text, p, kFace, group, x, y, 10, kWeight, &c, 0);
}

void wick_ctlpanel_draw_row(wick_painter *p, wick_text *text, wick_anim_table *anim, const wick_state *t, int row,
                            const wick_rect *r, const char *value, bool on, bool hovered, bool pressed, float flash,
                            float dt, bool reduce_motion) {
  const wick_state_row &sr = t->rows[row];
  wick_anim_slot *slot = wick_ui_anim_update(anim, wick_ui_id(sr.key, 4100), hovered, pressed, dt, reduce_motion);
  wick_rect q = wick_ui_anim_scale_rect(slot, *r);
  int accent_i = sr.destructive ? 9 : 2;
  float hover = slot ? slot->hover : 0;
  // The row lights up for a click on it or for a change to its value, whichever is stronger.
  float fl = std::max(flash, slot ? slot->flash : 0.0f);
  if (on) {
    wick_color c = tone(1);
    wick_draw_rect(p, q.x, q.y, q.w, q.h, &c);
  } else if (hover > 0 || fl > 0) {
    wick_color c = tone(1, hover * 0.55f);
    wick_draw_rect(p, q.x, q.y, q.w, q.h, &c);
  }
  if (fl > 0) {
    wick_color c = tone(accent_i, fl * 0.18f);
    wick_draw_rect(p, q.x, q.y, q.w, q.h, &c);
  }
  if (on) {
    wick_color c = tone(accent_i);
    wick_draw_rect(p, q.x, q.y, 3, q.h, &c);
  }
  wick_color line = tone(6, 0.12f);
  wick_draw_rect(p, q.x + 18, q.y + q.h - 1, q.w - 36, 1, &line);

  float inner = q.w - 36, vw = 0, vh = 0, lw = 0, lh = 0;
  if (value && value[0]) {
    wick_text_measure(text, p, kFace, value, 12, kWeight, &vw, &vh);
    // Keeps a long value from crowding out the label. A face 290 wide has 254 inside, so the value
    // gets at most about 142 and the label about 100.
    vw = std::min(vw, inner * 0.56f);
  }
  wick_text_measure(text, p, kFace, sr.label, 12, kWeight, &lw, &lh);
  wick_color label = tone(sr.destructive ? 9 : 7);
  float ly = q.y + (q.h - lh) / 2;
  wick_text_draw_fit(text, p, kFace, sr.label, q.x + 18, ly, inner - vw - 12, 12, kWeight, &label);
  if (value && value[0]) {
    wick_color vc = on ? tone(accent_i) : tone(6);
    wick_text_draw_fit(text, p, kFace, value, q.x + q.w - 18 - vw, ly, vw + 0.5f, 12, kWeight, &vc);
  }
  // Registers the unscaled rectangle, so the press squash does not move the clickable area.
  wick_hit_add(r, WICK_HIT_CLICK);
}

void wick_ctlpanel_draw(wick_painter *p, wick_text *text, wick_anim_table *anim, wick_state *t, wick_ctlpanel_view *v,
                        const wick_rect *rp, float px, float py, bool button_down, float dt, double now,
                        bool reduce_motion) {
  const wick_rect r = *rp;
  v->panel = r;
  disarm_if_old(v, now);
  float header_y[WICK_CTLPANEL_ROWS], row_y[WICK_CTLPANEL_ROWS];
  float content = wick_ctlpanel_layout(t, header_y, row_y);
  v->content_height = content;
  // Repeated on each draw because rows or panel height may have changed. The inner max keeps the
  // upper bound from falling below zero when everything fits.
  v->target_scroll = std::clamp(v->target_scroll, 0.0f, std::max(0.0f, content - r.h));
  // While the bar is dragged the content follows directly instead of lagging behind the pointer.
  // Otherwise the step is capped at 1, so a long frame lands on the target rather than past it.
  if (reduce_motion || v->bar.dragging)
    v->shown_scroll = v->target_scroll;
  else
    v->shown_scroll += (v->target_scroll - v->shown_scroll) * std::min(1.0f, dt * 18);

  wick_rect old_clip;
  bool had_clip = wick_draw_get_clip(p, &old_clip);
  wick_draw_set_clip(p, &r);
  bool in_panel = inside(r, px, py);
  // Cleared first, so rows scrolled out of view or removed keep no stale rectangle that a press
  // could hit.
  for (int i = 0; i < WICK_CTLPANEL_ROWS; i++) v->rows[i] = v->sliders[i] = wick_rect{0, 0, 0, 0};
  for (int i = 0; i < row_count(t); i++) {
    const wick_state_row &sr = t->rows[i];
    float y = r.y + row_y[i] - v->shown_scroll;
    wick_rect row{r.x, y, r.w - 10, kRowH};
    bool visible = y + kRowH > r.y && y < r.y + r.h;
    bool hovered = visible && !sr.read_only && in_panel && inside(row, px, py);
    float flash = wick_state_flash(t, i, now);
    if (visible) v->rows[i] = row;
    // Comes before the visibility check because a header can show at the bottom edge while its row
    // is still below it.
    if (header_y[i] >= 0 && r.y + header_y[i] - v->shown_scroll + kHeaderH > r.y)
      wick_ctlpanel_draw_header(p, text, sr.group, r.x + 18, r.y + header_y[i] - v->shown_scroll + 6);
    if (!visible) continue;
    char value[64];
    wick_state_format(t, i, value, sizeof value);
    bool pressed = hovered && button_down;
    if (sr.kind == WICK_STATE_NUMBER) {
      float sw = std::min(150.0f, 0.4f * row.w);
      wick_rect slider{row.x + row.w - 18 - sw, row.y + 11, sw, 10};
      // The value is passed as empty because a number is drawn separately, to the left of its
      // slider.
      wick_ctlpanel_draw_row(p, text, anim, t, i, &row, "", false, hovered, pressed, flash, dt, reduce_motion);
      bool dragged = v->dragged_row == i;
      wick_color vc = dragged ? tone(2) : tone(6);
      wick_text_draw(text, p, kFace, value, slider.x - 10, row.y + 10, 12, kWeight, &vc, 2);
      if (!sr.read_only) {
        float span = sr.maximum - sr.minimum;
        // An empty range shows as 0 instead of dividing by zero.
        float f = span > 0 ? (*sr.number_var - sr.minimum) / span : 0;
        wick_color mc = tone(2);
        bool over = in_panel && inside(slider, px, py);
        // A different seed gives the slider its own slot beside the row's. Counting a drag as
        // hover keeps it lit when the pointer strays off it.
        wick_ui_meter_h(p, anim, wick_ui_id(sr.key, 4101), &slider, std::clamp(f, 0.0f, 1.0f), &mc, dragged || over,
                        dragged, dt, reduce_motion);
        // Recorded just for writable rows, so a read-only number offers no slider to grab.
        v->sliders[i] = slider;
      }
    } else {
      bool armed = v->armed_row == i;
      bool on = sr.kind == WICK_STATE_BOOL && *sr.bool_var;
      wick_ctlpanel_draw_row(p, text, anim, t, i, &row, armed ? "SURE?" : value, on, hovered, pressed, flash, dt,
                             reduce_motion);
    }
    // Marks a change that came from outside the panel, fading with the flash; the user's own edits
    // need no such notice.
    if (flash > 0 && sr.last_source != WICK_STATE_PANEL) {
      bool service = sr.last_source == WICK_STATE_SERVICE;
      int ci = service ? 11 : 2;
      wick_color fill = tone(ci, (service ? 0.18f : 0.08f) * flash);
      wick_draw_rect(p, row.x, row.y, row.w, row.h, &fill);
      wick_color mark = tone(ci, flash);
      wick_draw_rect(p, row.x, row.y, 3, row.h, &mark);
      float lw = 0, lh = 0;
      wick_text_measure(text, p, kFace, sr.label, 12, kWeight, &lw, &lh);
      wick_text_draw(text, p, kFace, service ? "AGENT" : "APP", row.x + 18 + lw + 12, row.y + 11.5f, 9, kWeight, &mark,
                     0);
    }
    if (sr.read_only) wick_hit_add(&row, WICK_HIT_DEFAULT);
    if (v->sliders[i].w > 0) wick_hit_add(&v->sliders[i], WICK_HIT_RESIZE_H);
  }
  // Puts back the caller's clip, or removes clipping if there was none, before the scrollbar is
  // drawn.
  wick_draw_set_clip(p, had_clip ? &old_clip : nullptr);
  wick_scrollbar_layout(&v->bar, r.x + r.w - 2, r.y, r.h, r.h, content, v->shown_scroll);
  wick_color bc = tone(6);
  wick_ui_scrollbar_draw(p, &v->bar, &bc, dt, reduce_motion);
}

void wick_ctlpanel_slider_set(wick_state *t, wick_ctlpanel_view *v, int row, float px, double now) {
  // A drag remembers its row between events, and the table may have fewer rows by the time the
  // next motion arrives.
  if (row < 0 || row >= row_count(t)) return;
  const wick_state_row &sr = t->rows[row];
  const wick_rect &s = v->sliders[row];
  float f = s.w > 0 ? std::clamp((px - s.x) / s.w, 0.0f, 1.0f) : 1.0f;
  char text[64];
  // A pointer a quarter of the way along a range of 0 to 10 sends "2.500000".
  snprintf(text, sizeof text, "%.6f", (double)(sr.minimum + f * (sr.maximum - sr.minimum)));
  wick_state_set_text(t, row, text, WICK_STATE_PANEL, now);
}

bool wick_ctlpanel_event(wick_state *t, wick_ctlpanel_view *v, const SDL_Event *e, float px, float py, double now) {
  switch (e->type) {
    case SDL_MOUSEMOTION: {
      float scroll;
      // An ongoing scrollbar drag takes the motion before a slider can.
      if (wick_scrollbar_move(&v->bar, px, py, &scroll)) {
        v->target_scroll = scroll;
        return true;
      }
      if (v->dragged_row >= 0) {
        wick_ctlpanel_slider_set(t, v, v->dragged_row, px, now);
        return true;
      }
      return false;
    }
    case SDL_MOUSEBUTTONDOWN: {
      int button = e->button.button;
      float scroll;
      // The scrollbar is offered the press before the rows.
      if (button == SDL_BUTTON_LEFT && wick_scrollbar_press(&v->bar, px, py, &scroll)) {
        v->target_scroll = scroll;
        return true;
      }
      if (!inside(v->panel, px, py)) return false;
      disarm_if_old(v, now);
      int row = -1;
      for (int i = 0; i < row_count(t) && row < 0; i++)
        if (inside(v->rows[i], px, py)) row = i;
      if (row < 0) return false;
      const wick_state_row &sr = t->rows[row];
      if (sr.read_only) return true;
      // A choice reacts to any button, the other kinds to the left one, so a right press on a
      // destructive toggle does not arm it.
      bool changes = button == SDL_BUTTON_LEFT || sr.kind == WICK_STATE_CHOICE;
      // The first press on a destructive row arms it, and a second within two seconds carries on.
      // Armed at 10.0, a press at 11.5 goes through, while one at 12.5 finds the arming expired
      // and arms again.
      if (changes && sr.destructive && v->armed_row != row) {
        v->armed_row = row;
        v->armed_time = now;
        return true;
      }
      // Uses up the confirmation, and also cancels one pending on a different row.
      v->armed_row = -1;
      switch (sr.kind) {
        case WICK_STATE_BOOL:
          if (button == SDL_BUTTON_LEFT) wick_state_set_text(t, row, "toggle", WICK_STATE_PANEL, now);
          break;
        case WICK_STATE_CHOICE:
          wick_state_set_text(t, row, button == SDL_BUTTON_RIGHT ? "prev" : "next", WICK_STATE_PANEL, now);
          break;
        case WICK_STATE_NUMBER: {
          const wick_rect &s = v->sliders[row];
          const wick_rect &rr = v->rows[row];
          // The grab area is the full row height and 4 units past either end, which makes the thin
          // slider easier to catch; a press in that margin clamps to the nearest end.
          if (button == SDL_BUTTON_LEFT && s.w > 0 && px >= s.x - 4 && px < s.x + s.w + 4 && py >= rr.y &&
              py < rr.y + rr.h) {
            v->dragged_row = row;
            // Sets the value at once, so a press without any motion already moves the slider.
            wick_ctlpanel_slider_set(t, v, row, px, now);
          }
          break;
        }
        default: break;
      }
      return true;
    }
    case SDL_MOUSEBUTTONUP:
      if (e->button.button != SDL_BUTTON_LEFT) return false;
      if (wick_scrollbar_release(&v->bar)) return true;
      // Ends the drag wherever the pointer is, even outside the panel.
      if (v->dragged_row >= 0) {
        v->dragged_row = -1;
        return true;
      }
      return false;
    case SDL_MOUSEWHEEL: {
      if (!inside(v->panel, px, py)) return false;
      // The precise amount keeps fractions from smooth-scrolling devices; the whole-step count is
      // the fallback when it is zero.
      float d = e->wheel.preciseY != 0 ? e->wheel.preciseY : (float)e->wheel.y;
      // SDL reports flipped scrolling with the sign reversed, so this brings both directions to
      // one convention.
      if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) d = -d;
      v->target_scroll -= d * 40;
      // Uses the height from the last draw. Only the target moves here, and drawing eases the
      // shown position towards it.
      v->target_scroll = std::clamp(v->target_scroll, 0.0f, std::max(0.0f, v->content_height - v->panel.h));
      return true;
    }
    default: return false;
  }
}
