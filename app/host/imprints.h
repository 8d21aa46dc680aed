// Imprints: the user's own stylesheet or script per site (and its subdomains) or for every site ("*"),
// plain files in one shared folder, wrapped into page scripts that the page host injects into every
// new document; and the "imprint." commands. UI thread only.
#pragma once
#include <cstddef>
#include <string>

// Where the wrapped scripts go: the page host's user-script list and a script run in the open page.
struct imprints_sink {
  void (*set_user_scripts)(void *user, const char *const *scripts, size_t count, bool run_now);
  void (*run_script)(void *user, const char *script);  // no answer wanted
  void *user;
};
void imprints_set_sink(const imprints_sink *sink);  // copied; none clears it

// The folder (<roaming>/Quillmar/wickpane-imprints unless set; tests set their own). The marker
// "changed" in it is rewritten on every change; other windows watch its time.
void imprints_set_folder(const std::string &folder);
const std::string &imprints_folder(void);

// Builds the wrapped scripts (at most 128, files in name order) and hands them to the sink with run_now;
// with on (the `imprints` setting) false the list is empty. Stores the marker's identity.
void imprints_load(bool on, bool run_now);
bool imprints_marker_changed(void);  // the once-a-second check: the marker differs from the last load
void imprints_mark_changed(void);

// Site rule: lower-cased; "all" and "_all" become "*"; otherwise 1..120 bytes of letters, digits, "-"
// and ".", not beginning with "." and without "..". False when the site breaks it.
bool imprint_site_normalise(const char *site, std::string *out);

// The wrapper of one file's text (kind "css" or "js"), and the script that takes a site's sheet off the page.
std::string imprint_wrap(const std::string &site, const char *kind, const std::string &text);
std::string imprint_removal_script(const std::string &site);

// Writes (or with append, appends a line to) one part; an empty text without append deletes the part.
// False only when the file cannot be written.
bool imprint_write_part(const std::string &site, const char *kind, const std::string &text, bool append);

// Writes a site's parts (css and js may be none) and answers with JSON; used by imprint.set and by the
// MCP server for texts longer than a command argument may be.
void imprint_set(const char *site, const char *css, const char *js, bool append, char *answer, size_t capacity);

// The "imprint." commands (imprint.list, imprint.get, imprint.set, imprint.remove). False when the name
// is not one of them.
bool imprints_tool(const char *name, const char *args_json, char *answer, size_t capacity);
