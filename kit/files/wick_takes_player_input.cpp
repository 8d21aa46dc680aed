// The player strip's pointer and key input: presses, drags, releases, the wheel and, in
// player-only mode, the keys.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_player_view.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_player_internal.h"
#include "kit/ui/wick_button.h"
#include "kit/ui/wick_menu.h"

namespace {

// Routes events to the strip's areas by the rects of its last draw, so input meets what is on
// screen. A left press may start one drag by setting its flag, motion serves that drag wherever
// the pointer goes, and release clears the flags and writes marks left unsaved during the drag. An
// open menu is asked before the strip, and in player-only mode the rename field and the bars strip
// are too. The pointer position is kept in the record, where the wheel code reads it.
constexpr float handle_reach = 7;
// Twenty notches cover the gain range of 0 to 1.
constexpr float wheel_gain_step = 0.05f;

// The right and bottom edges are outside, so a rect of width 0 holds no point.
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Goes through the zoomed view and is not clamped here; the drags clamp it, since the pointer can
// leave the waveform while the button is down.
float fraction_at(const wick_takes *t, float x) {
  return wick_player_fraction_at(&t->player.wave_rect, x, t->player.view_start, t->span);
}

// The step works in navigator coordinates on the view filled in by the last draw, and reports an
// event only when there is something to apply.
void range_step(wick_takes *t, int action, float x, float y) {
  wick_takes_player_state &s = t->player;
  const wick_rect &N = s.nav_rect;
  wick_range_event e{};
  if (wick_range_step(&s.range_drag, action, x - N.x, y - N.y, N.w, N.h, &s.nav.view, &e))
    wick_takes_apply_range(t, &e);
}

// Needs a voice; the caller checks for one before it gets here.
void press_loop_button(wick_takes *t) {
  wick_takes_player_stop_bar_loop(t);
  t->bars.region_loop = !t->bars.region_loop;
  wick_voice_set_repeat(t->voice, t->bars.region_loop);
  const wick_take *take = wick_takes_current(t);
  if (!take) return;
  // With looping off the region stays active only for a take that has marks.
  wick_voice_set_region(t->voice, take->mark_in, take->mark_out, t->bars.region_loop || take->has_marks);
  const float at = wick_voice_progress(t->voice);
  // Turning the loop on from outside the region starts it at the in mark. The out mark counts as
  // outside: with marks 0.2 and 0.6, a playhead at exactly 0.6 jumps to 0.2.
  if (t->bars.region_loop && (at < take->mark_in || at >= take->mark_out)) wick_voice_seek(t->voice, take->mark_in);
}

// A press near a mark handle: 2 the out handle (tested first), 1 the in handle, 0 neither.
int handle_at(const wick_takes *t, const wick_take *take, float x) {
  const wick_rect &W = t->player.wave_rect;
  // A take without marks has its handles at its two ends, so the first mark can be made by
  // dragging one inward.
  const float in = take->has_marks ? take->mark_in : 0, out = take->has_marks ? take->mark_out : 1;
  if (std::fabs(x - wick_player_x_of(&W, out, t->player.view_start, t->span)) < handle_reach) return 2;
  if (std::fabs(x - wick_player_x_of(&W, in, t->player.view_start, t->span)) < handle_reach) return 1;
  return 0;
}

bool press_handle(wick_takes *t, wick_take *take, int clicks, float x) {
  const int handle = handle_at(t, take, x);
  if (!handle) return false;
  // A single click only arms the drag and motion moves the mark. A double click puts the mark back
  // to its end of the take: on the in handle, marks 0.2 and 0.6 become 0 and 0.6 and stay, while
  // 0.2 and 1 become the whole take and are cleared below.
  if (clicks < 2) {
    t->player.mark_drag = handle;
    return true;
  }
  if (handle == 1)
    wick_takes_set_marks(t, take, 0, take->mark_out);
  else
    wick_takes_set_marks(t, take, take->mark_in, 1);
  if (take->mark_in <= 0 && take->mark_out >= 1) wick_takes_clear_marks(t, take);
  return true;
}

// The i and o keys: a mark at the playhead (Shift: at the take's start or end); marks over the whole
// take are no marks.
bool key_mark(wick_takes *t, bool out_mark, bool shift) {
  wick_take *take = wick_takes_current(t);
  // False leaves the key unconsumed when there is no playhead to mark.
  if (!take || !t->voice) return false;
  const float at = wick_voice_progress(t->voice);
  if (out_mark)
    wick_takes_set_marks(t, take, take->mark_in, shift ? 1 : at);
  else
    wick_takes_set_marks(t, take, shift ? 0 : at, take->mark_out);
  if (take->mark_in <= 0 && take->mark_out >= 1) wick_takes_clear_marks(t, take);
  return true;
}

bool key_step(wick_takes *t, float seconds) {
  const double d = t->voice ? wick_voice_duration(t->voice) : 0;
  if (!(d > 0)) return false;
  // Seconds become a fraction of the take: 5 s of 200 s is 0.025. The clamp stops a step past
  // either end at that end.
  wick_voice_seek(t->voice, std::clamp(wick_voice_progress(t->voice) + seconds / d, 0.0, 1.0));
  return true;
}

}  // namespace

