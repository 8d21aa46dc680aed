// The main loop: one turn drains and routes events, runs the per-turn work of every module in a
// fixed order, draws the frame, presents it and writes the layout when it changed.
#pragma once
#include <cstdint>

struct session_rect;
union SDL_Event;

// Loop state read by other modules (UI thread only).
struct app_loop_state {
  double now;            // loop clock: app_clock_seconds - clock base + 100, set each turn
  double last_frame;     // loop clock of the last frame drawn
  float dt;              // since the previous frame, at most 0.1; 1/60 on the first
  float width, height, scale;  // main window metrics of this frame
  bool reduce_motion;
  double motion_probe;   // last reduce-motion probe
  bool left_held;
  bool pointer_in_window;
  float pointer_x, pointer_y;
  bool page_fullscreen;
  int page_cursor;
  bool vantrel_mode;
  double next_file_check, next_store_check;
  double agent_pointer_until;
  float agent_x, agent_y;  // fractions of the window
  double frames_until;     // loop clock until which every turn draws (input, animations)
  double frame_at;         // loop clock of a frame asked for once (self-paced surfaces); 0 none
  uint64_t frames_drawn;
};
extern app_loop_state g_loop;

void app_loop_init(void);
void app_turn(void);
void app_frame(void);
void app_redraw_callback(void);
// Something drawn outside the page, the bar and the surfaces changes until `seconds` from now:
// turns draw frames until then.
void app_want_frames(double seconds);
// One frame drawn `seconds` from now or later (0: the next one the display takes). A self-paced
// surface asks for its next frame this way each time it draws.
void app_want_frame_in(double seconds);
// Turns this window into the media window for an address or file.
void app_enter_vantrel(const char *address);
// Starts the page-media download of url (the page as referrer); false when one runs or it cannot start.
bool app_media_play(const char *url);
// Routes one event through the modules in order; true when one took it.
bool app_route_event(const SDL_Event *e);
// The media window's rectangle the layout keeps (saved one while this window is the media window).
bool app_loop_media_rect(session_rect *out);

// Start-up and shut-down pieces owned by the modules around the loop (app_services.cpp).
const char *app_home_setting(void);
int app_search_setting(void);     // search engine 0..3
// A short message on the mascot card (kicker, line, mode, seconds until it hides).
void app_card_say(const char *kicker, const char *line, int mode, float seconds);
extern bool app_first_run;  // the settings file did not exist at start-up: the first ready page greets
int app_on_start_setting(void);
void app_load_stores(void);
int app_create_surfaces(void);     // 0, or the exit code of a failed creation
void app_destroy_surfaces(void);
// Spawns the page engine before the window exists (its start overlaps the window's); scale: the
// display's, which the window will take. app_start_services joins it.
void app_prestart_engine(const char *user_data_folder, float scale);
void app_start_services(const char *user_data_folder);
void app_stop_services(void);     // control service
void app_stop_page(void);         // MCP server, page actions and the page host
void app_turn_agent(void);        // engine messages, page answers to agents and the MCP server
void app_turn_files(void);        // state table scan and the once-a-second file checks
void app_turn_services(void);     // control service, page-action results, MCP server
