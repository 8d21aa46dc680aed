/*
 * Tracks one open question each for the page and the engine, and derives a verdict from how long
 * they stay open. engine_watch_due opens questions, engine_watch_answered closes them, and the
 * verdict only reads the state. All times must come from the same clock.
 */
#include "platform/engine/engine_watch.h"

int engine_watch_due(engine_watch *w, double now) {
  if (now < w->next) return 0;
  w->next = now + w->interval;
  int bits = 0;
  // An open question keeps its first time, so silence is measured from there.
  if (w->page_asked < 0 && !w->held) {
    w->page_asked = now;
    bits |= ENGINE_WATCH_PAGE;
  }
  if (w->engine_asked < 0) {
    w->engine_asked = now;
    bits |= ENGINE_WATCH_ENGINE;
  }
  return bits;
}

void engine_watch_answered(engine_watch *w, int probe, double now) {
  if (probe == ENGINE_WATCH_PAGE) {
    w->page_asked = -1;
  } else if (probe == ENGINE_WATCH_ENGINE) {
    w->engine_asked = -1;
    w->engine_answered = now;
  }
}

bool engine_watch_page_stalled(const engine_watch *w, double now, double seconds) {
  // The engine must have answered a question asked after the page's: then the silence is the page's own.
  return w->page_asked >= 0 && !w->held && now - w->page_asked > seconds && w->engine_answered > w->page_asked;
}

engine_watch_verdict engine_watch_verdict_at(const engine_watch *w, double now) {
  // Tested first: page asked at 10 and engine answered at 12 gives a hung page only after 15.
  if (w->engine_asked >= 0 && now - w->engine_asked > w->engine_limit) return ENGINE_WATCH_ENGINE_SILENT;
  if (engine_watch_page_stalled(w, now, w->page_limit)) return ENGINE_WATCH_PAGE_HUNG;
  return ENGINE_WATCH_FINE;
}

void engine_watch_hold(engine_watch *w, bool held) {
  w->held = held;
  if (held) w->page_asked = -1;
}

void engine_watch_reset(engine_watch *w) {
  // The caller's limits outlive the reset.
  double interval = w->interval, page_limit = w->page_limit, engine_limit = w->engine_limit;
  *w = engine_watch{};
  w->interval = interval;
  w->page_limit = page_limit;
  w->engine_limit = engine_limit;
}
