// Shared by the player strip's files: what it reads of the voice and the take, the navigator's
// input, and what it reads of the bars strip (tempo, bar menu, parts, split).
#pragma once
#include "kit/files/wick_parts_lane.h"
#include "kit/files/wick_takes_player.h"

struct wick_menu_item;

// The voice's duration when it has one, else the take's.
double wick_takes_player_duration(const wick_takes *t, const wick_take *take);
// The voice plays and no load is outstanding.
bool wick_takes_player_playing(const wick_takes *t);
// The playhead drawn at now; notes when the voice's published progress changed.
float wick_takes_player_playhead(wick_takes *t, double duration, bool playing, double now);
// The navigator's lane and view for this frame.
void wick_takes_player_fill_nav(wick_takes *t, const wick_take *take, const wick_color &colour, float playhead);

// Of the bars strip.
bool wick_takes_player_bars_shown(const wick_takes *t);
void wick_takes_player_draw_bars(wick_painter *p, wick_takes *t, const wick_takes_style *st, const wick_color *colour,
                                 const wick_rect *r, double now);
bool wick_takes_player_splitting(const wick_takes *t);
// The parts list when it belongs to this path, else none.
wick_lane_parts wick_takes_player_parts(const wick_takes *t, const char *path);
// The highlight of a bar menu open over the marked region and the split marker, over the waveform;
// the same highlight and the part ticks on the navigator.
void wick_takes_player_draw_menu_marks(wick_painter *p, wick_takes *t, const wick_takes_style *st, bool marked,
                                       float in_x, float out_x);
void wick_takes_player_draw_nav_marks(wick_painter *p, wick_takes *t, const wick_takes_style *st, const wick_take *take,
                                      const wick_color &colour);
// A right press over the waveform (or the navigator with a bar-menu hook): true when a menu opened.
bool wick_takes_player_context_menu(wick_takes *t, float x, float y, double now);
// The loop button turns any bar loop of the bars strip off.
void wick_takes_player_stop_bar_loop(wick_takes *t);
// A click on the title: the inline rename of a local take, when the panel has a rename field.
void wick_takes_player_rename(wick_takes *t, wick_take *take);
// Draws the field in the title's place while it is open over the strip's title.
bool wick_takes_player_draw_rename(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect &field, double now);
bool wick_takes_player_rename_event(wick_takes *t, const SDL_Event *e, float x, float y);  // consumed
