// The player strip's state changes that do not depend on an event: marks, gain, navigator events,
// the playhead it draws and the navigator's input for the frame.
#include <algorithm>
#include <cstring>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_player_view.h"
#include "kit/files/wick_takes_drag.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_player_internal.h"
#include "kit/ui/wick_button.h"

// Derives the strip's per-frame values from the voice and the current take, and writes edits back
// to both. The voice is optional throughout: without one the duration comes from the take and the
// playhead rests on progress 0. Navigator events end in wick_takes_apply_range, which seeks, moves
// a mark through wick_takes_set_marks or changes the view. The view is view_start in the player
// block plus span in the record, both fractions of the take.
double wick_takes_player_duration(const wick_takes *t, const wick_take *take) {
  const double d = t->voice ? wick_voice_duration(t->voice) : 0;
  return d > 0 ? d : take ? take->duration : 0;
}

bool wick_takes_player_playing(const wick_takes *t) { return t->voice && wick_voice_is_playing(t->voice) && !t->loading; }

bool wick_takes_busy(const wick_takes *t) {
  return t && ((t->voice && wick_voice_is_playing(t->voice)) || t->loading || wick_takes_drag_out_active(t) ||
               wick_takes_is_editing(t) || wick_takes_menu_open(t));
}

float wick_takes_player_playhead(wick_takes *t, double duration, bool playing, double now) {
  wick_takes_player_state &s = t->player;
  const float p = t->voice ? wick_voice_progress(t->voice) : 0;
  // Only a changed value restarts the clock, so wick_player_glide gets the moment the voice last
  // reported and can move the playhead on between reports.
  if (p != s.shown_progress) {
    s.shown_progress = p;
    s.progress_time = now;
  }
  return wick_player_glide(s.shown_progress, s.progress_time, now, duration, playing);
}

// The lane and the navigator live in the player block, not on the stack: nav.lanes points at the
// lane, and input between draws steps the navigator with this same view.
void wick_takes_player_fill_nav(wick_takes *t, const wick_take *take, const wick_color &colour, float playhead) {
  wick_takes_player_state &s = t->player;
  wick_nav_lane &lane = s.nav_lane;
  lane = {};
  lane.start = 0;
  lane.end = 1;
  lane.color = colour;
  // The current take's envelope is preferred and the take's own overview stands in until it is
  // ready; with neither, the lane stays zeroed and has no values.
  if (t->envelope_ready) {
    lane.values = t->envelope;
    lane.count = wick_takes_envelope_n;
  } else if (take->overview_ready) {
    lane.values = take->overview;
    lane.count = wick_takes_overview_n;
  }
  wick_nav &nav = s.nav;
  nav.lanes = &lane;
  nav.lane_count = 1;
  nav.view = {};
  nav.view.window_start = s.view_start;
  nav.view.window_end = s.view_start + t->span;
  nav.view.min_span = wick_takes_min_span(t);
  nav.view.has_selection = take->has_marks;
  nav.view.sel_in = take->mark_in;
  nav.view.sel_out = take->mark_out;
  nav.view.window_movable = true;
  nav.view.playhead = playhead;
  wick_nav_style_default(&nav.style);
  const wick_color c = colour;
  // Moves each channel 30% of the way to 1, so 0.5 becomes 0.65; the playhead stays lighter than
  // the lane in its own hue.
  nav.style.playhead = {c.r + (1 - c.r) * 0.3f, c.g + (1 - c.g) * 0.3f, c.b + (1 - c.b) * 0.3f, c.a + (1 - c.a) * 0.3f};
}

void wick_takes_set_marks(wick_takes *t, wick_take *take, float in, float out) {
  if (!t || !take) return;
  wick_player_order_marks(&in, &out);
  char path[wick_takes_path_max];
  std::snprintf(path, sizeof path, "%s", take->path);
  if (!wick_takes_put_mark(t, path, in, out)) return;
  // Marks of another take are stored but must not reach the voice, which holds the current one.
  if (!t->voice || std::strcmp(path, t->current_path) != 0) return;
  // A voice without a region decides again whether the playhead lies inside the new one.
  const bool was_active = wick_voice_region_active(t->voice);
  wick_voice_set_region(t->voice, in, out, true);
  if (!was_active && !t->bars.region_loop) wick_voice_seek(t->voice, wick_voice_progress(t->voice));
}

void wick_takes_gain_at(wick_takes *t, float y) {
  t->gain = std::clamp(wick_ui_meter_value_v(&t->player.gain_rect, y), 0.0f, 1.0f);
  if (t->voice) wick_voice_set_gain(t->voice, t->gain);
}

void wick_takes_apply_range(wick_takes *t, const wick_range_event *e) {
  if (!t || !e) return;
  wick_take *take = wick_takes_current(t);
  switch (e->kind) {
    case WICK_EV_SEEK:
      if (t->voice) wick_voice_seek(t->voice, e->value);
      break;
    case WICK_EV_SET_IN:
      // The mark that is not dragged is passed back unchanged, as wick_takes_set_marks takes the
      // pair.
      if (take) wick_takes_set_marks(t, take, e->value, take->mark_out);
      break;
    case WICK_EV_SET_OUT:
      if (take) wick_takes_set_marks(t, take, take->mark_in, e->value);
      break;
    case WICK_EV_SET_WINDOW:
    case WICK_EV_MOVE_WINDOW: {
      t->player.view_start = e->start;
      t->span = e->end - e->start;
      // Following would pull the view back to the playhead, so moving the window by hand turns it
      // off.
      t->player.follow = 0;
      const double d = t->voice ? wick_voice_duration(t->voice) : 0;
      // The span is kept in seconds too: 0.25 of a 120 s take is 30 s. Without a duration the
      // earlier value stays.
      if (d > 0) t->view_seconds = (float)(t->span * d);
      break;
    }
    default:
      break;
  }
}
