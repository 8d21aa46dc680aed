// Process-wide state of one browser window process (UI thread only).
#pragma once

extern bool app_running;     // the main loop runs while set; any module may clear it
extern bool app_private;     // private window: no instance, window file, layout or history written
extern bool app_fresh;       // started with "--new" (or private): the first ready page opens the bar
extern char app_url[4096];   // the window's remembered page address (UTF-8)
extern bool layout_dirty;    // the layout and window file are written at the end of the turn
extern bool app_update_restart;  // set by the update installer before it clears app_running

// Copies text into app_url, cut at a whole UTF-8 character when too long.
void app_set_url(const char *url);
