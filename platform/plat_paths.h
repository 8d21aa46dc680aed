// Known folders (the freedesktop conventions) and the program's own location.
// Every path is UTF-8 with '/'. A missing base folder falls back to "." (the current directory).
#pragma once
#include <string>

std::string plat_roaming_dir(void);   // where APPDATA stands: $XDG_CONFIG_HOME, else ~/.config, else "."
std::string plat_local_dir(void);     // where LOCALAPPDATA stands: $XDG_DATA_HOME, else ~/.local/share, else "."
std::string plat_runtime_dir(void);   // $XDG_RUNTIME_DIR, else a private folder under /tmp made for this user
std::string plat_home_dir(void);      // $HOME, else the password entry, else "."
std::string plat_user_dir(const char *kind);  // xdg-user-dirs entry: "MUSIC", "DOWNLOAD", ...; falls back to home
std::string plat_downloads_dir(void);  // the xdg-user-dirs Downloads entry, else ~/Downloads (not created here)
std::string plat_exe_path(void);      // absolute path of the running executable
std::string plat_exe_dir(void);       // its folder
std::string plat_join(const std::string &a, const std::string &b);

// The family's shared folder, $XDG_CONFIG_HOME/Quillmar (where the roaming folder stands); not created.
std::string plat_family_dir(void);

// Path rules. '/' is the one separator and "/" the one root. Names compare exactly by default, since
// Linux file systems tell "a.wav" from "A.WAV"; the ASCII-folding rule is there for callers that work
// on folded volumes. Paths longer than plat_path_max are refused by the callers, never cut: a cut
// path can name a different file that already exists.
constexpr char plat_path_sep = '/';
constexpr size_t plat_path_max = 4095;  // bytes, without the NUL (PATH_MAX - 1)
enum plat_case_rule { PLAT_CASE_EXACT, PLAT_CASE_FOLD_ASCII };
void plat_path_set_case_rule(plat_case_rule rule);
plat_case_rule plat_path_case_rule(void);

bool plat_path_is_root(const std::string &path);  // "/" (or only slashes)
// The path without trailing separators (the root stays "/").
std::string plat_path_trim(const std::string &path);
// The folder above path: false for the root, an empty path or a name without any folder.
bool plat_path_parent(const std::string &path, std::string *out);
// The last component ("" for the root).
std::string plat_path_name(const std::string &path);
// Equality and prefix tests under the current case rule.
bool plat_path_equal(const std::string &a, const std::string &b);
// folder is a proper ancestor of path: "/a" is over "/a/b" but not over "/ab" nor "/a" itself.
bool plat_path_is_under(const std::string &folder, const std::string &path);
// The file:// address of an absolute path (three slashes: an empty host), every byte outside the
// unreserved set and "/:" percent-encoded, a backslash included (a name character here); "" for a
// path that is not absolute.
std::string plat_file_uri(const std::string &path);
// No control byte (below 0x20, or 0x7f) and not longer than plat_path_max: safe to store as one
// line of a line-per-entry file.
bool plat_path_fits_line(const std::string &path);

// Creates a folder and its parents (mode 0700 for new ones). True when it exists afterwards.
bool plat_make_dirs(const std::string &path);
