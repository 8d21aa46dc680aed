/*
 * Writes a desktop entry for an executable and then lists that entry in the user's mimeapps.list.
 * The text work is done by functions that take and return strings, and
 * default_browser_register_exe does the file work around them. The order matters: the entry goes
 * to disk first, the list is read, merged and replaced only after that, and the desktop database
 * is refreshed last, once both have succeeded. An empty string from the path quoting means the
 * path is refused, and it stops the whole run before anything is written.
 */
#include "app/default_browser.h"

#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"

#include <cstdlib>
#include <sstream>
#include <unistd.h>
#include <vector>

const char *const default_browser_types[4] = {"text/html", "application/xhtml+xml", "x-scheme-handler/http",
                                              "x-scheme-handler/https"};

static const char *kEntryName = "wickpane.desktop";
static const char *kAddedGroup = "[Added Associations]";

// Two passes, because a reader undoes two layers. `/a$b` is quoted as `"/a\$b"`, and the second
// pass doubles that backslash to give `"/a\\$b"`. A backslash in the path itself ends up as four.
std::string default_browser_exec_arg(const std::string &exe) {
  if (exe.empty() || exe[0] != '/') return "";
  std::string quoted = "\"";
  for (char c : exe) {
    // The cast keeps UTF-8 bytes of 128 and above from looking negative, and so like controls,
    // where char is signed.
    if ((unsigned char)c < 32 || c == 127) return "";  // no line breaks or controls in a desktop entry
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // Field codes, then the string escape of the file format (applied before the quoting when read).
  std::string out;
  for (char c : quoted) {
    if (c == '%') out += "%%";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

std::string default_browser_entry(const std::string &exe) {
  std::string arg = default_browser_exec_arg(exe);
  if (arg.empty()) return "";
  std::string types;
  for (const char *t : default_browser_types) types += std::string(t) + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.4\n"
         "Name=Wickpane\n"
         "GenericName=Web Browser\n"
         "Comment=A browser with nothing on top.\n"
         "Exec=" + arg + " %u\n"
         "Terminal=false\n"
         "StartupNotify=true\n"
         "Categories=Network;WebBrowser;\n"
         "MimeType=" + types + "\n";
}

static std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A list value with the entry appended unless it is already one of its items.
static std::string with_entry(const std::string &value) {
  std::string v = trim(value), item;
  std::stringstream items(v);
  while (std::getline(items, item, ';'))
    if (trim(item) == kEntryName) return v;
  // The separator is added only when missing: `a.desktop` and `a.desktop;` both become
  // `a.desktop;wickpane.desktop;`.
  if (!v.empty() && v.back() != ';') v += ';';
  return v + kEntryName + ";";
}

std::string default_browser_add_associations(const std::string &text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  bool done[4] = {};
  // Blank lines don't move it, so new keys land directly under the group's last used line and the
  // gap before the next group stays.
  size_t group_end = std::string::npos;  // index after the last line of the group
  bool in_group = false;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string t = trim(lines[i]);
    if (!t.empty() && t[0] == '[') {
      in_group = t == kAddedGroup;
      if (in_group) group_end = i + 1;
      continue;
    }
    if (!in_group) continue;
    if (!t.empty()) group_end = i + 1;
    size_t eq = lines[i].find('=');
    if (eq == std::string::npos || t[0] == '#') continue;
    std::string key = trim(lines[i].substr(0, eq));
    // Only the first line for a type gets the entry; `done` also spans repeated groups of the same
    // name, so later duplicates stay as they are.
    for (int k = 0; k < 4; k++)
      if (key == default_browser_types[k] && !done[k]) {
        lines[i] = key + "=" + with_entry(lines[i].substr(eq + 1));
        done[k] = true;
      }
  }
  std::vector<std::string> added;
  for (int k = 0; k < 4; k++)
    if (!done[k]) added.push_back(std::string(default_browser_types[k]) + "=" + kEntryName + ";");
  if (group_end == std::string::npos) {
    if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back("");
    lines.push_back(kAddedGroup);
    group_end = lines.size();
  }
  lines.insert(lines.begin() + (long)group_end, added.begin(), added.end());
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  return out;
}

static bool on_path(const char *program) {
  const char *path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && access((d + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

bool default_browser_register_exe(const std::string &exe) {
  std::string entry = default_browser_entry(exe);
  if (entry.empty()) return false;
  std::string apps = plat_join(plat_local_dir(), "applications");
  // Associations naming an entry that is not there would offer nothing.
  if (!plat_make_dirs(apps) || !plat_file_replace(plat_join(apps, kEntryName), entry)) return false;
  bool ok = true;
  std::string list_path = plat_join(plat_roaming_dir(), "mimeapps.list");
  std::string list;
  plat_read_result r = plat_file_read(list_path, &list, 1u << 20);
  if (r == PLAT_READ_ERROR) {
    // The desktop entry is already on disk at this point, so a false result doesn't mean that
    // nothing was written.
    ok = false;  // an unreadable list is left as it is rather than replaced by ours alone
  } else {
    std::string updated = default_browser_add_associations(r == PLAT_READ_OK ? list : "");
    // A list that already reads as wanted isn't written again, which makes repeated registration
    // harmless to it. When there was no list to read, the merge started from empty text and its
    // result is written.
    if (r != PLAT_READ_OK || updated != list)
      ok = plat_make_dirs(plat_roaming_dir()) && plat_file_replace(list_path, updated) && ok;
  }
  // The refresh is optional: neither a missing tool nor the outcome of the spawn changes the
  // result.
  if (ok && on_path("update-desktop-database")) plat_spawn({"update-desktop-database", "-q", apps});
  return ok;
}

bool default_browser_register(void) { return default_browser_register_exe(plat_exe_path()); }
