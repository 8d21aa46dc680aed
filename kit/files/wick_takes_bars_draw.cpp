// Drawing of the bars strip: status line, LOOP, bars-per-loop and shift buttons, and the cells with
// their level outlines, the playhead and the looped cell. Stores the rects the events use.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kit/audio/wick_voice.h"
#include "kit/draw/wick_hit.h"
#include "kit/files/wick_takes_bars.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_style.h"

namespace {

// Lays out and paints the strip, and in the same pass records the rects and the clamped bar_scroll
// that the event code later tests the pointer against, so a press is judged by the last drawn
// layout. wick_takes_draw_bars sets the rects first, then draws the buttons, the status line and
// the cells; a false from draw_status ends the drawing before the cells. One grid, built per call,
// is passed to the later steps, and its px_per_s turns seconds into units.
constexpr double kNoticeS = 3;

wick_color alpha(const wick_color &c, float a) { return {c.r, c.g, c.b, a}; }

void text(wick_painter *p, const char *s, float x, float y, const wick_color &c) {
  wick_draw_pixel_text(p, s, x, y, 1, &c, 0);
}

void upper(char *s) {
  for (; *s; s++) *s = (char)toupper((unsigned char)*s);
}

void draw_check(wick_painter *p, const wick_takes *t, const wick_rect &r, const char *label, bool on,
                const wick_color &take, const wick_bars_palette &c) {
  bool hover = wick_bars_rect_holds(r, t->mouse_x, t->mouse_y);
  const wick_color &box = on ? take : hover ? c.text : c.dim;
  wick_draw_rect_outline(p, r.x + 2, r.y + 3, 12, 12, 1, &box);
  if (on) wick_draw_rect(p, r.x + 5, r.y + 6, 6, 6, &take);
  text(p, label, r.x + 20, r.y + 5, on || hover ? c.text : c.dim);
}

// Lays out from right to left: e is the right edge still free. With e at 400 the group buttons
// start at 374, 348, 322 and 296, so the strip reads 1 2 4 8, with the word BARS and the arrows
// further left.
void draw_buttons(wick_painter *p, wick_takes *t, const wick_color &take, const wick_bars_palette &c, float e,
                  float y) {
  wick_takes_bars_state *b = &t->bars;
  static const int32_t groups[4] = {8, 4, 2, 1};
  for (int i = 0; i < 4; i++) {
    wick_rect r = {e - 26, y + 5, 24, 18};
    // The events find the group by this index in their own table, so both tables must keep the
    // same order.
    b->group_buttons[i] = r;
    e -= 26;
    bool current = b->bar_group == groups[i], hover = wick_bars_rect_holds(r, t->mouse_x, t->mouse_y);
    wick_color fill = alpha(take, current ? 0.55f : hover ? 0.22f : 0.08f);
    wick_draw_rect(p, r.x, r.y, r.w, r.h, &fill);
    char n[4];
    snprintf(n, sizeof n, "%d", groups[i]);
    wick_draw_pixel_text(p, n, r.x + 12, y + 10, 1, current || hover ? &c.text : &c.dim, 1);
  }
  float w = wick_draw_pixel_text_width(p, "BARS", 1);
  e -= w + 8;
  text(p, "BARS", e, y + 10, c.dim);
  for (int i = 0; i < 2; i++) {
    bool right = i == 1;
    wick_rect r = {e - (right ? 22 : 44), y + 5, 20, 18};
    b->shift_buttons[i] = r;
    bool hover = wick_bars_rect_holds(r, t->mouse_x, t->mouse_y);
    if (hover) {
      wick_color fill = alpha(take, 0.22f);
      wick_draw_rect(p, r.x, r.y, r.w, r.h, &fill);
    }
    // Builds the arrow from five columns 2 to 10 tall, centred on y + 14; the right arrow starts
    // at its tip and grows leftwards.
    for (int j = 0; j < 5; j++) {
      float x = right ? r.x + 12 - 2 * j : r.x + 6 + 2 * j;
      wick_draw_rect(p, x, y + 13 - j, 2, 2 * j + 2, hover ? &c.text : &c.dim);
    }
  }
}

// The status line; false when nothing more is drawn.
bool draw_status(wick_painter *p, wick_takes *t, const wick_color &take, const wick_bars_palette &c,
                 const wick_takes_grid *g, bool has_grid, double now, float x, float y) {
  wick_takes_bars_state *b = &t->bars;
  const wick_rect &a = b->cells;
  char line[128];
  // A fresh notice hides the other texts but returns true, so that the cells are still drawn.
  if (b->notice[0] && now - b->notice_time < kNoticeS) {
    text(p, b->notice, x, y, c.text);
    return true;
  }
  if (!wick_takes_tempo_clip(t)) {
    text(p, "NOTHING PLAYING", x, y, c.dim);
    return false;
  }
  if (wick_takes_parts_active(t) > 0 && has_grid) {
    double playhead = wick_voice_progress(t->voice) * g->duration;
    int32_t cell = wick_bar_cell_at(g, playhead);
    char label[64] = "";
    if (cell >= 0) snprintf(label, sizeof label, "%s", b->parts[cell].label);
    upper(label);
    snprintf(line, sizeof line, "PART %d / %d  %s", cell + 1, b->part_count, label);
    text(p, line, x, y, c.text);
    return true;
  }
  if (wick_takes_parts_active(t) == 0 && !b->beat.done) {
    text(p, "FINDING TEMPO...", x, y, take);
    wick_draw_rect(p, a.x, a.y + a.h / 2 - 2, a.w * wick_tempo_progress(&b->tempo), 4, &take);
    return false;
  }
  if (!has_grid) {
    text(p, b->beat.bpm > 0 ? "TOO SHORT" : "NO STEADY PULSE", x, y, c.dim);
    return false;
  }
  snprintf(line, sizeof line, "%.1f BPM  %s", b->beat.bpm, wick_tempo_key_name(b->beat.key));
  text(p, line, x, y, c.text);
  return true;
}

void draw_cells(wick_painter *p, wick_takes *t, const wick_color &take, const wick_bars_palette &c,
                const wick_takes_grid &g) {
  wick_takes_bars_state *b = &t->bars;
  const wick_rect &a = b->cells;
  wick_voice *v = t->voice;
  double playhead = v ? wick_voice_progress(v) * g.duration : 0;
  // The 4 ms ahead let a playhead just short of a boundary count as the next cell: with a boundary
  // at 2 s, 1.997 becomes 2.001.
  int32_t now_cell = wick_bar_cell_at(&g, playhead + 0.004);
  bool over = wick_bars_rect_holds(a, t->mouse_x, t->mouse_y);
  int32_t hover = over ? wick_bar_cell_at(&g, (t->mouse_x - a.x + b->bar_scroll) / g.px_per_s) : -1;
  double s0, e0;
  // Centres the playing cell, but not while the pointer is over the cells or holds one, which
  // would move them under it. A cell from 4 to 6 s at 50 units a second in a 300 wide area gives
  // 250 - 150 = 100.
  if (!over && !b->bar_press && wick_bar_cell_times(&g, now_cell, &s0, &e0))
    b->bar_scroll = (float)((s0 + e0) / 2 * g.px_per_s - a.w / 2);
  // most is negative when the cells are narrower than the area, so the clamp to 0 has to come
  // last. This also bounds what the wheel added.
  float most = (float)(g.duration * g.px_per_s - a.w);
  if (b->bar_scroll > most) b->bar_scroll = most;
  if (b->bar_scroll < 0) b->bar_scroll = 0;

  wick_rect saved;
  bool had_clip = wick_draw_get_clip(p, &saved);
  wick_draw_set_clip(p, &a);
  bool one_label = wick_takes_parts_one_label(t);
  bool looping = !b->region_loop && v && v->repeat.load() && b->loop_follow;
  wick_color mixed = {take.r + 0.45f * (c.text.r - take.r), take.g + 0.45f * (c.text.g - take.g),
                      take.b + 0.45f * (c.text.b - take.b), take.a};
  for (int32_t i = 0; i < g.count; i++) {
    double s, e;
    wick_bar_cell_times(&g, i, &s, &e);
    // cx is the cell's true left edge and may lie left of the area; left and right bound the
    // visible part. A cell out of view gets a right below left and is skipped.
    float cx = (float)(s * g.px_per_s) + a.x - b->bar_scroll;
    float left = std::fmax(cx + 1, a.x), right = std::fmin(cx + (float)((e - s) * g.px_per_s) - 1, a.x + a.w);
    if (right - left < 2) continue;
    // A cell over 20 ms shorter than the loop counts as partial: with a 2 s loop 1.97 s does, 1.99
    // s does not. It gets the highlight colour and no number.
    bool partial = !g.parts && (e - s) < g.loop - 0.02;
    const wick_color &k = partial ? c.highlight : (i % 2 ? mixed : take);
    bool pressed = b->bar_press && b->pressed_bar == i;
    wick_color fill = alpha(k, pressed ? 0.5f : i == hover ? 0.36f : i == now_cell ? 0.26f : 0.12f);
    wick_draw_rect(p, left, a.y, right - left, a.h, &fill);
    // The menu is shared with other views, so the strip's own flag and the menu's open state are
    // both needed.
    if (b->bar_menu_open && b->bar_menu_bar == i && wick_menu_is_open(&t->menu)) {
      wick_color lit = alpha(c.highlight, 0.3f);
      wick_draw_rect(p, left, a.y, right - left, a.h, &lit);
      wick_draw_rect(p, left, a.y, right - left, 2, &c.highlight);
      wick_draw_rect(p, left, a.y + a.h - 2, right - left, 2, &c.highlight);
    }
    if (b->levels && b->level_count > 0) {
      double per = b->level_seconds > 0 ? b->level_seconds : 0.02;
      wick_color col = alpha(k, i == now_cell || i == hover ? 1.0f : 0.67f);
      for (float bx = left + 1; bx + 2 <= right; bx += 3) {
        // Measured from cx, not left, so the levels stay fixed to the sound when the edge cuts a
        // cell. 32 units into a cell that starts at 4 s, at 64 a second, is 4.5 s: bucket 225 at
        // 0.02 s each.
        double at = std::trunc((s + (bx - cx) / g.px_per_s) / per);
        // Compared as a double before the cast, since converting a value too large for int32_t is
        // undefined; times past the end use the last bucket.
        int32_t bucket = at < 0 ? 0 : at >= b->level_count ? b->level_count - 1 : (int32_t)at;
        float h = std::fmax(1.0f, std::fmin(1.0f, b->levels[bucket]) * (a.h - 10));
        wick_draw_rect(p, bx, a.y + a.h / 2 - h / 2, 2, h, &col);
      }
    }
    const wick_color &label_colour = i == now_cell ? c.text : c.dim;
    if (g.parts && right - left > 14) {
      const wick_takes_part &part = g.parts[i];
      char label[96];
      if (one_label && part.tag[0])
        snprintf(label, sizeof label, "%s", part.tag);
      else
        snprintf(label, sizeof label, "%s%s%s", part.tag, part.tag[0] && part.label[0] ? " " : "", part.label);
      upper(label);
      // Allows 6 units a character: a 50 wide cell keeps 7 characters.
      int chars = (int)((right - left - 6) / 6);
      if (chars >= 0 && chars < (int)sizeof label) label[chars] = 0;
      text(p, label, left + 3, a.y + 3, label_colour);
    } else if (!partial && a.x <= cx + 4 && a.x + a.w > cx + 30) {
      char n[16];
      // With a pickup of 1 the first cell shows 0 and the second 1.
      snprintf(n, sizeof n, "%d", i - g.pickup + 1);
      text(p, n, cx + 4, a.y + 3, label_colour);
    }
    // The cell is known by its start alone; the tolerance allows for times worked out anew from
    // the grid.
    if (looping && std::fabs(s - b->loop_start) < 1e-6) {
      wick_draw_rect(p, left, a.y, right - left, 2, &c.text);
      wick_draw_rect(p, left, a.y + a.h - 2, right - left, 2, &c.text);
    }
    if (i == now_cell) {
      float px = (float)((playhead - s) * g.px_per_s) + cx;
      if (px >= a.x && px < a.x + a.w) wick_draw_rect(p, px, a.y, 2, a.h, &c.text);
    }
  }
  wick_draw_set_clip(p, had_clip ? &saved : nullptr);
}

}  // namespace

