// The error page: a surface over the page area when a navigation fails, with the mascot saying a
// line that suits the failure (read aloud, the spoken word lit), the failure's title and address, and
// TRY AGAIN, BACK, SEARCH and SITE'S PAGE buttons. Reads only the page host's state block.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

union SDL_Event;

bool errpage_create(void *renderer);  // the surface and its painter and text system
void errpage_destroy(void);
void errpage_reset(void);  // after a render-target or device reset
void errpage_frame(void);  // once per frame: follow the state block, show, draw, act on presses
bool errpage_shown(void);
// A mouse event over the shown page is the page's own: true when it takes it.
bool errpage_takes_mouse(const SDL_Event *e);

// For the dispatcher: another line (answer {"ok":true,"line":...,"speaking":...}, or false with
// "no failed page is showing"), and lifting the page off the present failure (true when it showed).
bool errpage_say(char *answer, size_t cap);
bool errpage_dismiss(void);

// Pieces tests reach.
void errpage_pick_line(bool again);
const char *errpage_line(void);
int errpage_pool_of(const char *line);  // 0 generic, 1..7 a kind's pool, -1 none
std::string errpage_search_text(const char *failed_url);
int errpage_buttons(int kind, bool can_go_back, bool whole_address, int32_t ids[4]);  // returns the count
void errpage_seed(uint32_t seed);
