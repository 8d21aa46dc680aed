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

// Creates a folder and its parents (mode 0700 for new ones). True when it exists afterwards.
bool plat_make_dirs(const std::string &path);
