#include "kit/services/wick_apps.h"

#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <cstring>

std::string wick_apps_path(void) { return plat_join(plat_family_dir(), "apps.ini"); }

std::string wick_apps_value(const std::string &file, const char *key) {
  std::string text;
  if (plat_file_read(file, &text, 1u << 20) != PLAT_READ_OK) return "";
  size_t klen = std::strlen(key);
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl;
    if (text.compare(at, klen, key) == 0 && end - at >= klen) {
      std::string v = text.substr(at + klen, end - at - klen);
      while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
      return v;
    }
    at = end + 1;
  }
  return "";
}
