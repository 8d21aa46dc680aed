// Program entry, start-up and shut-down of one browser window process.
//
// app_main = app_start, then app_turn while app_running, then app_shutdown. Tests drive the three
// steps themselves so that a real window can be fed events between turns.
#pragma once

struct wick_window;
struct wick_painter;
struct vantrel_window;

// The top-level objects of the window process; the entry owns and frees them.
struct app_objects {
  wick_window *window;       // the main kit window
  wick_painter *painter;     // its painter
  vantrel_window *media;     // the media window, none when unavailable
  double clock_base;         // app_clock_seconds at start-up
};
extern app_objects g_app;

int app_main(int argc, char **argv);
double app_clock_seconds(void);

// Start-up steps up to the main loop: returns -1 to go on, else the exit code.
int app_start(int argc, char **argv);
// Shut-down after the loop; returns the exit code (0).
int app_shutdown(void);
