// What the player strip reads and sets of the bars strip: its drawing under the strip, the split,
// the parts list, the bar menu over the marked region, and the shared region-loop mode.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_player_view.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_player_internal.h"
#include "kit/files/wick_takes_style.h"
#include "kit/ui/wick_menu.h"

namespace {

// Works on the bars block of the shared record for the strip, and builds one context menu from two
// sources: rows the bar-menu hook fills for the marked region, and a split row. Opening the menu
// stores the clicked point as a fraction of the whole take, whether the split row was offered, and
// the hook's info. Later draws highlight from that state while the menu is open, and the choice is
// routed by it. Fractions become seconds through the voice's duration.
constexpr int menu_rows = 23;       // rows the bar-menu hook may fill
constexpr int32_t split_row = 999;  // SPLIT HERE

wick_color alpha(const wick_color &c, float a) { return {c.r, c.g, c.b, a}; }

// Callback handed out by wick_takes_player_parts with the record as user; i is not checked here,
// so it must stay below the count given with it.
void part_of(const void *user, int i, wick_lane_part *out) {
  const wick_takes_part &p = static_cast<const wick_takes *>(user)->bars.parts[i];
  *out = {p.start, p.length, p.label, p.tag, p.words};
}

// The bar menu is showing for the marked region (not for a cell of the bars strip).
bool menu_on_marks(const wick_takes *t) {
  // The flag and bar index are kept in the record apart from the menu, so the menu itself is asked
  // as well; bar -1 is what the strip's own context menu stores.
  return t->bars.bar_menu_open && t->bars.bar_menu_bar < 0 && wick_menu_is_open(&t->menu);
}

}  // namespace

bool wick_takes_player_bars_shown(const wick_takes *t) { return t->bars.shown; }

void wick_takes_player_draw_bars(wick_painter *p, wick_takes *t, const wick_takes_style *st, const wick_color *colour,
                                 const wick_rect *r, double now) {
  if (!t->bars.shown) return;
  const wick_bars_palette palette{st->background, st->panel, st->line, st->text, st->dim, st->highlight};
  wick_takes_draw_bars(p, t, colour, &palette, r, now);
}

bool wick_takes_player_splitting(const wick_takes *t) { return t->bars.split_state.load() == WICK_SPLIT_RUNNING; }

// The list describes the current path alone, so a null or different path gets a count of 0 and no
// callback.
wick_lane_parts wick_takes_player_parts(const wick_takes *t, const char *path) {
  if (!path || std::strcmp(path, t->current_path) != 0) return {0, nullptr, nullptr};
  return {wick_takes_parts_active(t), part_of, t};
}

void wick_takes_player_draw_menu_marks(wick_painter *p, wick_takes *t, const wick_takes_style *st, bool marked,
                                       float in_x, float out_x) {
  const wick_takes_player_state &s = t->player;
  const wick_rect &W = s.wave_rect;
  if (marked && menu_on_marks(t)) {
    // Zoomed in, a mark can lie outside the waveform, so the band is cut to it: with the waveform
    // at 100..500 and marks at 50 and 300 it covers 100..300. Marks both off the same side leave
    // right <= left and draw nothing.
    const float left = std::max(in_x, W.x), right = std::min(out_x, W.x + W.w);
    const wick_color fill = alpha(st->highlight, 0.22f);
    if (right > left) {
      wick_draw_rect(p, left, W.y, right - left, W.h, &fill);
      wick_draw_rect(p, left, W.y + W.h - 2, right - left, 2, &st->highlight);
    }
  }
  if (s.split_marker && wick_menu_is_open(&t->menu)) {
    // The point is kept as a fraction and placed again in each draw, so the marker stays on the
    // same spot of the take when the view zooms or scrolls.
    const float x = wick_player_x_of(&W, s.menu_fraction, s.view_start, t->span);
    if (x >= W.x && x <= W.x + W.w) wick_draw_rect(p, std::floor(x) - 1, W.y, 2, W.h, &st->highlight);
  }
}

