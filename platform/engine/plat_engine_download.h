// Downloads of one page view. The engine saves each download under its id in a staging folder;
// when it completes, the file is moved into the Downloads folder under the name the site suggested,
// made safe, and never over a file already there ("name (1).ext", "name (2).ext", ...).
// Runs on the UI thread, inside the engine's event pump.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/plat_cdp_json.h"

enum plat_download_state {
  PLAT_DOWNLOAD_RUNNING = 1,
  PLAT_DOWNLOAD_DONE = 2,       // path: where the file now is
  PLAT_DOWNLOAD_FAILED = 3,     // the transfer broke off, or the file could not be placed
  PLAT_DOWNLOAD_CANCELLED = 4,  // cancelled through plat_engine_cancel_download
};

struct plat_download_event {
  const char *id;    // the engine's id of the download
  int state;         // plat_download_state
  const char *name;  // the file's name (its final one once done)
  const char *path;  // the saved file when done, else ""
  int64_t received, total;  // bytes; total 0 when the site gives none
};

struct plat_downloads {
  std::string dir;      // the Downloads folder
  std::string staging;  // where the engine writes, one file per id
  std::set<std::string> frames;  // frames of this view (the engine reports every window's downloads)
  struct item {
    std::string name;
    bool cancel_asked = false;
  };
  std::map<std::string, item> items;
};

// A suggested file name made safe to create in a folder: no folder parts, no control bytes, no
// leading dots or trailing blanks, at most 200 bytes (whole UTF-8 characters); "download" when
// nothing is left.
std::string plat_download_safe_name(const std::string &suggested);
// The n-th name for a taken one: n 0 is the name itself, then "stem (n).ext".
std::string plat_download_numbered_name(const std::string &name, int n);
// Moves `from` into `dir` under `name`, or the first numbered name not taken; never replaces a file.
// Returns the new path, "" when it failed.
std::string plat_download_place(const std::string &from, const std::string &dir, const std::string &name);

// A frame of this view (from its sessions' frame events).
void plat_downloads_note_frame(plat_downloads *d, const std::string &frame_id);
// Browser.downloadWillBegin / Browser.downloadProgress. Fills *out and returns true when the event
// concerns a download of this view that the owner should hear of; strings in *out live until the
// next call.
bool plat_downloads_on_event(plat_downloads *d, const std::string &method, cdp_span params, plat_download_event *out);
// Marks a cancel as asked for (the engine's cancelled state is then reported as cancelled, not failed).
bool plat_downloads_mark_cancel(plat_downloads *d, const std::string &id);
