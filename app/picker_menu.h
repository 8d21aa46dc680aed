// The page's pop-up lists (<select>, date and colour pickers, <datalist>) shown as the kit's popup
// menu over the page, with the choice handed back to the page. UI thread only.
#pragma once

union SDL_Event;

// Once a turn: opens the list the page asked for, and answers the page when the menu closed.
void picker_menu_turn(void);
// Offers an event while the menu is open (before the page and the bar); true when it took it.
bool picker_menu_event(const SDL_Event *e);
// Draws the menu over the page and under the program's surfaces (the bar), inside the page's area.
void picker_menu_draw(void);
bool picker_menu_is_open(void);
float picker_menu_anchor_y(void);  // where the menu opened, in the window's logical units
void picker_menu_free(void);