// Callers use it to keep consuming motion and the release after the pointer has left the strip.
bool wick_takes_player_dragging(const wick_takes *t) {
  const wick_takes_player_state &s = t->player;
  return s.seek_drag || s.gain_drag || s.mark_drag || s.range_drag.mode != WICK_RANGE_NONE;
}

void wick_takes_player_press(wick_takes *t, int button, int clicks, float x, float y) {
  if (!t) return;
  wick_takes_player_state &s = t->player;
  wick_take *take = wick_takes_current(t);
  const bool in_wave = inside(s.wave_rect, x, y), in_nav = inside(s.nav_rect, x, y);
  // A press carries no time, so the menu opens at the clock of the last draw. When no menu opens,
  // a right press on the navigator goes on to the range step at the end.
  if (button == SDL_BUTTON_RIGHT && take && (in_wave || in_nav) &&
      wick_takes_player_context_menu(t, x, y, s.strip_clock))
    return;
  if (button == SDL_BUTTON_LEFT) {
    if (s.title_rect.w > 0 && inside(s.title_rect, x, y)) {
      if (take) wick_takes_player_rename(t, take);
      return;
    }
    if (t->voice && inside(s.loop_button_rect, x, y)) {
      press_loop_button(t);
      return;
    }
    if (inside(s.gain_rect, x, y)) {
      if (clicks < 2) {
        wick_takes_gain_at(t, y);
      } else {
        t->gain = 1;
        if (t->voice) wick_voice_set_gain(t->voice, 1);
      }
      // A double click sets full gain and starts no drag, otherwise the next motion would
      // overwrite it with the pointer's height.
      s.gain_drag = clicks < 2;
      return;
    }
    // The handles lie over the waveform, so they are tested before the seek, which would take
    // every left press there.
    if (take && in_wave && press_handle(t, take, clicks, x)) return;
    if (take && inside(s.play_button_rect, x, y)) {
      wick_takes_play_item(t, take);
      return;
    }
    if (in_wave) {
      if (t->voice) wick_voice_seek(t->voice, fraction_at(t, x));
      s.seek_drag = 1;
      return;
    }
  }
  // Any button other than the left is the navigator's second kind of press.
  if (in_nav) range_step(t, button == SDL_BUTTON_LEFT ? WICK_RANGE_PRESS : WICK_RANGE_PRESS2, x, y);
}

void wick_takes_player_motion(wick_takes *t, float x, float y) {
  if (!t) return;
  wick_takes_player_state &s = t->player;
  t->mouse_x = x;
  t->mouse_y = y;
  // The drags are tested in turn and each returns, so one motion moves one thing and never also
  // hovers the navigator.
  if (s.gain_drag) {
    wick_takes_gain_at(t, y);
    return;
  }
  if (s.mark_drag) {
    if (wick_take *take = wick_takes_current(t)) {
      const float f = std::clamp(fraction_at(t, x), 0.0f, 1.0f);
      if (s.mark_drag == 1)
        wick_takes_set_marks(t, take, f, take->mark_out);
      else
        wick_takes_set_marks(t, take, take->mark_in, f);
    }
    return;
  }
  if (s.seek_drag) {
    if (t->voice) wick_voice_seek(t->voice, std::clamp(fraction_at(t, x), 0.0f, 1.0f));
    return;
  }
  // A set hover keeps the steps coming after the pointer has left the navigator, so the range code
  // sees it leave and can end the hover.
  if (s.range_drag.mode != WICK_RANGE_NONE || inside(s.nav_rect, x, y) || s.range_drag.hover)
    range_step(t, WICK_RANGE_MOVE, x, y);
}

void wick_takes_player_release(wick_takes *t, int button, float x, float y) {
  if (!t) return;
  wick_takes_player_state &s = t->player;
  s.seek_drag = 0;
  s.gain_drag = 0;
  s.mark_drag = 0;
  if (s.range_drag.mode != WICK_RANGE_NONE)
    range_step(t, button == SDL_BUTTON_LEFT ? WICK_RANGE_RELEASE : WICK_RANGE_RELEASE2, x, y);
  // Marks changed during a drag are written once at its end instead of at each motion, and not
  // while another drag of the panel is still going on.
  if (t->marks_dirty && !wick_takes_dragging(t)) {
    t->marks_dirty = 0;
    wick_takes_save_marks(t);
  }
}

