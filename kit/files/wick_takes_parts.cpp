// The parts lane of the current take, over the player strip's waveform.
#include <cstring>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_player_internal.h"
#include "kit/files/wick_takes_style.h"

// Gathers one frame's values for the parts lane from the record, the player state and the voice,
// then hands them to the lane's own drawing. It reads wave_rect, strip and view_start, so the
// player's draw has to set them first. A missing voice or a take without parts draws nothing.
void wick_takes_draw_parts(wick_painter *p, wick_text *text, wick_takes *t, const wick_takes_style *style,
                           const wick_color *take_colour, float playhead, double now) {
  if (!p || !t || !take_colour || !t->voice) return;
  const wick_takes_style *st = wick_takes_style_or_default(style);
  const wick_takes_player_state &s = t->player;
  wick_parts_lane lane{};
  lane.parts = wick_takes_player_parts(t, t->current_path);
  if (lane.parts.count < 1) return;
  lane.wave = s.wave_rect;
  lane.strip = s.strip;
  lane.view_start = s.view_start;
  lane.span = t->span;
  lane.duration = wick_voice_duration(t->voice);
  lane.playhead = playhead;
  lane.now = now;
  lane.no_animation = t->no_animation;
  lane.take = *take_colour;
  lane.background = st->background;
  lane.panel = st->panel;
  lane.text = st->text;
  // These two go by address because they outlive the frame, while the lane is rebuilt on each
  // call.
  wick_parts_lane_draw(p, text, &lane, &t->bars.current_part, &t->bars.part_time);
}
