/*
 * Decides on reduced motion from the environment variable first, then from a text search in GTK
 * 3's settings file.
 */
#include "platform/plat_desktop_prefs.h"

#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <cstdlib>
#include <cstring>

bool plat_reduce_motion(void) {
  // A non-empty value settles it without reading the file: "1" means reduce, other values mean no.
  if (const char *v = std::getenv("WICK_REDUCE_MOTION"); v && *v) return std::strcmp(v, "1") == 0;
  // settings.ini of GTK 3 holds "gtk-enable-animations=0" (or false) when the user turned them off.
  std::string text;
  if (plat_file_read(plat_join(plat_roaming_dir(), "gtk-3.0/settings.ini"), &text, 1 << 16) != PLAT_READ_OK)
    return false;
  size_t at = text.find("gtk-enable-animations");
  if (at == std::string::npos) return false;
  size_t eq = text.find('=', at);
  if (eq == std::string::npos) return false;
  size_t v = text.find_first_not_of(" \t", eq + 1);
  if (v == std::string::npos) return false;
  // Only the start of the value is compared, so a line break after it does no harm.
  return text.compare(v, 1, "0") == 0 || text.compare(v, 5, "false") == 0;
}
