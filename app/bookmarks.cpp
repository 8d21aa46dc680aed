/*
 * Keeps the bookmark list in memory and in a JSON file that several window processes share. An
 * edit asks for the lock, loads the file afresh, changes the array and writes all of it back
 * before letting the lock go. Between edits, a noted file identity tells whether a reload is due.
 * A load that cannot take the whole file clears the writable flag, and edits and saves then refuse
 * to run.
 */
#include "app/bookmarks.h"

#include "app/json_text.h"
#include "app/session.h"
#include "platform/plat_file.h"
#include "platform/plat_lock.h"
#include "platform/plat_paths.h"

#include <cstring>
#include <new>

place_record *g_bookmarks = nullptr;
int g_bookmarks_count = 0;

namespace {

std::string g_path;
// Identity of the file at the last load or save; bookmarks_reload_if_changed compares the present
// one with it.
plat_file_id g_noted{};
bool g_loaded_once = false;
bool g_writable = true;
const char *g_read_only_reason = "";
bookmarks_hooks g_hooks{};

void ensure_path(void) {
  if (g_path.empty()) g_path = plat_join(plat_family_dir(), "wickpane-bookmarks.json");
}

const char *skip_ws(const char *p, const char *end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  return p;
}

void take_string(const char *obj, const char *end, const char *name, char *out, size_t cap) {
  // A member that is missing or not a string leaves out empty.
  out[0] = 0;
  const char *v = json_find_member(obj, name, end);
  if (v && *v == '"') json_decode_string(v, out, cap, end);
}

// Parses the file's text into list; returns the count and whether the whole array was taken.
int parse(const std::string &text, place_record *list, bool *whole) {
  *whole = false;
  const char *p = text.data(), *end = p + text.size();
  const char *open = (const char *)std::memchr(p, '[', text.size());
  if (!open) return 0;
  p = open + 1;
  int count = 0;
  for (;;) {
    p = skip_ws(p, end);
    // The comma is optional, so a trailing one before the closing bracket is accepted too.
    if (p < end && *p == ',') p = skip_ws(p + 1, end);
    // Tested before the limit below, so a list of exactly 500 records still counts as whole, while
    // one more object ends the loop with whole false.
    if (p < end && *p == ']') {
      *whole = true;
      break;
    }
    if (p >= end || *p != '{' || count >= BOOKMARKS_MAX) break;
    const char *obj_end = json_skip_value(p, end);
    if (obj_end >= end) break;  // cut off by the end of the text: the array is not whole either
    place_record &r = list[count];
    take_string(p, obj_end, "url", r.url, sizeof r.url);
    // An object without an address is passed over: count stays, and the next object reuses the
    // slot.
    if (r.url[0]) {
      take_string(p, obj_end, "title", r.title, sizeof r.title);
      take_string(p, obj_end, "added", r.time, sizeof r.time);
      ++count;
    }
    p = obj_end;
  }
  return count;
}

}  // namespace

// Forgetting the identity and the loaded flag makes the next bookmarks_reload_if_changed load the
// new path; the list in memory stays as it is until then.
void bookmarks_set_path(const std::string &path) {
  g_path = path;
  g_noted = plat_file_id{};
  g_loaded_once = false;
  g_writable = true;
  g_read_only_reason = "";
}

const std::string &bookmarks_path(void) {
  ensure_path();
  return g_path;
}

bool bookmarks_writable(void) { return g_writable; }

const char *bookmarks_read_only_reason(void) { return g_writable ? "" : g_read_only_reason; }

bool bookmarks_load(void) {
  ensure_path();
  if (!g_bookmarks) {
    g_bookmarks = new (std::nothrow) place_record[BOOKMARKS_MAX]();
    if (!g_bookmarks) return false;
  }
  // Taken before the read: if the file changes in between, the older identity is the one noted,
  // and the next check loads again.
  plat_file_id id = plat_file_identity(g_path);
  g_noted = id;
  g_loaded_once = true;
  std::string text;
  plat_read_result r = plat_file_read(g_path, &text, BOOKMARKS_FILE_MAX);
  // A missing file leaves the store writable, so the first save can create it.
  if (r == PLAT_READ_MISSING) {
    g_bookmarks_count = 0;
    g_writable = true;
    return true;
  }
  if (r != PLAT_READ_OK) {
    g_writable = false;  // unreadable or too large: keep the list, never overwrite the file
    g_read_only_reason = "the file could not be read (or is over 4 MiB)";
    return false;
  }
  // A zeroed array of its own, so no old record remains behind a shorter list, and a failed
  // allocation leaves the current list alone.
  place_record *fresh = new (std::nothrow) place_record[BOOKMARKS_MAX]();
  if (!fresh) return false;
  bool whole = false;
  int n = parse(text, fresh, &whole);
  // A blank file has no opening bracket and so parses as not whole, but it holds nothing to lose
  // and counts as an empty list.
  bool empty_file = text.find_first_not_of(" \t\r\n") == std::string::npos;
  if (whole || empty_file) {
    std::memcpy(g_bookmarks, fresh, sizeof(place_record) * BOOKMARKS_MAX);
    g_bookmarks_count = n;
    g_writable = true;
  } else {
    // A broken or overlong file shows what could be read, but saving it back would drop the rest.
    std::memcpy(g_bookmarks, fresh, sizeof(place_record) * BOOKMARKS_MAX);
    g_bookmarks_count = n;
    g_writable = false;
    g_read_only_reason = "the file is not a whole list of at most 500 bookmarks";
  }
  delete[] fresh;
  return g_writable;
}

