// The page's questions over the page: alert, confirm, prompt, leave-page and HTTP sign-in, each a
// panel near the top of the page that the person answers with the pointer or the keyboard (Enter
// answers with the focused button or OK, Esc cancels, Tab and Shift+Tab move between the fields
// and buttons). While one is shown nothing reaches the page; the window's own shortcuts (Ctrl+W,
// Ctrl+L, Ctrl+N) and its caption still work.
#pragma once

union SDL_Event;

// Offer every event before the bar and the page: true when taken.
bool page_prompt_route(const SDL_Event *e);
bool page_prompt_blocks_page(void);  // a question is shown: the page gets no input
void page_prompt_frame(void);        // layout and drawing, once per frame after the bar
void page_prompt_reset(void);        // after a render-target or device reset
void page_prompt_destroy(void);
// The centre of the OK (or CANCEL) button in window coordinates, as last drawn; false when none.
bool page_prompt_button_point(bool ok, int *x, int *y);
