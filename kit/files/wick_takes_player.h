// The takes browser's player strip: transport and editor of the current take. A band 188 units
// high (or the whole panel in player-only mode) with the play button, title and info line, the
// zoomable waveform over the scenery with the playhead, marks and parts lane, the gain meter, the
// region-loop button and the navigator, drawn every frame in immediate mode. Its state block in
// the record and its entry points, all on the UI thread and taking the record first.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit/draw/wick_draw.h"
#include "kit/files/wick_nav.h"
#include "kit/files/wick_player_levels.h"

union SDL_Event;
struct SDL_MouseWheelEvent;
struct wick_takes;
struct wick_take;
struct wick_text;
struct wick_clip;
struct wick_spectrum;
struct wick_takes_style;

struct wick_takes_player_state {
  wick_rect strip;       // the strip's rect of the last draw; the input handlers lay out from it
  wick_rect title_rect;  // the title's click area; width 0 when it offers no rename
  float scene_scroll;
  double strip_clock;  // time of the last draw, the strip's own frame clock
  float scene_time;
  float level, pulse;  // envelope at the playhead, eased; onset pulse 0..1
  wick_spectrum *level_analyser;  // made on first use
  double level_time;
  float band_levels[wick_player_bands];
  float band_phases[wick_player_bands];
  float low_level;
  wick_rect play_button_rect, wave_rect, nav_rect, gain_rect, loop_button_rect;
  float view_start;
  uint8_t follow;  // the view keeps the playhead in sight
  wick_range_drag range_drag;  // the navigator's drag; mode is non-zero while dragging
  wick_nav_lane nav_lane;
  wick_nav nav;  // rebuilt every draw
  uint8_t seek_drag;
  float shown_progress;
  double progress_time;
  uint8_t gain_drag;
  int32_t mark_drag;  // 0 none, 1 the in mark is dragged, 2 the out mark
  // The context menu opened over the waveform: where, and whether it offers SPLIT HERE there.
  float menu_fraction;
  uint8_t split_marker;
  // Region-loop mode and the current part are kept in the bars block, which shares them.
};

// The strip's resources, freed first when the record is destroyed.
void wick_takes_player_free(wick_takes *t);

// Draws the strip of the current take into strip (nothing without one), clipped to it: a strip
// shorter than its content while it slides in shows its top.
void wick_takes_draw_player(wick_painter *p, wick_text *text, wick_takes *t, const wick_takes_style *style,
                            const wick_rect *strip, double now);
// Player-only mode: the strip over the whole rect, or a centred waiting text without a current take.
void wick_takes_draw_player_only(wick_painter *p, wick_text *text, wick_takes *t, const wick_takes_style *style,
                                 const wick_rect *r, double now);
// Player-only mode's events, in the panel's order: the open menu, the Ctrl+wheel zoom, the bars
// strip while it is shown, then the strip itself. Consumed or not.
bool wick_takes_player_only_event(wick_takes *t, const SDL_Event *e, float x, float y, double now);
// The parts lane over the waveform (called by the strip's draw).
void wick_takes_draw_parts(wick_painter *p, wick_text *text, wick_takes *t, const wick_takes_style *style,
                           const wick_color *take_colour, float playhead, double now);

// A row of the strip's context menu was chosen: SPLIT HERE splits at the menu's point, other rows
// go to the bar menu's act hook. False when the menu was not the strip's.
bool wick_takes_player_menu_choose(wick_takes *t, int32_t id, double now);

// Input. Press and release take SDL button numbers; clicks counts a double click as 2.
bool wick_takes_player_event(wick_takes *t, const SDL_Event *e, float x, float y, bool inside);
void wick_takes_player_press(wick_takes *t, int button, int clicks, float x, float y);
void wick_takes_player_motion(wick_takes *t, float x, float y);
void wick_takes_player_release(wick_takes *t, int button, float x, float y);
bool wick_takes_player_dragging(const wick_takes *t);  // a seek, gain, mark or navigator drag
bool wick_takes_wheel_zoom(wick_takes *t, const SDL_MouseWheelEvent *e);
void wick_takes_apply_range(wick_takes *t, const wick_range_event *e);
void wick_takes_gain_at(wick_takes *t, float y);
// Sets a take's marks (kept in order, 0.002 apart), follows them in the voice when it is the
// current take, and saves them now or after the drag in progress.
void wick_takes_set_marks(wick_takes *t, wick_take *take, float in, float out);
float wick_takes_min_span(const wick_takes *t);
void wick_takes_levels(wick_takes *t, double now, float dt);

// The info line right of the title: age, marks, position, length and gain.
void wick_takes_player_info(char *out, size_t cap, const wick_take *take, float position, double duration, float gain,
                            double now_ms);
