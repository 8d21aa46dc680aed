/*
 * Keeps a window's identity and session on disk. g_session holds the results for the rest of the
 * program, with its paths filled in lazily. One process lock marks an instance as taken and a
 * second marks a window as alive; scans of the window folder test that second lock to tell live
 * windows from orphaned files. layout_save writes the text lines that layout_load and
 * session_restore_file parse back, asking the hooks for current values. Restoring belongs after
 * layout_load, which sets the address unconditionally and would replace a restored one.
 */
#include "app/session.h"

#include "app/app_state.h"
#include "platform/plat_file.h"
#include "platform/plat_lock.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

// Static storage starts zeroed, and the code below relies on it: an empty path means not worked
// out yet or not in use.
session_state g_session;
static session_hooks g_hooks;
static plat_lock *g_instance_lock = nullptr;
static plat_lock *g_window_lock = nullptr;

// The struct is copied, so the caller's own may go away, but `user` must stay valid while hooks
// can run. Null clears every hook, which is why each call tests its pointer first.
void session_set_hooks(const session_hooks *hooks) { g_hooks = hooks ? *hooks : session_hooks{}; }


// Cuts text that does not fit and turns null into an empty string; cap includes the terminator.
static void copy_text(char *dst, size_t cap, const char *src) {
  std::snprintf(dst, cap, "%s", src ? src : "");
}

// ---------------------------------------------------------------- identity rules

bool instance_id_valid(const char *t) {
  // Just hex digits and dashes in the 8-4-4-4-12 layout pass, so an accepted id brings no path
  // separator into the file name that instance_init builds.
  if (!t || std::strlen(t) != 36) return false;
  for (int i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? t[i] != '-' : !std::isxdigit((unsigned char)t[i])) return false;
  }
  return true;
}

