// The bars strip's entry points that the record and its hosts call.
#include "kit/files/wick_takes_bars.h"

#include "kit/files/wick_takes_internal.h"

void wick_takes_bars_init(wick_takes *t) {
  t->bars.shown = 0;
  t->bars.bar_group = 4;
}

void wick_takes_bars_free(wick_takes *) {}
void wick_takes_split_poll(wick_takes *) {}
void wick_takes_tempo_tick(wick_takes *) {}

void wick_takes_show_bars(wick_takes *t, bool on) {
  if (t) t->bars.shown = on;
}

void wick_takes_set_bar_group(wick_takes *t, int n) {
  if (t && (n == 1 || n == 2 || n == 4 || n == 8)) t->bars.bar_group = n;
}

int wick_takes_bar_group(const wick_takes *t) { return t ? t->bars.bar_group : 4; }

void wick_takes_on_bar_menu(wick_takes *, wick_takes_bar_fill_fn, wick_takes_bar_act_fn, void *) {}
void wick_takes_set_parts(wick_takes *, const char *, const wick_takes_part *, int) {}
