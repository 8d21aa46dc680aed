// The bars strip's input: a cell pressed, clicked (played or looped) or dragged out (exported as a
// loop file), the bar menu, the LOOP button, the bars-per-loop buttons, the shift arrows and the wheel.
//
//   press      event                               next
//   none       left press on a cell                pressed
//   pressed    release                             none: the cell plays (and loops while repeat is on)
//   pressed    pointer more than 6 units away      none: the cell is exported and dragged out
#include <SDL.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_loop_file.h"
#include "kit/files/wick_drag.h"
#include "kit/files/wick_takes_bars.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/ui/wick_menu.h"
#include "platform/plat_paths.h"

namespace {

// Turns pointer events on the strip into playing, looping, exporting, scrolling and settings,
// using the rects and the scroll that drawing stored. A left press on a cell just records the cell
// and the point; the release or a longer move decides what it meant, and both clear the press
// before they act. The grid is asked for again at these later steps, so a cell from an earlier
// event is checked against the present one. Without a voice and a current take a waiting press is
// dropped.
constexpr float kDragStart = 6;  // units the pointer travels (|dx| + |dy|) before a press drags out
constexpr int kMenuRows = 24;
const int32_t kGroups[4] = {8, 4, 2, 1};

// The inverse of the drawing: with the cells at 6, a scroll of 100 and 50 units a second, x = 56
// is 3 s. The negated test also turns away a px_per_s that is not a number.
int32_t cell_under(wick_takes *t, const wick_takes_grid &g, float x) {
  if (!(g.px_per_s > 0)) return -1;
  return wick_bar_cell_at(&g, (x - t->bars.cells.x + t->bars.bar_scroll) / g.px_per_s);
}

// The folder as the user knows it: under the home folder without it.
std::string shown_folder(const char *folder) {
  std::string home = plat_home_dir(), f(folder);
  // The slash is part of the comparison, so /home/ab is not taken to lie under /home/a.
  if (!home.empty() && home != "/" && f.compare(0, home.size() + 1, home + "/") == 0) return f.substr(home.size() + 1);
  return f;
}

// Keeps the loop in seconds for the drawing and gives the voice fractions of the duration: 2 to 4
// s of 8 become 0.25 to 0.5. The duration must be above 0, which release checks.
void loop_cell(wick_takes *t, const wick_takes_grid &g, double s, double e) {
  wick_takes_bars_state *b = &t->bars;
  b->loop_start = s;
  b->loop_end = e;
  b->loop_follow = 1;
  wick_voice_set_region(t->voice, s / g.duration, e / g.duration, true);
}

bool release(wick_takes *t) {
  wick_takes_bars_state *b = &t->bars;
  if (!b->bar_press) return false;
  b->bar_press = 0;
  t->panel.press = -1;
  wick_takes_grid g;
  double s, e;
  if (wick_takes_bar_grid(t, &g) && g.duration > 0 && wick_bar_cell_times(&g, b->pressed_bar, &s, &e)) {
    wick_voice *v = t->voice;
    if (v->repeat.load() && !b->region_loop) loop_cell(t, g, s, e);
    // Aims 3 ms into the cell so that rounding does not land the playhead in the one before.
    wick_voice_seek(v, (s + 0.003) / g.duration);
    if (!wick_voice_is_playing(v)) wick_voice_play(v);
  }
  return true;
}

// False lets the event go on to others; true means it was used, even where no menu came up because
// the cell or its take is missing or the callback gave no rows.
bool open_bar_menu(wick_takes *t, float x, float y, double now) {
  wick_takes_bars_state *b = &t->bars;
  wick_takes_grid g;
  if (!b->on_bar_menu_fill || b->bar_press || !wick_bars_rect_holds(b->cells, x, y) || !wick_takes_bar_grid(t, &g)) return false;
  int32_t cell = cell_under(t, g, x);
  wick_takes_bar_info info;
  if (!wick_takes_bar_cell_info(t, cell, &info) || !info.take || !(info.length > 0)) return true;
  wick_menu_item items[kMenuRows] = {};
  int n = b->on_bar_menu_fill(&info, items, kMenuRows, b->bar_menu_user);
  if (n <= 0) return true;
  b->bar_menu_info = info;
  b->bar_menu_bar = cell;
  b->bar_menu_open = 1;
  wick_takes_set_menu_take(t, -1);
  wick_menu_open(&t->menu, x, y, items, n < kMenuRows ? n : kMenuRows, now);
  return true;
}

void left_press(wick_takes *t, float x, float y) {
  wick_takes_bars_state *b = &t->bars;
  wick_voice *v = t->voice;
  if (wick_bars_rect_holds(b->loop_button, x, y)) {
    // During a region loop LOOP does not switch off: it clears the region flag and leaves repeat
    // on. Otherwise it toggles.
    bool on = !v->repeat.load() || b->region_loop;
    b->region_loop = 0;
    wick_voice_set_repeat(v, on);
    wick_takes_follow_loop(t);
    return;
  }
  wick_takes_grid g;
  if (wick_bars_rect_holds(b->cells, x, y)) {
    if (!wick_takes_bar_grid(t, &g)) return;
    int32_t cell = cell_under(t, g, x);
    if (cell < 0) return;
    b->press_x = x;
    b->press_y = y;
    b->bar_press = 1;
    b->pressed_bar = cell;
    return;
  }
  for (int i = 0; i < 2; i++)
    if (wick_bars_rect_holds(b->shift_buttons[i], x, y)) {
      b->beat_shift += i == 0 ? -1 : 1;
      wick_takes_set_shift(t, t->current_path, b->beat_shift);
      return;
    }
  for (int i = 0; i < 4; i++)
    if (wick_bars_rect_holds(b->group_buttons[i], x, y)) {
      b->bar_group = kGroups[i];
      b->bar_scroll = 0;
      return;
    }
}

}  // namespace