// Strict UTF-8: no overlongs, surrogates or code points past U+10FFFF.
static bool utf8_valid(const unsigned char *s, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned c = s[i];
    // The lead byte gives the sequence length; 0 marks a stray continuation byte or an impossible
    // lead.
    int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (!len || i + len > n) return false;
    unsigned cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // The smallest code point each length may carry. E2 82 AC gives 0x20AC, above 0x800, and
    // passes; C0 80 gives 0, below 0x80, and is refused.
    static const unsigned min_cp[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_cp[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// The length is in bytes, not characters: 1 to 128, which fits friendly_name with its terminator.
// Refusing control characters also keeps a name on one line of the instance file.
bool instance_name_valid(const char *t) {
  if (!t) return false;
  size_t n = std::strlen(t);
  if (n < 1 || n > 128 || t[0] == ' ' || t[n - 1] == ' ') return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)t[i];
    if (c < 32 || c == '"' || c == '\\' || c == 127) return false;
  }
  return utf8_valid((const unsigned char *)t, n);
}

// ---------------------------------------------------------------- instance

static bool make_guid(char out[37]) {
  std::random_device rd;
  unsigned char b[16];
  for (unsigned char &x : b) x = (unsigned char)(rd() & 0xFF);
  // Six bits are fixed and the rest stay random: 0xAB here becomes 0x4B, and 0xFF in b[8] becomes
  // 0xBF.
  b[6] = (unsigned char)((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = (unsigned char)((b[8] & 0x3F) | 0x80);  // variant
  std::snprintf(out, 37, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return true;
}

bool instance_held(void) { return g_instance_lock != nullptr; }

// Takes over the given instance, or a new one when id is null or empty. Failures up to the lock
// leave the current instance untouched.
bool instance_init(const char *id) {
  if (plat_roaming_dir() == ".") return false;
  char chosen[37];
  if (id && *id) {
    if (!instance_id_valid(id)) return false;
    copy_text(chosen, sizeof chosen, id);
  } else if (!make_guid(chosen)) {
    return false;
  }
  // The lock name and the file name both come from this text, so one id typed in different case
  // must end up the same.
  for (char &c : chosen) c = (char)std::tolower((unsigned char)c);
  std::string folder = plat_join(plat_family_dir(), "wickpane-instances");
  std::string file = plat_join(folder, std::string(chosen) + ".instance");
  // copy_text would cut a longer path silently and later writes would go to another file.
  if (file.size() >= sizeof g_session.instance_file) return false;
  plat_make_dirs(folder);
  std::string lock_name = std::string("Local\\Wickpane.Instance.") + chosen;
  plat_lock *lock = plat_lock_take(lock_name.c_str());
  if (!lock) return false;  // another process holds this instance
  // The old lock goes after the new one is held, so a refused switch never leaves the process
  // without its instance.
  plat_lock_release(g_instance_lock);
  g_instance_lock = lock;
  copy_text(g_session.instance_id, sizeof g_session.instance_id, chosen);
  copy_text(g_session.instance_file, sizeof g_session.instance_file, file.c_str());
  g_session.friendly_name[0] = 0;
  std::string text;
  // A missing, unreadable or invalid name leaves friendly_name empty and is not an error.
  if (plat_file_read(file, &text, 1 << 16) == PLAT_READ_OK) {
    std::string first = text.substr(0, text.find('\n'));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (first.size() <= 131 && instance_name_valid(first.c_str()))
      copy_text(g_session.friendly_name, sizeof g_session.friendly_name, first.c_str());
  }
  // Port 0 replaces whatever port and pid an earlier holder left in the file.
  return instance_write_file(g_session.friendly_name, 0);
}

bool instance_write_file(const char *name, unsigned port) {
  // The file belongs to the lock's holder, so nothing is written before instance_init has
  // succeeded.
  if (!g_instance_lock || !g_session.instance_file[0]) return false;
  char body[256];
  // The pid accompanies a real port; with port 0 the last line is 0 too.
  std::snprintf(body, sizeof body, "%s\n%u\n%lu\n", name ? name : "", port, port ? plat_pid() : 0UL);
  if (!plat_file_replace(g_session.instance_file, std::string(body))) return false;
  g_session.current_port = port;
  return true;
}

bool instance_set_name(const char *name) {
  if (!instance_name_valid(name)) return false;
  // The file comes first: if the write fails, the name in memory still matches the one on disk.
  if (!instance_write_file(name, g_session.current_port)) return false;
  copy_text(g_session.friendly_name, sizeof g_session.friendly_name, name);
  return true;
}

// ---------------------------------------------------------------- window files

static std::string windows_folder(void) {
  if (!g_session.windows_folder[0]) {
    std::string f = plat_join(plat_family_dir(), "wickpane-windows");
    plat_make_dirs(f);
    copy_text(g_session.windows_folder, sizeof g_session.windows_folder, f.c_str());
  }
  return g_session.windows_folder;
}

// Claiming and scanning must build the same name, or live windows would look orphaned.
static std::string window_mutex_name(unsigned long pid) { return "Wickpane.Win." + std::to_string(pid); }

bool session_claim_window_mutex(void) {
  if (g_window_lock) return true;
  g_window_lock = plat_lock_take(window_mutex_name(plat_pid()).c_str());
  return g_window_lock != nullptr;
}

void session_release_window_mutex(void) {
  plat_lock_release(g_window_lock);
  g_window_lock = nullptr;
}

int session_scan_windows(std::string *list, int cap, int *live) {
  std::string folder = windows_folder();
  int live_count = 0, listed = 0;
  std::error_code ec;
  // If the folder cannot be opened, the error code makes the loop run zero times and both counts
  // stay 0.
  for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".win") != 0) continue;
    unsigned long pid = std::strtoul(name.c_str(), nullptr, 10);  // no digits: process 0, never live
    if (pid != 0 && plat_lock_held(window_mutex_name(pid).c_str())) {
      // Live windows are counted even after the list is full, so *live does not depend on cap.
      ++live_count;
    } else if (listed < cap) {
      list[listed++] = plat_join(folder, name);
    }
  }
  if (live) *live = live_count;
  return listed;
}

// Reads lines of at most 4,199 bytes, line end (LF or CR LF) cut.
template <typename F>
static void for_each_line(const std::string &text, F &&fn) {
  // "a\r\nb" yields "a" then "b": a last line needs no line end, and empty text yields no call.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 4199) line.resize(4199);
    fn(line);
    pos = end + 1;
  }
}

