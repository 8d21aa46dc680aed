// The main window's notice banner (the kit banner over the page's right edge): what the browser
// must tell the user without a dialog. Notices take turns on the one banner, in order.
#pragma once

struct wick_painter;
union SDL_Event;

// Shown from the next frame on, or once the notices before it have had their turn.
void app_notice_say(const char *title, const char *subtitle);
// Once per frame inside the window's painter pass: steps and draws the banner.
void app_notice_frame(wick_painter *p, double now, float dt, float width, float height, bool instant);
// A click on the banner sends it away; true when the event was the banner's.
bool app_notice_event(const SDL_Event *e, float x, float y);
// The notice on the banner ("" before the first), upper-cased.
const char *app_notice_title(void);
const char *app_notice_subtitle(void);
bool app_notice_busy(void);  // the banner moves, shows, or has notices waiting
void app_notice_destroy(void);
