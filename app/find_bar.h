// Find in page: Ctrl+F shows a find field at the page's top right; typing searches as it goes,
// Enter and Shift+Enter step through the matches, the count shows ("2 OF 7"), Esc closes and
// clears the marks. A press on the page gives the page the keyboard and leaves the bar open.
#pragma once

union SDL_Event;

bool find_bar_route(const SDL_Event *e);  // offer every event before the bar and the page
bool find_bar_is_open(void);
void find_bar_frame(void);                // layout and drawing, once per frame after the bar
void find_bar_reset(void);                // after a render-target or device reset
void find_bar_destroy(void);
// The count as shown ("2 OF 7", "NO MATCHES", "" before a search), for the frame and tests.
const char *find_bar_count_text(void);