// Parses what append_rect writes, such as "window=10 20 1280 820 1". *r changes only when all five
// numbers are read, and true tells layout_load's chain that the line is taken.
static bool read_rect(const std::string &line, const char *key, session_rect *r) {
  size_t k = std::strlen(key);
  if (line.compare(0, k, key) != 0) return false;
  int x, y, w, h, m;
  if (std::sscanf(line.c_str() + k, "%d %d %d %d %d", &x, &y, &w, &h, &m) != 5) return false;
  *r = session_rect{x, y, w, h, m != 0, true, true};
  return true;
}

// Only a window file of the windows folder is restored (and then deleted): a path from the command
// line or the environment must never make the program delete some other file.
static bool is_window_file(const std::string &path) {
  // The comparison is plain text, so the path must be spelled as plat_join builds it. The rest
  // must be a single name with something before ".win".
  std::string folder = windows_folder();
  if (path.size() <= folder.size() + 5 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
    return false;
  std::string name = path.substr(folder.size() + 1);
  return name.find('/') == std::string::npos && name.size() > 4 && name.compare(name.size() - 4, 4, ".win") == 0;
}

void session_restore_file(const char *path) {
  std::string text;
  if (!path || !is_window_file(path) || plat_file_read(path, &text, 1 << 20) != PLAT_READ_OK) return;
  for_each_line(text, [](const std::string &line) {
    // An invalid id is dropped, including the empty one saved by a window without an instance.
    if (line.rfind("instance=", 0) == 0 && instance_id_valid(line.c_str() + 9)) {
      copy_text(g_session.restored_instance_id, sizeof g_session.restored_instance_id, line.c_str() + 9);
    } else if (line.rfind("url=", 0) == 0 && line.size() > 4) {
      app_set_url(line.c_str() + 4);
    } else {
      read_rect(line, "window=", &g_session.window);
    }
  });
  // Deleted after its lines are applied, so the same session is not restored twice; a file that
  // could not be read stays.
  plat_file_delete(path);
}

std::vector<std::string> session_new_window_args(const std::string &exe, int x, int y, int w, int h,
                                                 bool private_window) {
  // The new window is shifted by 32 pixels both ways so it does not cover the old one exactly:
  // 100, 80 becomes 132, 112.
  std::vector<std::string> args = {exe,
                                   "--new",
                                   std::to_string(x + 32),
                                   std::to_string(y + 32),
                                   std::to_string(w),
                                   std::to_string(h)};
  if (private_window) args.push_back("--private");
  return args;
}

void session_new_window(bool private_window) {
  // These values serve when there is no hook to give the current window's rectangle.
  int x = 0, y = 0, w = 1280, h = 820;
  if (g_hooks.main_screen_rect) g_hooks.main_screen_rect(&x, &y, &w, &h, g_hooks.user);
  plat_spawn(session_new_window_args(plat_exe_path(), x, y, w, h, private_window));  // a failed start is ignored
}

// The lock file sits in the scanned folder, but its name does not end in .win, so scans skip it.
int session_lock_windows(void) { return plat_lock_file_wait(plat_join(windows_folder(), ".settle.lock")); }

void session_unlock_windows(int lock) { plat_lock_file_release(lock); }

// The window mutex must still be held here, because live includes this window. With two closing,
// the first counts 2 and deletes its file; the second counts 1 and keeps its own for the next
// start.
bool session_settle_own_file(void) {
  if (!g_session.own_window_file[0]) return false;
  // Windows closing at the same moment take turns, so the last one always sees itself alone.
  int fd = session_lock_windows();
  // The scan needs a list, but its contents are not used here.
  std::string orphans[4];
  int live = 0;
  session_scan_windows(orphans, 4, &live);
  bool deleted = false;
  if (live > 1) deleted = plat_file_delete(g_session.own_window_file);
  // Giving up the window mutex inside the lock lets the next closer count one window fewer.
  session_release_window_mutex();
  session_unlock_windows(fd);
  return deleted;
}

// ---------------------------------------------------------------- layout

static std::string layout_path(void) {
  // Worked out once. Without a roaming folder the layout falls back to the working directory,
  // unlike instances, which are refused.
  if (!g_session.layout_path[0]) {
    std::string p;
    if (plat_roaming_dir() != ".") {
      plat_make_dirs(plat_family_dir());
      p = plat_join(plat_family_dir(), "wickpane.ini");
    } else {
      p = "wickpane.ini";
    }
    copy_text(g_session.layout_path, sizeof g_session.layout_path, p.c_str());
  }
  return g_session.layout_path;
}

void layout_load(void) {
  // The home address goes in first, so it remains when the file is missing or its url= line is
  // empty, as layout_save leaves it for a DevTools page.
  app_set_url(g_hooks.home_url ? g_hooks.home_url(g_hooks.user) : "");
  std::string text;
  if (plat_file_read(layout_path(), &text, 1 << 20) != PLAT_READ_OK) return;
  for_each_line(text, [](const std::string &line) {
    if (line.rfind("url=", 0) == 0 && line.size() > 4) {
      app_set_url(line.c_str() + 4);
    } else if (read_rect(line, "window=", &g_session.window) || read_rect(line, "vantrel=", &g_session.media)) {
    } else if (line.rfind("volume=", 0) == 0) {
      float v;
      if (std::sscanf(line.c_str() + 7, "%f", &v) == 1) g_session.saved_volume = v;
    } else if (line.rfind("scope=", 0) == 0) {
      int s;
      if (std::sscanf(line.c_str() + 6, "%d", &s) == 1) g_session.saved_scope = s;
    } else if (line.rfind("library=", 0) == 0) {
      int open, tab;
      if (std::sscanf(line.c_str() + 8, "%d %d", &open, &tab) == 2) {
        g_session.library_open = open != 0;
        // An unknown tab falls back to 0: "library=1 7" opens the panel on bookmarks.
        g_session.library_tab = (tab >= 0 && tab <= 2) ? tab : 0;
      }
    } else if (line.rfind("files=", 0) == 0) {
      copy_text(g_session.folder_state, sizeof g_session.folder_state, line.c_str() + 6);
    }
  });
}

static void append_rect(std::string &out, const char *key, const session_rect &r) {
  char line[128];
  std::snprintf(line, sizeof line, "%s%d %d %d %d %d\r\n", key, r.x, r.y, r.w, r.h, r.maximized ? 1 : 0);
  out += line;
}

void layout_save(void) {
  // Starts with valid false, so without a placement from the hook no window= line is written.
  session_rect main{};
  if (g_hooks.main_placement && g_hooks.main_placement(&main, g_hooks.user)) g_session.window = main;
  // A private window updates the rectangle in memory above but writes neither file.
  if (app_private) return;
  // A DevTools front end's address holds the bridge's one-time secret and dies with the inspected
  // window: it is never kept.
  const char *url = std::strncmp(app_url, "devtools:", 9) == 0 ? "" : app_url;
  // The window file: what restoring this window needs.
  if (g_session.own_window_file[0]) {
    std::string w = std::string("url=") + url + "\r\ninstance=" + g_session.instance_id + "\r\n";
    if (main.valid) append_rect(w, "window=", main);
    plat_file_replace(g_session.own_window_file, w);
  }
  if (g_hooks.folder_state) {
    // If the hook gives nothing, the state read by layout_load is written back unchanged.
    char state[2048];
    if (g_hooks.folder_state(state, sizeof state, g_hooks.user))
      copy_text(g_session.folder_state, sizeof g_session.folder_state, state);
  }
  char line[160];
  std::snprintf(line, sizeof line, "library=%d %d\r\n", g_session.library_open ? 1 : 0, g_session.library_tab);
  std::string out = line;
  if (g_session.folder_state[0]) out += std::string("files=") + g_session.folder_state + "\r\n";
  out += std::string("url=") + url + "\r\n";
  if (main.valid) append_rect(out, "window=", main);
  // Starting from the loaded rectangle keeps the saved media placement through a run that never
  // opens that window. Volume and scope below work the same way.
  session_rect media = g_session.media;
  if (g_hooks.media_placement) g_hooks.media_placement(&media, g_hooks.user);
  if (media.valid) append_rect(out, "vantrel=", media);
  float volume = g_session.saved_volume;
  int scope = g_session.saved_scope;
  if (g_hooks.media_values) g_hooks.media_values(&volume, &scope, g_hooks.user);
  std::snprintf(line, sizeof line, "volume=%.3f\r\nscope=%d\r\n", volume, scope);
  out += line;
  // The file is rebuilt whole, so a key not added above is lost at each save.
  plat_file_replace(layout_path(), out);
}