bool wick_takes_wheel_zoom(wick_takes *t, const SDL_MouseWheelEvent *e) {
  if (!t || !e || !(SDL_GetModState() & KMOD_CTRL) || !t->voice || !wick_takes_current(t)) return false;
  wick_takes_player_state &s = t->player;
  const float x = t->mouse_x, y = t->mouse_y;
  const bool in_wave = inside(s.wave_rect, x, y), in_nav = inside(s.nav_rect, x, y);
  if (!in_wave && !in_nav) return false;
  const double d = wick_voice_duration(t->voice);
  // From here on the wheel is consumed even if nothing can zoom, so Ctrl+wheel over these areas
  // does nothing else.
  if (!(d > 0) || !(t->span > 0)) return true;
  // The precise amount keeps the fractions of a smooth wheel; the whole-notch count serves when it
  // is 0.
  float g = e->preciseY != 0 ? e->preciseY : (float)e->y;
  if (e->direction == SDL_MOUSEWHEEL_FLIPPED) g = -g;
  if (g == 0) return true;
  // The zoom's anchor as a fraction of the take: through the current view on the waveform,
  // straight across the width on the navigator.
  float a = in_wave ? fraction_at(t, x) : (x - s.nav_rect.x) / s.nav_rect.w;
  a = std::clamp(a, 0.0f, 1.0f);
  wick_player_zoom(&s.view_start, &t->span, a, g, wick_takes_min_span(t));
  // The zoom is about the pointer, so the view stops following the playhead.
  s.follow = 0;
  t->view_seconds = (float)(t->span * d);
  return true;
}

bool wick_takes_player_event(wick_takes *t, const SDL_Event *e, float x, float y, bool in) {
  if (!t || !e) return false;
  // An open context menu takes the events first; its choice is acted on at once.
  if (wick_menu_is_open(&t->menu) && wick_menu_handle_event(&t->menu, e, x, y, t->player.strip_clock)) {
    const int32_t id = wick_menu_take_choice(&t->menu);
    // A negative id means the menu used the event without a row being chosen.
    if (id >= 0) wick_takes_player_menu_choose(t, id, t->player.strip_clock);
    return true;
  }
  switch (e->type) {
    case SDL_KEYDOWN: {
      const SDL_Keycode key = e->key.keysym.sym;
      const bool shift = (e->key.keysym.mod & KMOD_SHIFT) != 0;
      if (key == SDLK_SPACE) {
        if (wick_take *take = wick_takes_current(t)) wick_takes_play_item(t, take);
        return true;
      }
      if (key == SDLK_i || key == SDLK_o) return key_mark(t, key == SDLK_o, shift);
      if (key == SDLK_RIGHT) return key_step(t, 5);
      if (key == SDLK_LEFT) return key_step(t, -5);
      return false;
    }
    case SDL_MOUSEMOTION:
      wick_takes_player_motion(t, x, y);
      return in || wick_takes_player_dragging(t);
    case SDL_MOUSEBUTTONDOWN:
      t->mouse_x = x;
      t->mouse_y = y;
      // A press outside is left to others, but its position has been noted already.
      if (!in) return false;
      wick_takes_player_press(t, e->button.button, e->button.clicks, x, y);
      return true;
    case SDL_MOUSEBUTTONUP:
      if (wick_takes_player_dragging(t)) {
        wick_takes_player_release(t, e->button.button, x, y);
        return true;
      }
      return in;
    case SDL_MOUSEWHEEL: {
      if (wick_takes_wheel_zoom(t, &e->wheel)) return true;
      if (inside(t->player.gain_rect, t->mouse_x, t->mouse_y)) {
        wick_takes_set_gain(t, t->gain + (e->wheel.y > 0 ? wheel_gain_step : -wheel_gain_step));
        return true;
      }
      return in;
    }
    default:
      return false;
  }
}

bool wick_takes_player_only_event(wick_takes *t, const SDL_Event *e, float x, float y, double now) {
  if (!t || !e) return false;
  // Noted before any handler can consume the motion, so the stored position stays current under an
  // open menu or rename field.
  if (e->type == SDL_MOUSEMOTION) {
    t->mouse_x = x;
    t->mouse_y = y;
  }
  if (wick_menu_is_open(&t->menu) && wick_menu_handle_event(&t->menu, e, x, y, now)) {
    const int32_t id = wick_menu_take_choice(&t->menu);
    if (id >= 0) wick_takes_player_menu_choose(t, id, now);
    return true;
  }
  // Asked before the strip, or typing a space, i or o in the field would play the take or set
  // marks.
  if (wick_takes_player_rename_event(t, e, x, y)) return true;
  if (e->type == SDL_MOUSEWHEEL && wick_takes_wheel_zoom(t, &e->wheel)) return true;
  if (t->bars.shown && wick_takes_bars_event(t, e, x, y, now)) return true;
  return wick_takes_player_event(t, e, x, y, inside(t->player.strip, x, y));
}
