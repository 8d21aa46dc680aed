// Bookmarks store: the pages the user kept, oldest first, in a hand-editable JSON array in the family
// folder, and the in-memory list of at most 500 records. Every change rewrites the whole file
// (atomically); every window reloads it when the file's identity changes. UI thread only.
#pragma once
#include "app/history.h"

#include <cstddef>
#include <string>

enum {
  BOOKMARKS_MAX = 500,
  BOOKMARKS_FILE_MAX = 4194304,  // a larger file is not loaded (and so never overwritten)
};

extern place_record *g_bookmarks;  // oldest first; null before the first load
extern int g_bookmarks_count;

// <family folder>/wickpane-bookmarks.json unless set (tests set their own).
void bookmarks_set_path(const std::string &path);
const std::string &bookmarks_path(void);

// (Re)builds the list. A missing file gives an empty list. A file that cannot be read, is too large
// or holds more than the list took (a broken object, more than 500) keeps what memory holds and marks
// the store read-only until a later load succeeds, so a save never replaces it with a shorter list.
bool bookmarks_load(void);
void bookmarks_reload_if_changed(void);  // once a second from the main loop
bool bookmarks_writable(void);           // false while the file could not be taken whole

int bookmarks_find(const char *url);  // exact address, or -1

enum bookmarks_result {
  BOOKMARKS_CHANGED,       // kept or let go, and the file says so
  BOOKMARKS_UNCHANGED,     // already kept (add) or not kept (remove)
  BOOKMARKS_BAD_ADDRESS,   // empty, or 600 bytes or longer
  BOOKMARKS_READ_ONLY,     // the file could not be taken whole (bookmarks_read_only_reason says why)
  BOOKMARKS_FULL,          // 500 kept already
  BOOKMARKS_WRITE_FAILED,  // the file could not be replaced; memory is as the file is
};
// Keeps (add) or lets go one address. Every window process shares the file: the change is made under
// the family's bookmarks lock on the file as it is then (reloaded inside the lock), so a change another
// window made a moment ago is never lost and CHANGED means the file holds it.
bookmarks_result bookmarks_change(const char *url, const char *title, bool add);
bool bookmarks_add(const char *url, const char *title);  // bookmarks_change(.., true) == CHANGED
bool bookmarks_remove(const char *url);                  // bookmarks_change(.., false) == CHANGED
// Why the store is read-only ("" while it is writable), e.g. "the file could not be read".
const char *bookmarks_read_only_reason(void);
bool bookmarks_save(void);  // the whole file, replaced atomically

// What toggling needs from the rest of the browser: the page on screen and the mascot's card.
struct bookmarks_hooks {
  bool (*page)(char *url, size_t url_cap, char *title, size_t title_cap, void *user);
  void (*card)(const char *kicker, const char *line, void *user);  // a message hidden after 2.5 s
  void *user;
};
void bookmarks_set_hooks(const bookmarks_hooks *hooks);
// Ctrl+D and the bar's keep mark: keeps or lets go the page on screen ("KEPT" / "LET GO").
void bookmarks_toggle_current(void);
