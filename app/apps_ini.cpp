#include "app/apps_ini.h"

#include "app/session.h"
#include "kit/services/wick_apps.h"
#include "platform/plat_file.h"
#include "platform/plat_lock.h"
#include "platform/plat_paths.h"

#include <cstring>

// A family file lists a handful of applications; anything past this is not an apps.ini.
static const size_t kMaxBytes = 1 << 20;
static const char kSelfKey[] = "wickpane=";

std::string apps_ini_path(void) { return plat_join(plat_family_dir(), "apps.ini"); }

// Every line but our own and the blank ones, each ending in a line feed, then our line. Lines of
// other applications are kept whole, whatever the file's length.
static std::string rewritten(const std::string &old, const std::string &exe_path) {
  std::string out;
  size_t at = 0;
  while (at < old.size()) {
    size_t nl = old.find('\n', at);
    bool has_nl = nl != std::string::npos;
    size_t end = has_nl ? nl : old.size();
    std::string line = old.substr(at, end - at);
    at = has_nl ? nl + 1 : old.size();
    size_t content = line.find_last_not_of('\r');
    bool blank = content == std::string::npos;  // "", "\r", "\r\r": blank under either line ending
    if (blank || (!has_nl && line.size() == 1) || line.rfind(kSelfKey, 0) == 0) continue;
    out += line;
    out += '\n';
  }
  out += kSelfKey + exe_path + "\n";
  return out;
}

bool apps_ini_register(const std::string &file, const std::string &exe_path) {
  int lock = plat_lock_file_wait(file + ".lock");
  std::string old;
  plat_read_result r = plat_file_read(file, &old, kMaxBytes);
  bool wrote = false;
  // An unreadable or oversized file is left alone rather than replaced by our line alone.
  if (r != PLAT_READ_ERROR) {
    if (r == PLAT_READ_MISSING) old.clear();
    std::string next = rewritten(old, exe_path);
    if (next != old) wrote = plat_file_replace(file, next);
  }
  plat_lock_file_release(lock);
  return wrote;
}

bool apps_ini_register_self(void) {
  plat_make_dirs(plat_family_dir());
  return apps_ini_register(apps_ini_path(), plat_exe_path());
}

std::string apps_ini_value(const std::string &file, const char *key) { return wick_apps_value(file, key); }
