// The family's applications file (apps.ini in the family folder), read side: one "key=path" line per
// application, so siblings find each other's executables.
#pragma once
#include <string>

std::string wick_apps_path(void);  // $XDG_CONFIG_HOME/Quillmar/apps.ini
// The rest of the first line that begins with key (for example "zelk="), without trailing CR and
// LF; "" when there is none or the file cannot be read.
std::string wick_apps_value(const std::string &file, const char *key);
