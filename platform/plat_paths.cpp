/*
 * Works out the user's folders from the environment, the password entry and user-dirs.dirs, and
 * the program's own place from /proc. Nothing is cached, so a changed variable or file shows at
 * the next call. The lookups only name folders, except that plat_runtime_dir may create its
 * fallback; plat_make_dirs creates whatever a caller asks for.
 */
#include "platform/plat_paths.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

static std::string env_or_empty(const char *name) {
  const char *v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string();
}

std::string plat_join(const std::string &a, const std::string &b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

std::string plat_home_dir(void) {
  std::string h = env_or_empty("HOME");
  if (!h.empty()) return h;
  if (passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return ".";
}

static std::string xdg_dir(const char *var, const char *home_rel) {
  std::string v = env_or_empty(var);
  if (!v.empty()) return v;
  // Unlike plat_home_dir, this does not turn to the password entry: without HOME the result is the
  // current directory.
  std::string h = env_or_empty("HOME");
  if (h.empty()) return ".";
  return plat_join(h, home_rel);
}

std::string plat_roaming_dir(void) { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
std::string plat_local_dir(void) { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::string plat_runtime_dir(void) {
  std::string v = env_or_empty("XDG_RUNTIME_DIR");
  if (!v.empty()) {
    struct stat st;
    if (stat(v.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return v;
  }
  // No session runtime folder: a private one of our own, checked to be ours and not a link.
  std::string dir = "/tmp/wickpane-runtime-" + std::to_string((unsigned long)getuid());
  // The result is ignored because the folder may be left from an earlier call; the lstat below
  // decides whether it can be used.
  mkdir(dir.c_str(), 0700);
  struct stat st;
  if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
    // mkdir leaves the mode of an existing folder alone, so it is narrowed here.
    chmod(dir.c_str(), 0700);
    return dir;
  }
  return plat_local_dir();
}

// The folder user-dirs.dirs names for kind ("" when the file or its line is missing); home when
// the line names home itself (the folder is switched off).
static std::string user_dirs_entry(const char *kind) {
  // ~/.config/user-dirs.dirs holds lines like XDG_MUSIC_DIR="$HOME/Music".
  std::string home = plat_home_dir();
  std::string key = std::string("XDG_") + kind + "_DIR=";
  std::string file = plat_join(plat_roaming_dir(), "user-dirs.dirs");
  if (FILE *f = std::fopen(file.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, key.c_str(), key.size()) != 0) continue;
      std::string v = line + key.size();
      while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      // Only a leading $HOME is expanded: with home "/home/u", "$HOME/Music" becomes "/home/u"
      // plus "/Music".
      if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
      std::fclose(f);
      // A switched-off folder returns home, not "", so that plat_downloads_dir can tell it from a
      // missing line and adds "Downloads" only for the latter.
      if (!v.empty() && v != home && v != home + "/") return v;
      return home;
    }
    std::fclose(f);
  }
  return std::string();
}

std::string plat_user_dir(const char *kind) {
  std::string v = user_dirs_entry(kind);
  return v.empty() ? plat_home_dir() : v;
}

std::string plat_downloads_dir(void) {
  // Without a line of its own, the folder xdg-user-dirs would have made.
  std::string v = user_dirs_entry("DOWNLOAD");
  return v.empty() ? plat_join(plat_home_dir(), "Downloads") : v;
}

std::string plat_exe_path(void) {
  char buf[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = 0;
  return buf;
}

std::string plat_exe_dir(void) {
  std::string p = plat_exe_path();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

bool plat_make_dirs(const std::string &path) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // For "/a/b/c" the loop makes "/a" and "/a/b", and the call after it makes the full path.
  // Starting at 1 skips the root slash. Failures along the way are left to the final stat, so a
  // folder that another process made meanwhile still counts as success.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (stat(part.c_str(), &st) != 0) mkdir(part.c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
