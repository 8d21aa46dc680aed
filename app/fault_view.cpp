/*
 * Shows the page host's fault as a band across the middle of the window and handles a press on its
 * button. fault_view_draw reads the page state on each call and records where the button went.
 * fault_view_event tests presses against that record, so a press is judged by the layout last
 * drawn.
 */
#include "app/fault_view.h"

#include "app/host/webview.h"
#include "app/host/webview_recover.h"
#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_window.h"

#include <SDL.h>

namespace {

const char kTryAgain[] = "TRY AGAIN";

struct layout {
  float x, y, w, h;  // the button
};

layout g_button{0, 0, 0, 0};
bool g_shown = false;

}  // namespace

void fault_view_draw(wick_painter *p, float width, float height, double) {
  const webview_state *page = webview_get_state();
  // Cleared first, so each early return below leaves no button to press.
  g_shown = false;
  if (!page->failed) return;
  const wick_color *pal = wick_theme_palette();
  float cx = width / 2, cy = height / 2;
  const char *hint = webview_fault_hint();
  // A dark band keeps the words readable over whatever the last frame shows.
  wick_color shade = pal[0];
  shade.a = 0.82f;
  wick_draw_rect(p, 0, cy - 34, width, 96, &shade);
  wick_draw_pixel_text(p, page->message, cx, cy - 22, 2, &pal[9], 1);
  if (!hint[0]) return;
  wick_draw_pixel_text(p, hint, cx, cy + 2, 1, &pal[3], 1);
  if (!webview_fault_can_try_again()) return;
  float tw = wick_draw_pixel_text_width(p, kTryAgain, 1);
  // Centred, with 14 on either side of the label: a label 80 wide makes a button of 108.
  g_button = layout{cx - (tw + 28) / 2, cy + 22, tw + 28, 26};
  wick_color fill = pal[2];
  fill.a = 0.55f;
  wick_draw_rect(p, g_button.x, g_button.y, g_button.w, g_button.h, &fill);
  wick_draw_pixel_text(p, kTryAgain, cx, g_button.y + 13 - 3.5f, 1, &pal[0], 1);
  g_shown = true;
}

bool fault_view_event(const SDL_Event *e, float scale) {
  if (!g_shown || e->type != SDL_MOUSEBUTTONDOWN || e->button.button != SDL_BUTTON_LEFT) return false;
  float x = 0, y = 0;
  wick_event_point(e, scale, &x, &y);
  if (x < g_button.x || y < g_button.y || x >= g_button.x + g_button.w || y >= g_button.y + g_button.h) return false;
  webview_try_again();
  return true;
}