void wick_bars_palette_default(wick_bars_palette *out) {
  if (!out) return;
  const wick_takes_style *s = wick_takes_style_or_default(nullptr);  // the panel's own colours
  *out = wick_bars_palette{s->background, s->panel, s->line, s->text, s->dim, s->highlight};
}

void wick_takes_draw_bars(wick_painter *p, wick_takes *t, const wick_color *take, const wick_bars_palette *colours,
                          const wick_rect *rect, double now) {
  if (!p || !t || !take || !rect) return;
  wick_bars_palette fallback;
  if (!colours) {
    wick_bars_palette_default(&fallback);
    colours = &fallback;
  }
  const wick_bars_palette &c = *colours;
  wick_takes_bars_state *b = &t->bars;
  b->now = now;
  // A negative time means not started: the notice's 3 seconds begin at the first draw or event
  // after it.
  if (b->notice_time < 0) b->notice_time = now;
  float x = rect->x, y = rect->y, w = rect->w, h = rect->h;
  b->strip = *rect;
  b->cells = {x + 6, y + 28, w - 12, h - 34};
  wick_draw_rect(p, x, y, w, h, &c.panel);
  wick_draw_rect(p, x, y, w, 1, &c.line);
  wick_hit_add(rect, 2);

  b->loop_button = {x + w - 66, y + 5, 62, 18};
  wick_voice *v = t->voice;
  draw_check(p, t, b->loop_button, "LOOP", v && v->repeat.load() && !b->region_loop, *take, c);
  // With parts active these buttons are not drawn, and clearing their rects keeps a press from
  // hitting where they last stood.
  if (wick_takes_parts_active(t) > 0) {
    memset(b->group_buttons, 0, sizeof b->group_buttons);
    memset(b->shift_buttons, 0, sizeof b->shift_buttons);
  } else {
    draw_buttons(p, t, *take, c, x + w - 78, y);
  }
  wick_color shade = alpha(c.background, 0.5f);
  wick_draw_rect(p, b->cells.x, b->cells.y, b->cells.w, b->cells.h, &shade);

  wick_takes_grid g;
  bool has_grid = wick_takes_bar_grid(t, &g);
  if (!draw_status(p, t, *take, c, &g, has_grid, now, x + 8, y + 10)) return;
  if (has_grid) draw_cells(p, t, *take, c, g);
}
