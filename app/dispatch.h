// Command dispatcher: the browser's own commands for local software (the control service and the MCP
// server), the describe answer (every function with its parameters) and the state answer (what the
// window is doing now). Page actions (page.*, cdp) and state.* go elsewhere. UI thread only.
#pragma once
#include <cstddef>

struct wick_ctl_cmd;

// What the running window knows that this module cannot read itself; the program entry fills it in
// each time it is asked. Missing texts read as "" (or the listed default).
struct dispatch_status {
  const char *url, *title;             // the page state block
  bool loading, can_back, can_forward, ready;
  bool bar;                            // the location bar is down
  bool vantrel;                        // the media window exists and is open
  bool fetching;                       // a page-media download runs for this window
  bool is_vantrel;                     // this window became the media window
  const char *zelk;                    // "off" (default), "starting", "live", "missing"
  const char *cursor;                  // "tessor", "shown", "away" (default)
  int page_cursor;                     // 0..8
  int media_scope;                     // the media window's scope mode, -1 without one (the setting)
  bool private_profile;                // the page engine runs in-private
  const char *error;                   // the error page's kind, "" when none shows
  int http;
  const char *fizzet_line;             // while an error page shows
  bool fizzet_speaking;
  int fizzet_word;                     // -1 when not speaking
};

// Connections to modules the program entry owns. Every entry may be missing.
struct dispatch_hooks {
  void (*status)(dispatch_status *s, void *user);
  // The page on screen (for bookmark.add / bookmark.remove without a url).
  bool (*page)(char *url, size_t url_cap, char *title, size_t title_cap, void *user);
  // Commands of modules that live outside this file (navigate, back, bar, settings, fizzet.*, ...):
  // true when it wrote an answer. Unclaimed, such a command answers {"ok":false,"error":"not available"}.
  bool (*run)(const char *name, const char *args, char *out, size_t cap, void *user);
  bool (*focus_window)(void *user);                       // restores and raises the main window
  // The panel slides; the keyboard follows. Missing: there is no panel, `library` answers
  // "not available" and the state says "closed".
  void (*library_changed)(bool open, int tab, void *user);
  void (*media_scope)(int mode, void *user);              // the media window's scope, when it exists
  void *user;
};
void dispatch_set_hooks(const dispatch_hooks *hooks);  // copied; none clears

// Runs one command; returns the answer text (out, or a constant text for the instance.* failures).
// An answer that does not fit out is {"ok":false,"error":"too long"}, never cut JSON.
const char *app_dispatch(const char *name, const char *args, char *out, size_t out_size);

const char *dispatch_describe_text(void);  // the describe answer (constant)
// The state answer (also what the main loop publishes as the window's state). A private window's
// address and title are left empty: the state goes to every local listener.
size_t dispatch_state_answer(char *out, size_t cap);

// The control-service road for one command that is not a page action: the state table first, then
// app_dispatch. Returns the answer text to hand to wick_ctl_reply.
const char *dispatch_ctl_command(const wick_ctl_cmd *cmd, double now, char *out, size_t cap);
