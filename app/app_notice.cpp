/*
 * Queues short messages and feeds them one at a time to a single kit banner. app_notice_say only
 * fills the queue; app_notice_frame moves the front entry onto the banner once the last one has
 * expired, then steps and draws it. Until the first message sets the banner up, the frame, event
 * and query calls do nothing or answer empty.
 */
#include "app/app_notice.h"

#include "app/app_main.h"
#include "kit/draw/wick_text.h"
#include "kit/draw/wick_window.h"
#include "kit/ui/wick_notice.h"

#include <cstdio>
#include <deque>
#include <string>

namespace {
struct said {
  std::string title, subtitle;
};
wick_notice g_notice;
bool g_started;
wick_text *g_text;
std::deque<said> g_waiting;  // each notice gets its own turn on the banner, in order
constexpr size_t kWaitingCap = 8;
}  // namespace

void app_notice_say(const char *title, const char *subtitle) {
  if (!g_started) {
    wick_notice_init(&g_notice);
    g_started = true;
  }
  // A ninth waiting notice pushes out the oldest, so the newest is kept.
  if (g_waiting.size() >= kWaitingCap) g_waiting.pop_front();
  g_waiting.push_back(said{title ? title : "", subtitle ? subtitle : ""});
}

void app_notice_frame(wick_painter *p, double now, float dt, float width, float height, bool instant) {
  if (!g_started) return;
  if (!g_text && g_app.window) g_text = wick_text_create(g_app.window->renderer);
  // An empty subtitle counts as a free banner, whatever expires says.
  if (!g_waiting.empty() && (now >= g_notice.expires || !g_notice.subtitle[0])) {
    wick_notice_show(&g_notice, g_waiting.front().title.c_str(), g_waiting.front().subtitle.c_str(), &g_notice.fill,
                     &g_notice.ink, now);
    g_waiting.pop_front();
  }
  wick_notice_step(&g_notice, dt, now, width - 12, height / 2, instant);
  wick_notice_draw(p, g_text, &g_notice, now, instant);
  wick_notice_take_click(&g_notice);  // a click only sends it away
}

bool app_notice_event(const SDL_Event *e, float x, float y) {
  return g_started && wick_notice_handle_event(&g_notice, e, x, y);
}

const char *app_notice_title(void) { return g_started ? g_notice.title : ""; }
const char *app_notice_subtitle(void) { return g_started ? g_notice.subtitle : ""; }

bool app_notice_busy(void) {
  return g_started && (g_notice.vis > 0.001f || g_notice.vis_target > 0 || !g_waiting.empty());
}

void app_notice_destroy(void) {
  // Must run before the window goes, since g_text was made from its renderer.
  wick_text_destroy(g_text);
  g_text = nullptr;
  g_waiting.clear();
  g_started = false;
}
