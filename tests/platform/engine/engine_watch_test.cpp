#include "platform/engine/engine_watch.h"

#include <gtest/gtest.h>

namespace {

// One second of the watch: the questions due now, and which of the open ones are answered.
struct step {
  double at;
  bool page_answers, engine_answers;
  engine_watch_verdict expect;
};

engine_watch_verdict run(const std::vector<step> &steps, bool held = false) {
  engine_watch w;
  engine_watch_hold(&w, held);
  engine_watch_verdict last = ENGINE_WATCH_FINE;
  for (const step &s : steps) {
    engine_watch_due(&w, s.at);
    if (s.page_answers) engine_watch_answered(&w, ENGINE_WATCH_PAGE, s.at);
    if (s.engine_answers) engine_watch_answered(&w, ENGINE_WATCH_ENGINE, s.at);
    last = engine_watch_verdict_at(&w, s.at);
    EXPECT_EQ(last, s.expect) << "at " << s.at;
  }
  return last;
}

TEST(engine_watch, tells_a_hung_page_from_a_silent_engine) {
  std::vector<step> answering, page_stops, engine_stops, page_comes_back;
  for (int t = 0; t < 10; ++t) answering.push_back({(double)t, true, true, ENGINE_WATCH_FINE});
  run(answering);
  // The page stops at 2 s; the engine keeps answering: hung once its question is 5 s old.
  for (int t = 0; t < 10; ++t)
    page_stops.push_back({(double)t, t < 2, true, t >= 8 ? ENGINE_WATCH_PAGE_HUNG : ENGINE_WATCH_FINE});
  run(page_stops);
  // Both stop (a stopped engine): the engine is silent, the page is not blamed.
  for (int t = 0; t < 10; ++t)
    engine_stops.push_back({(double)t, t < 2, t < 2, t >= 8 ? ENGINE_WATCH_ENGINE_SILENT : ENGINE_WATCH_FINE});
  run(engine_stops);
  // A long script that ends: the page answers again and the verdict clears.
  for (int t = 0; t < 12; ++t)
    page_comes_back.push_back({(double)t, t < 2 || t >= 9, true,
                               t >= 8 && t < 9 ? ENGINE_WATCH_PAGE_HUNG : ENGINE_WATCH_FINE});
  run(page_comes_back);
}

TEST(engine_watch, a_dialog_waiting_for_the_person_is_not_a_hang) {
  std::vector<step> steps;
  for (int t = 0; t < 12; ++t) steps.push_back({(double)t, false, true, ENGINE_WATCH_FINE});
  run(steps, true);
}

TEST(engine_watch, a_navigation_need_not_wait_the_full_limit) {
  engine_watch w;
  engine_watch_due(&w, 0);  // both asked at 0
  engine_watch_answered(&w, ENGINE_WATCH_ENGINE, 0.1);
  EXPECT_FALSE(engine_watch_page_stalled(&w, 1.0, 1.5));
  engine_watch_due(&w, 1.2);  // only the engine is asked again; it answers
  engine_watch_answered(&w, ENGINE_WATCH_ENGINE, 1.3);
  EXPECT_TRUE(engine_watch_page_stalled(&w, 1.6, 1.5));
  EXPECT_EQ(engine_watch_verdict_at(&w, 1.6), ENGINE_WATCH_FINE);
  engine_watch_reset(&w);
  EXPECT_FALSE(engine_watch_page_stalled(&w, 10, 1.5));
}

}  // namespace
