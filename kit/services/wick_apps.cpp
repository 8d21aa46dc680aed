/*
 * Finds an application's entry by reading the file anew on each lookup; nothing is cached here.
 */
#include "kit/services/wick_apps.h"

#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <cstring>

std::string wick_apps_path(void) { return plat_join(plat_family_dir(), "apps.ini"); }

std::string wick_apps_value(const std::string &file, const char *key) {
  std::string text;
  if (plat_file_read(file, &text, 1u << 20) != PLAT_READ_OK) return "";
  size_t klen = std::strlen(key);
  for (std::string &line : plat_text_lines(text)) {
    // The key must include its "=": a bare "zelk" would also match a line starting "zelkin=" and
    // return "in=" plus the path.
    if (line.compare(0, klen, key) != 0) continue;
    std::string v = line.substr(klen);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
    return v;
  }
  return "";
}
