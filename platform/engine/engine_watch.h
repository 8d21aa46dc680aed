// Internal to the engine layer: telling a hung page from a stopped engine. Once a second the page
// (its renderer) and the engine (its browser process) are each asked something trivial; a page
// that leaves its question unanswered for a few seconds while the engine answers newer ones is
// hung, and an engine that answers nothing is not answering. Pure logic over the caller's clock.
#pragma once

enum engine_watch_probe { ENGINE_WATCH_PAGE = 1, ENGINE_WATCH_ENGINE = 2 };
enum engine_watch_verdict { ENGINE_WATCH_FINE = 0, ENGINE_WATCH_PAGE_HUNG = 1, ENGINE_WATCH_ENGINE_SILENT = 2 };

struct engine_watch {
  double interval = 1.0;       // between questions
  double page_limit = 5.0;     // a page question unanswered this long (the engine answering) = hung
  double engine_limit = 5.0;   // an engine question unanswered this long = the engine is not answering
  double page_asked = -1;      // the open page question, -1 none
  double engine_asked = -1;
  double engine_answered = -1; // the last answer of the engine
  double next = 0;
  bool held = false;           // the page waits for the person (a dialog): not a hang
};

// The questions to send now (ENGINE_WATCH_* bits); each is then open until answered.
int engine_watch_due(engine_watch *w, double now);
void engine_watch_answered(engine_watch *w, int probe, double now);
engine_watch_verdict engine_watch_verdict_at(const engine_watch *w, double now);
// The page has left its question open for `seconds` while the engine answered a later one (a
// navigation asked for now need not wait the full limit to replace a page that stopped).
bool engine_watch_page_stalled(const engine_watch *w, double now, double seconds);
// A dialog of the page holds its script on purpose; its open question no longer counts.
void engine_watch_hold(engine_watch *w, bool held);
// A new page: nothing is open.
void engine_watch_reset(engine_watch *w);
