// Zelk, the family's sound engine: finding its executable, starting it, and the state its bar
// button and the state answer show. A running Zelk holds the named lock "QuillmarZelk.One".
#pragma once
#include <string>

enum zelk_state_value { ZELK_OFF = 0, ZELK_STARTING = 1, ZELK_LIVE = 2, ZELK_MISSING = 3 };

int zelk_state(void);
const char *zelk_state_name(int state);  // "off", "starting", "live", "missing"
// The executable: "quillmar-zelk" beside this program, else the apps.ini "zelk=" line. Only an
// absolute path to a regular, executable file counts.
bool zelk_find_exe(std::string *path);
bool zelk_find_exe_in(const std::string &exe_dir, const std::string &apps_ini, std::string *path);
bool zelk_launch(bool tray);
bool zelk_is_running(void);
void zelk_start(double now);
// Every 0.5 s of the main loop (it keeps its own interval).
void zelk_tick(double now);
// The bar's button and the "zelk" command. True when the caller should open the page about Zelk.
bool zelk_press(double now);
// Where the page about Zelk is.
extern const char *const zelk_page_url;
// Tests: forget the state.
void zelk_reset(void);
