// What the player strip reads of the bars strip, in one place.
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_player_internal.h"

bool wick_takes_player_bars_shown(const wick_takes *t) { return t->bars.shown; }

void wick_takes_player_draw_bars(wick_painter *, wick_takes *, const wick_takes_style *, const wick_color *,
                                 const wick_rect *, double) {}

bool wick_takes_player_splitting(const wick_takes *) { return false; }

wick_lane_parts wick_takes_player_parts(const wick_takes *, const char *) { return {0, nullptr, nullptr}; }

void wick_takes_player_draw_menu_marks(wick_painter *, wick_takes *, const wick_takes_style *, bool, float, float) {}

void wick_takes_player_draw_nav_marks(wick_painter *, wick_takes *, const wick_takes_style *, const wick_take *,
                                      const wick_color &) {}

bool wick_takes_player_context_menu(wick_takes *, float, float, double) { return false; }

void wick_takes_player_stop_bar_loop(wick_takes *) {}

void wick_takes_player_rename(wick_takes *, wick_take *) {}