void bookmarks_reload_if_changed(void) {
  if (!g_bookmarks || !g_loaded_once || !(plat_file_identity(bookmarks_path()) == g_noted)) bookmarks_load();
}

int bookmarks_find(const char *url) {
  if (!g_bookmarks || !url) return -1;
  for (int i = 0; i < g_bookmarks_count; ++i)
    if (std::strcmp(g_bookmarks[i].url, url) == 0) return i;
  return -1;
}

bool bookmarks_save(void) {
  ensure_path();
  if (!g_bookmarks || !g_writable) return false;
  std::string out = "[\n";
  for (int i = 0; i < g_bookmarks_count; ++i) {
    const place_record &r = g_bookmarks[i];
    out += "  {\"url\": ";
    json_append_string(&out, r.url);
    out += ", \"title\": ";
    json_append_string(&out, r.title);
    out += ", \"added\": ";
    json_append_string(&out, r.time);
    out += i + 1 < g_bookmarks_count ? "},\n" : "}\n";
  }
  out += "]\n";
  size_t slash = g_path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) plat_make_dirs(g_path.substr(0, slash));
  if (!plat_file_replace(g_path, out)) return false;
  g_noted = plat_file_identity(g_path);  // our own change is not another window's
  return true;
}

namespace {

// Called by bookmarks_change after it has asked for the lock and checked that url is not empty and
// fits the record with its terminator.
bookmarks_result change_locked(const char *url, const char *title, bool add) {
  bookmarks_load();  // the file as it is now: another window may have changed it a moment ago
  if (!g_bookmarks) return BOOKMARKS_WRITE_FAILED;
  if (!g_writable) return BOOKMARKS_READ_ONLY;
  int i = bookmarks_find(url);
  // Adding needs the address to be absent and removing needs it present; otherwise the file is not
  // written at all.
  if (add ? i >= 0 : i < 0) return BOOKMARKS_UNCHANGED;
  if (add) {
    if (g_bookmarks_count >= BOOKMARKS_MAX) return BOOKMARKS_FULL;
    place_record &r = g_bookmarks[g_bookmarks_count];
    // A removal leaves old bytes beyond the count, so the slot is cleared first; this also gives
    // the strncpy below its terminator.
    r = place_record{};
    std::memcpy(r.url, url, std::strlen(url) + 1);
    if (title) {
      std::strncpy(r.title, title, sizeof r.title - 1);
      utf8_cut_partial_tail(r.title);
    }
    utc_timestamp(r.time, sizeof r.time);
    ++g_bookmarks_count;
  } else {
    // Closes the gap and keeps the order: with 5 records and i = 1, three move down; for the last
    // record none do.
    std::memmove(&g_bookmarks[i], &g_bookmarks[i + 1], sizeof(place_record) * (size_t)(g_bookmarks_count - i - 1));
    --g_bookmarks_count;
  }
  if (bookmarks_save()) return BOOKMARKS_CHANGED;
  bookmarks_load();  // memory shows what the file holds
  return BOOKMARKS_WRITE_FAILED;
}

}  // namespace

bookmarks_result bookmarks_change(const char *url, const char *title, bool add) {
  // Addresses are compared as given on both sides: the stored ones are never cut either.
  if (!url || !url[0] || std::strlen(url) >= sizeof(place_record::url)) return BOOKMARKS_BAD_ADDRESS;
  ensure_path();
  size_t slash = g_path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) plat_make_dirs(g_path.substr(0, slash));
  // Without the lock (a folder that cannot hold it) the change still runs; its save fails there anyway.
  int lock = plat_lock_file_wait(g_path + ".lock");
  bookmarks_result r = change_locked(url, title, add);
  plat_lock_file_release(lock);
  return r;
}

bool bookmarks_add(const char *url, const char *title) { return bookmarks_change(url, title, true) == BOOKMARKS_CHANGED; }

bool bookmarks_remove(const char *url) { return bookmarks_change(url, nullptr, false) == BOOKMARKS_CHANGED; }

void bookmarks_set_hooks(const bookmarks_hooks *hooks) { g_hooks = hooks ? *hooks : bookmarks_hooks{}; }

void bookmarks_toggle_current(void) {
  if (!g_hooks.page) return;
  // One byte more than a record holds, so an address that is just too long can arrive uncut and be
  // refused instead of being stored shortened.
  char url[sizeof(place_record::url) + 1] = "", title[1024] = "";
  if (!g_hooks.page(url, sizeof url, title, sizeof title, g_hooks.user)) return;
  if (!url[0] || std::strncmp(url, "about:", 6) == 0) return;
  // Whether to keep or let go is decided on a fresh list; if another window still gets in first,
  // the change comes back as unchanged and no card is shown.
  bookmarks_reload_if_changed();
  bool kept = bookmarks_find(url) >= 0;
  if (kept ? bookmarks_remove(url) : bookmarks_add(url, title)) {
    if (g_hooks.card) g_hooks.card("BOOKMARKS", kept ? "LET GO" : "KEPT", g_hooks.user);
  }
}
