// The desktop's file chooser for a page's file input: the XDG desktop portal first, then zenity,
// then kdialog. The chooser runs on a worker thread so the UI never waits for the person; the job
// pushes an SDL event of the given type when it is done, and the owner polls it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct plat_file_pick_request {
  std::string title;                // the chooser window's title
  bool multiple = false;            // several files may be chosen
  bool folder = false;              // a folder is chosen (its files go to the page)
  std::vector<std::string> accept;  // the input's accept list: ".png", "image/*", "application/pdf"
};

enum plat_file_pick_status {
  PLAT_PICK_RUNNING = 0,
  PLAT_PICK_CHOSEN = 1,       // files holds absolute paths (at least one)
  PLAT_PICK_CANCELLED = 2,    // the person closed the chooser, or it failed
  PLAT_PICK_UNAVAILABLE = 3,  // no portal answered and neither zenity nor kdialog is installed
};

struct plat_file_pick;

// Starts the chooser. wake_event: an SDL event type pushed once when the job is done (0: none).
plat_file_pick *plat_file_pick_start(const plat_file_pick_request &req, uint32_t wake_event);
// The job's status; when done, *files gets the chosen paths.
plat_file_pick_status plat_file_pick_poll(plat_file_pick *job, std::vector<std::string> *files);
// Ends the chooser if it is still open (the dialog closes) and frees the job.
void plat_file_pick_free(plat_file_pick *job);

// The accept list of an <input type=file> split into its entries (lower case, trimmed, no empties).
std::vector<std::string> plat_file_pick_accept_list(const std::string &accept);
// The file-name patterns an accept list stands for ("*.png", "*.jpg" ...), for choosers that filter
// by name only; empty when nothing is known (every file is offered).
std::vector<std::string> plat_file_pick_globs(const std::vector<std::string> &accept);

// --- Internal to the chooser (plat_portal.cpp) -----------------------------------------------------
struct plat_portal_stop;  // ends a portal chooser from another thread
plat_portal_stop *plat_portal_stop_new(void);
void plat_portal_stop_fire(plat_portal_stop *s);
void plat_portal_stop_free(plat_portal_stop *s);
// Blocks the calling worker thread until the portal's Response (or the stop). Returns
// PLAT_PICK_UNAVAILABLE when no portal answers on the session bus.
plat_file_pick_status plat_portal_choose(const plat_file_pick_request &req, plat_portal_stop *stop,
                                         std::vector<std::string> *files);
