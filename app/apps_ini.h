// The family's applications file, apps.ini in the family folder: one "key=path" line per
// application of the family, so siblings find each other's executables. Rewritten only under the
// family's lock and through an atomic replace, since every family application rewrites it.
#pragma once
#include <string>

std::string apps_ini_path(void);  // $XDG_CONFIG_HOME/Quillmar/apps.ini
// Writes this executable's "wickpane=" line (at start-up). True when the file was rewritten.
bool apps_ini_register_self(void);
// The same for a given file and path (tests).
bool apps_ini_register(const std::string &file, const std::string &exe_path);
// The rest of the first line that begins "key=" (for example "zelk="), without trailing CR and LF;
// "" when there is none.
std::string apps_ini_value(const std::string &file, const char *key);