void wick_takes_export_loop(wick_takes *t, int32_t cell, double now) {
  wick_takes_bars_state *b = &t->bars;
  // Ends the press first, so a failed export is not tried again on the next move and the release
  // does not play the cell.
  b->bar_press = 0;
  t->panel.press = -1;
  wick_takes_grid g;
  wick_takes_bar_info info;
  const wick_clip *clip = wick_takes_tempo_clip(t);
  if (!clip || !wick_takes_bar_grid(t, &g) || !wick_takes_bar_cell_info(t, cell, &info) ||
      !info.take)
    return;
  char folder[4096];
  if (!wick_loops_folder(folder, sizeof folder)) {
    wick_takes_bars_notice(t, "NO LOOPS FOLDER", now);
    return;
  }
  char name[300], path[4096];
  // Starts at -1, so a name that cannot be made is reported like a failed write; 0 ends without a
  // notice.
  int written = -1;
  if (wick_bar_loop_file_name(&g, cell, b->bar_group, g.parts ? 0 : b->beat.bpm, info.take->name, name, sizeof name))
    written = wick_loop_export_write(clip, info.start, info.length, t->gain, folder, name, path, sizeof path);
  if (written == 0) return;
  if (written < 0) {
    wick_takes_bars_notice(t, "CAN'T WRITE THE LOOP", now);
    return;
  }
  // The drag runs beside the browser's loop, never inside this event.
  if (b->on_drag_out && b->on_drag_out(t, path, b->drag_out_user) < 0) {
    wick_takes_bars_notice(t, "CAN'T DRAG OUT", now);
    return;
  }
  std::string text = "SAVED  " + shown_folder(folder);
  wick_takes_bars_notice(t, text.c_str(), now);
}

bool wick_takes_bars_event(wick_takes *t, const SDL_Event *e, float x, float y, double now) {
  if (!t || !e) return false;
  wick_takes_bars_state *b = &t->bars;
  b->now = now;
  if (b->notice_time < 0) b->notice_time = now;
  if (!t->voice || !wick_takes_current(t)) {
    b->bar_press = 0;
    return false;
  }
  switch (e->type) {
    case SDL_MOUSEMOTION:
      // A move of 3 across and 4 down counts as 7 and drags, though the straight distance is 5.
      if (b->bar_press == 1 && std::fabs(x - b->press_x) + std::fabs(y - b->press_y) > kDragStart) {
        wick_takes_export_loop(t, b->pressed_bar, now);
        return true;
      }
      return b->bar_press != 0;
    case SDL_MOUSEBUTTONUP:
      return release(t);
    case SDL_MOUSEBUTTONDOWN:
      if (e->button.button == SDL_BUTTON_RIGHT) return open_bar_menu(t, x, y, now);
      if (e->button.button != SDL_BUTTON_LEFT || !wick_bars_rect_holds(b->strip, x, y)) return false;
      left_press(t, x, y);
      return true;
    case SDL_MOUSEWHEEL: {
      if (!wick_bars_rect_holds(b->strip, t->mouse_x, t->mouse_y)) return false;
      wick_takes_grid g;
      // One wheel step moves by one cell. The result may leave the range; draw_cells clamps it.
      if (wick_takes_bar_grid(t, &g)) b->bar_scroll -= (e->wheel.preciseY - e->wheel.preciseX) * g.cell_px;
      return true;
    }
    default:
      return false;
  }
}

bool wick_takes_bar_menu_choose(wick_takes *t, int32_t id) {
  if (!t || !t->bars.bar_menu_open) return false;
  wick_takes_bars_state *b = &t->bars;
  b->bar_menu_open = 0;
  // The other fields date from the opening of the menu, but the current take may have changed or
  // moved since, so its pointer is fetched anew.
  b->bar_menu_info.take = wick_takes_current(t);
  if (b->on_bar_menu_act) b->on_bar_menu_act(id, &b->bar_menu_info, b->bar_menu_user);
  b->bar_menu_bar = -1;
  return true;
}
