// Offers the browser to the desktop as a web browser: a desktop entry in the user's applications folder
// and the browser added (never forced as the default) under "Added Associations" of the user's
// mimeapps.list for web pages and http/https addresses. The user then picks it in the desktop's own
// settings. Nothing outside the user's XDG folders is written.
#pragma once
#include <string>

// The MIME types and URL schemes the entry handles, as its MimeType value lists them.
extern const char *const default_browser_types[4];

// Writes the entry for the running executable and adds the association; true when every file was
// written. Runs update-desktop-database on the folder when it is installed.
bool default_browser_register(void);
// The same for a given executable path (false for a path a desktop entry cannot hold: relative, or
// with control characters).
bool default_browser_register_exe(const std::string &exe);

// The executable as one Exec argument: quoted, with `"`, `` ` ``, `$` and `\` escaped inside the quotes,
// `%` doubled, then the string escape of the file (each `\` doubled). Empty for a path that cannot be one.
std::string default_browser_exec_arg(const std::string &exe);
// The whole desktop entry for an executable.
std::string default_browser_entry(const std::string &exe);
// mimeapps.list text with wickpane.desktop appended to each type's list under [Added Associations]
// (the group added when missing); every other line is kept as it was.
std::string default_browser_add_associations(const std::string &mimeapps);
