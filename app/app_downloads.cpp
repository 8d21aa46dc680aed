/*
 * Shows the page's latest download in a notice banner. Each draw compares the download's serial
 * with the last one seen and changes the banner only when they differ. All state sits in g:
 * drawing sets it up on first use, events are ignored until then, and shutdown resets it so that a
 * later draw starts over.
 */
#include "app/app_downloads.h"

#include "app/host/webview.h"
#include "kit/draw/wick_text.h"
#include "kit/draw/wick_window.h"
#include "kit/ui/wick_notice.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <string_view>

namespace {

constexpr double kStay = 4.5;  // the banner's own stay, kept up while a download runs

struct banner {
  bool ready = false;
  wick_notice notice{};
  wick_text *text = nullptr;
  SDL_Renderer *renderer = nullptr;
  uint32_t serial = 0;
  int status = WEBVIEW_DOWNLOAD_NONE;
  char name[256] = "";
};

banner g;

// Cuts the text to cap - 1 characters and always ends it with a zero, so cap must be at least 1.
void copy_upper(char *dst, size_t cap, const char *src) {
  size_t i = 0;
  for (; src[i] && i + 1 < cap; ++i) dst[i] = (char)std::toupper((unsigned char)src[i]);
  dst[i] = 0;
}

// With a known total it gives a percentage: 512 of 2048 bytes is 51200 / 2048, or 25%. Without one
// it gives the kilobytes received so far.
void progress_title(const webview_download &d, char *out, size_t cap) {
  if (d.total > 0)
    std::snprintf(out, cap, "DOWNLOADING  %d%%  CLICK TO CANCEL", (int)(d.received * 100 / d.total));
  else
    std::snprintf(out, cap, "DOWNLOADING  %lld KB  CLICK TO CANCEL", (long long)(d.received / 1024));
}

void follow(double now) {
  const webview_download &d = *webview_last_download();
  if (d.serial == g.serial) return;
  g.serial = d.serial;
  char title[64];
  const char *t = title;
  switch (d.status) {
    case WEBVIEW_DOWNLOAD_RUNNING: progress_title(d, title, sizeof title); break;
    case WEBVIEW_DOWNLOAD_DONE: t = "SAVED IN DOWNLOADS"; break;
    case WEBVIEW_DOWNLOAD_FAILED: t = "DOWNLOAD FAILED"; break;
    case WEBVIEW_DOWNLOAD_CANCELLED: t = "DOWNLOAD CANCELLED"; break;
    default: return;
  }
  // Worked out before g.status and g.name are overwritten below, as it compares the old download
  // with the new one. A banner mostly faded out doesn't count, so it is shown afresh.
  bool same = g.status == WEBVIEW_DOWNLOAD_RUNNING && d.status == WEBVIEW_DOWNLOAD_RUNNING &&
              std::string_view(g.name) == d.name && g.notice.vis > 0.5f;
  g.status = d.status;
  std::snprintf(g.name, sizeof g.name, "%s", d.name);
  if (same) {
    // Progress of the download shown: new figures in place, no nudge.
    copy_upper(g.notice.title, sizeof g.notice.title, t);
    g.notice.drawn_cw = g.notice.drawn_ch = 0;
    return;
  }
  // Hands the banner its own colours back, so they stay the same from one message to the next.
  wick_notice_show(&g.notice, t, d.name[0] ? d.name : "DOWNLOAD", &g.notice.fill, &g.notice.ink, now);
}

}  // namespace

void app_downloads_draw(wick_painter *p, SDL_Renderer *renderer, float width, float height, double now, float dt,
                        bool instant) {
  if (!g.ready) {
    wick_notice_init(&g.notice);
    // Takes the current serial as already seen, so a download from before the first draw is not
    // announced.
    g.serial = webview_last_download()->serial;
    g.ready = true;
  }
  follow(now);
  // Keeps the expiry at least 4.5 seconds ahead during a download: at time 100 an expiry of 102
  // becomes 104.5. A banner already on its way out is left to go.
  if (g.status == WEBVIEW_DOWNLOAD_RUNNING && g.notice.expires < now + kStay && g.notice.vis_target > 0)
    g.notice.expires = now + kStay;
  wick_notice_step(&g.notice, dt, now, width - 12.0f, height - 56.0f, instant);
  if (!(g.notice.vis > 0.01f)) return;
  // The text object is tied to one renderer, so a new renderer needs a new one.
  if (renderer != g.renderer) {
    wick_text_destroy(g.text);
    g.text = wick_text_create(renderer);
    g.renderer = renderer;
  }
  wick_notice_draw(p, g.text, &g.notice, now, instant);
}

bool app_downloads_event(const SDL_Event *e, float scale) {
  if (!g.ready) return false;
  // A reset can lose texture contents, so the cached text is dropped. Returning false lets other
  // handlers see the event too.
  if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) {
    if (g.text) wick_text_clear(g.text);
    return false;
  }
  float x = 0, y = 0;
  if (!wick_event_point(e, scale, &x, &y) && e->type != SDL_WINDOWEVENT) return false;
  bool taken = wick_notice_handle_event(&g.notice, e, x, y);
  // The click is taken first, whatever the status, so one made on a finished banner can't linger
  // and cancel the next download.
  if (wick_notice_take_click(&g.notice) && g.status == WEBVIEW_DOWNLOAD_RUNNING) webview_cancel_download();
  return taken;
}

void app_downloads_shutdown(void) {
  wick_text_destroy(g.text);
  g = banner{};
}

bool app_downloads_busy(void) {
  // A changed serial also asks for a frame, because only a draw picks up the new state.
  return g.notice.vis > 0.001f || g.notice.vis_target > 0 || webview_last_download()->serial != g.serial;
}

const wick_notice *app_downloads_banner(void) { return &g.notice; }
