// The kit pointer of the main window, drawn last over the page, the surfaces and the sweep, with
// the system cursor hidden while it shows. Its kind follows what is under it: the bar's or the
// library panel's regions, a resize grip, or the page's own cursor code.
#pragma once

struct wick_cursor_fx;

// Once per frame, as the frame's last drawing.
void cursor_overlay_frame(void);
// Gives the system cursor back (shut-down).
void cursor_overlay_release(void);
bool cursor_overlay_shown(void);  // the kit pointer was drawn at the last frame
const wick_cursor_fx *cursor_overlay_state(void);

// The kit pointer kind of a page cursor code (0..8; anything else counts as 0).
int cursor_page_kind(int code);