void wick_takes_player_draw_nav_marks(wick_painter *p, wick_takes *t, const wick_takes_style *st, const wick_take *take,
                                      const wick_color &colour) {
  const wick_rect &N = t->player.nav_rect;
  if (take->has_marks && menu_on_marks(t)) {
    const wick_color fill = alpha(st->highlight, 0.26f);
    // The navigator spans the whole take, so fractions scale by its width without the view: marks
    // 0.25 and 0.5 on a width of 400 give an offset of 100 and a width of 100.
    const float x = N.x + N.w * take->mark_in, w = N.w * (take->mark_out - take->mark_in);
    wick_draw_rect(p, x, N.y, w, N.h, &fill);
    wick_draw_rect(p, x, N.y + N.h - 2, w, 2, &st->highlight);
  }
  const double d = t->voice ? wick_voice_duration(t->voice) : 0;
  const int count = wick_takes_parts_active(t);
  if (!(d > 0) || count < 1) return;
  const wick_color tick = alpha(st->text, 0.5f);
  for (int i = 0; i < count; i++) {
    // Part starts are in seconds: 30 s of a 120 s take on a width of 400 lands 100 units in.
    // Without a duration there is nothing to divide by, hence the return above.
    const float x = std::floor((float)(t->bars.parts[i].start / d) * N.w + N.x);
    if (i == t->bars.current_part)
      wick_draw_rect(p, x, N.y, 2, N.h, &colour);
    else
      wick_draw_rect(p, x, N.y, 1, N.h, &tick);
  }
}

bool wick_takes_player_context_menu(wick_takes *t, float x, float y, double now) {
  wick_takes_player_state &s = t->player;
  wick_takes_bars_state &b = t->bars;
  wick_take *take = wick_takes_current(t);
  const bool in_wave = wick_bars_rect_holds(s.wave_rect, x, y);
  // The navigator can only offer hook rows, since splitting needs a press on the waveform; without
  // a hook a press there is left to the caller.
  if (!take || (!in_wave && !(b.on_bar_menu_fill && wick_bars_rect_holds(s.nav_rect, x, y)))) return false;
  const float e = in_wave ? wick_player_fraction_at(&s.wave_rect, x, s.view_start, t->span)
                          : (x - s.nav_rect.x) / s.nav_rect.w;
  // One slot more than the hook may fill, so the split row fits after a full set of hook rows.
  wick_menu_item items[menu_rows + 1] = {};
  int n = 0;
  wick_takes_bar_info info{};
  const double d = t->voice ? wick_voice_duration(t->voice) : 0;
  // The hook is asked only when the press lies within the marks, ends included. Marks 0.25 to 0.5
  // of 120 s give it a start of 30 s and a length of 30 s.
  if (b.on_bar_menu_fill && take->has_marks && take->mark_in < take->mark_out && d > 0 && take->mark_in <= e &&
      e <= take->mark_out) {
    info.take = take;
    info.start = take->mark_in * d;
    info.length = (take->mark_out - take->mark_in) * d;
    info.bpm = b.beat.done ? b.beat.bpm : 0;
    info.gain = t->gain;
    // The hook's count is clamped because it indexes items below; a negative one counts as no
    // rows.
    n = std::clamp(b.on_bar_menu_fill(&info, items, menu_rows, b.bar_menu_user), 0, menu_rows);
  }
  const bool hook_rows = n > 0;
  const bool split = in_wave && wick_takes_can_split(t, take);
  if (split) {
    wick_menu_item &row = items[n++];
    std::snprintf(row.label, sizeof row.label, "SPLIT HERE");
    row.id = split_row;
    row.danger = true;
  }
  if (n == 0) return false;
  // A menu with the split row alone leaves the bar-menu state untouched, so it brings no highlight
  // of the marked region.
  if (hook_rows) {
    b.bar_menu_open = 1;
    b.bar_menu_bar = -1;
    b.bar_menu_info = info;
  }
  wick_takes_set_menu_take(t, -1);
  s.menu_fraction = std::clamp(e, 0.0f, 1.0f);
  s.split_marker = split;
  wick_menu_open(&t->menu, x, y, items, n, now);
  return true;
}

bool wick_takes_player_menu_choose(wick_takes *t, int32_t id, double now) {
  if (!t) return false;
  wick_takes_player_state &s = t->player;
  // The id alone does not decide: a hook row may carry the same number, so the split is taken only
  // when this menu offered it.
  if (id == split_row && s.split_marker) {
    s.split_marker = 0;
    t->bars.bar_menu_open = 0;
    const double d = t->voice ? wick_voice_duration(t->voice) : 0;
    // The stored fraction becomes seconds here, 0.25 of 120 s being 30 s. Without a duration no
    // split starts, but the choice still counts as handled.
    if (d > 0) wick_takes_split_at(t, s.menu_fraction * d, now);
    return true;
  }
  s.split_marker = 0;
  return wick_takes_bar_menu_choose(t, id);
}

void wick_takes_player_stop_bar_loop(wick_takes *t) { t->bars.loop_follow = 0; }
