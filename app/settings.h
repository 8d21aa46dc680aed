// Settings store: the browser's settings in one ini file of the family's roaming folder (shared by
// every window process) and the state-table rows that the settings window and the control service
// read and change. UI thread only.
#pragma once
#include <cstdint>
#include <string>

#include "kit/services/wick_state.h"

inline constexpr const char *APP_VERSION = "1.0.6";
inline constexpr const char *SETTINGS_DEFAULT_HOME = "https://quillmar.example/";

// The variables (process-wide; the state rows point at them).
struct app_settings {
  char home[512];          // home        start.home
  int32_t on_start;        // on_start    start.with: 0 where you left off, 1 home page
  int32_t search;          // search      search.engine 0..3
  float reveal;            // reveal      bar.reveal 1..40 px
  uint8_t esc_bar;         // esc_bar     bar.escape
  uint8_t kit_cursor;      // kit_cursor  look.cursor
  uint8_t vantrel_media;   // vantrel_media media.vantrel
  uint8_t zelk_start;      // zelk_start  zelk.start
  uint8_t mcp;             // mcp         agents.mcp
  uint8_t ms_checks;       // ms_checks   privacy.checks
  int32_t trackers;        // trackers    privacy.trackers 0..3
  uint8_t send_crashes;    // send_crashes privacy.crashes
  uint8_t bg_calls;        // bg_calls    privacy.background
  uint8_t blocklist;       // blocklist   privacy.blocklist
  uint8_t imprints;        // imprints    imprints.on
  uint8_t updates;         // updates     updates.auto
  uint8_t passwords;       // passwords   sites.passwords
  uint8_t fiz_voice;       // fiz_voice   fizzet.voice
  char seen_ver[16];       // seen_ver    (no row)
  // Actions: set by a row or a button, reset when carried out.
  uint8_t update_check;    // updates.check
  uint8_t history_clear;   // history.clear
  uint8_t privacy_reset;   // BLOCK ALL TRACKING (no row)
  bool file_existed;       // the file was there when last read
  bool just_updated;       // the program was just updated: the main loop has the card say what is new
};
extern app_settings g_settings;
extern wick_state g_state_table;  // the browser's state table

// Modules that settings_apply hands values to and that the program entry connects once they exist.
// A missing entry is skipped (the value is still kept and saved).
struct settings_hooks {
  void (*media_scope)(int mode, void *user);                   // the media window's scope, when it exists
  void (*update_check)(void *user);                            // an update check with the card's notes
  void (*set_auto_update)(bool on, void *user);                // the updater's automatic updating
  void (*page_privacy)(bool site_checks, int level, void *user);  // the page host's switches
  void (*page_passwords)(bool save, void *user);
  void *user;
};
void settings_set_hooks(const settings_hooks *hooks);  // copied; none clears

// Start-up: defaults, path, read, version check, the 23 rows.
void settings_init(void);
void settings_defaults(void);
const std::string &settings_path(void);
// Reads the file into the variables; a missing file changes nothing, an unreadable one leaves them.
void settings_read(void);
// Writes the file (atomic replace) and notes its identity, so this window does not reload its own write.
bool settings_write(void);
// The state table's change callback: carries out what the changed row needs, then saves.
void settings_apply(int row, int source, void *user);
// While held, changes carried out by settings_apply are saved once, when the hold ends (a slider drag
// writes the file when the drag ends, not at every step). Ending a hold with nothing changed writes nothing.
void settings_hold_writes(bool hold);
// The BLOCK ALL TRACKING button: everything that leaves this computer off, strict, block list on.
void settings_block_all_tracking(void);
// The once-a-second check of the main loop: when another window wrote the file, read it again and
// re-apply the privacy switches, the password switch, the block list and the imprints. True when read.
bool settings_poll_file(void);
