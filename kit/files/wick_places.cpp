/*
 * Keeps favourites and tags in one process-wide store that mirrors two text files. Readers load it
 * on first use and then answer from memory, while the poll reloads a file whose identity differs
 * from the one last seen. A change takes the file lock, which reloads both files, then edits
 * memory and rewrites the file concerned. Anything looked up before the lock may therefore be
 * stale, so indexes and limits are checked after it.
 */
#include "kit/files/wick_places.h"

#include "platform/plat_clock.h"
#include "platform/plat_file.h"
#include "platform/plat_lock.h"
#include "platform/plat_paths.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct places_file {
  // Identity of the file when last loaded or saved; the poll compares against it.
  plat_file_id seen{};
};

struct places_store {
  bool loaded = false;
  std::string folder;
  std::vector<std::string> favorites;
  bool from_file = false;
  std::vector<std::pair<std::string, int>> tags;
  places_file favs, tag_file;
  // Negative means not polled yet, so the first poll is not throttled.
  double last_poll_ms = -1;
  std::string error;
};

places_store g_places;

std::string favs_path(void) { return plat_join(g_places.folder, "favs.ini"); }
std::string tags_path(void) { return plat_join(g_places.folder, "tags.ini"); }
std::string lock_path(void) { return plat_join(g_places.folder, "shared.lock"); }

// Lines split at "\n" with trailing "\r" and spaces removed; empty lines skipped.
std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  // Runs once more when at equals the size, so a last line without a newline is still taken.
  // "a\r\n\nb" gives "a" and "b".
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    at = nl + 1;
  }
  return lines;
}

// Skips a folder already listed or not present on disk.
void add_default(const std::string &dir) {
  for (const std::string &f : g_places.favorites)
    if (plat_path_equal(f, dir)) return;
  if (plat_dir_exists(dir)) g_places.favorites.push_back(dir);
}

// Builds the list used when favs.ini can't be read: home first, then the user folders that exist,
// then the root.
void load_defaults(void) {
  g_places.favorites.clear();
  std::string home = plat_home_dir();
  g_places.favorites.push_back(home);
  static const std::pair<const char *, const char *> kinds[] = {
      {"DESKTOP", "Desktop"}, {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"}, {"MUSIC", "Music"}};
  for (const auto &[kind, name] : kinds) {
    std::string dir = plat_user_dir(kind);
    // When the platform reports home itself for a kind, the plain subfolder name under home is
    // tried instead, as home is already in the list.
    add_default(plat_path_equal(dir, home) ? plat_join(home, name) : dir);
  }
  if (!plat_path_is_root(home)) g_places.favorites.push_back("/");
}

void load_favorites(void) {
  // Taken before the read: if another process replaces the file in between, the stored identity is
  // the older one and the next poll reloads. The other order could miss that change.
  g_places.favs.seen = plat_file_identity(favs_path());
  std::string text;
  if (plat_file_read(favs_path(), &text, wick_places_max_file) != PLAT_READ_OK) {
    load_defaults();
    g_places.from_file = false;
    return;
  }
  g_places.favorites.clear();
  for (std::string &line : split_lines(text)) {
    if ((int)g_places.favorites.size() >= wick_places_max_favorites) break;
    // An over-long line is skipped, not cut: a cut path would name another folder.
    if (plat_path_fits_line(line)) g_places.favorites.push_back(std::move(line));
  }
  g_places.from_file = true;
}

void load_tags(void) {
  g_places.tag_file.seen = plat_file_identity(tags_path());
  g_places.tags.clear();
  std::string text;
  if (plat_file_read(tags_path(), &text, wick_places_max_file) != PLAT_READ_OK) return;
  for (const std::string &line : split_lines(text)) {
    if ((int)g_places.tags.size() >= wick_places_max_tags) break;
    // A line is one digit from 1 to 9, a bar and a path, such as "3|/music/live". Other lines are
    // skipped, including those with an empty path; 0 means untagged and is never stored.
    if (line.size() <= 2 || line[0] < '1' || line[0] > '9' || line[1] != '|') continue;
    std::string path = line.substr(2);
    if (plat_path_fits_line(path)) g_places.tags.emplace_back(std::move(path), line[0] - '0');
  }
}

void ensure_loaded(void) {
  if (g_places.loaded) return;
  g_places.loaded = true;
  g_places.folder = plat_family_dir();
  // Without a usable family folder the files live in the working directory.
  if (!plat_make_dirs(g_places.folder)) g_places.folder = ".";
  // Temporary files of writes a crash interrupted.
  plat_file_clean_temps(g_places.folder, 60);
  load_favorites();
  load_tags();
}

int find_tag(const std::string &path) {
  for (size_t i = 0; i < g_places.tags.size(); ++i)
    if (plat_path_equal(g_places.tags[i].first, path)) return (int)i;
  return -1;
}

// The lock held over one change; reloads both files first, so the change applies to what other
// processes wrote last.
struct places_lock {
  int fd = -1;
  places_lock() {
    // The lock file's path needs the folder, which is known only after loading.
    ensure_loaded();
    fd = plat_lock_file_try(lock_path(), wick_places_lock_wait_ms);
    if (fd < 0) {
      g_places.error = "THE FAVOURITES ARE BUSY";
      return;
    }
    // Clears the message of an earlier change; a failure later in this one sets it again.
    g_places.error.clear();
    load_favorites();
    load_tags();
  }
  ~places_lock() { plat_lock_file_release(fd); }
  bool held() const { return fd >= 0; }
};

// On a failed write memory follows the file again, so what is shown is what is stored.
bool save_favorites(void) {
  // Call with the lock held: the whole list is written, so a stale copy would undo another
  // process's change.
  std::string text;
  for (const std::string &f : g_places.favorites) text += f + "\n";
  if (!plat_file_replace(favs_path(), text)) {
    g_places.error = "COULDN'T SAVE THE FAVOURITES";
    load_favorites();
    return false;
  }
  // Records our own write as seen, so the next poll doesn't report it as a change from outside.
  g_places.favs.seen = plat_file_identity(favs_path());
  g_places.from_file = true;
  return true;
}

bool save_tags(void) {
  std::string text;
  for (const auto &[path, tag] : g_places.tags) text += std::to_string(tag) + "|" + path + "\n";
  if (!plat_file_replace(tags_path(), text)) {
    g_places.error = "COULDN'T SAVE THE TAGS";
    load_tags();
    return false;
  }
  g_places.tag_file.seen = plat_file_identity(tags_path());
  return true;
}

// True means refused, with the error set. Callers test this before locking, so a bad path costs no
// wait.
bool refuse_path(const char *path) {
  if (path && plat_path_fits_line(path)) return false;
  g_places.error = "THAT PATH CAN'T BE KEPT";
  return true;
}

}  // namespace

int wick_places_favorite_count(void) {
  ensure_loaded();
  return (int)g_places.favorites.size();
}

// The pointer goes into the store and is valid only until the list next changes, which a poll or
// any locked change can cause. Copy it to keep it.
const char *wick_places_favorite(int index) {
  ensure_loaded();
  if (index < 0 || index >= (int)g_places.favorites.size()) return nullptr;
  return g_places.favorites[(size_t)index].c_str();
}

int wick_places_find_favorite(const char *path) {
  ensure_loaded();
  if (!path || !*path) return -1;
  for (size_t i = 0; i < g_places.favorites.size(); ++i)
    if (plat_path_equal(g_places.favorites[i], path)) return (int)i;
  return -1;
}

bool wick_places_favorites_from_file(void) {
  ensure_loaded();
  return g_places.from_file;
}

int wick_places_tag(const char *path) {
  ensure_loaded();
  if (!path || !*path) return 0;
  int i = find_tag(path);
  return i < 0 ? 0 : g_places.tags[(size_t)i].second;
}

bool wick_places_poll(void) {
  ensure_loaded();
  double now = plat_seconds() * 1000.0;
  // A call within 500 ms of the last check returns false without looking at the files, even if
  // they changed.
  if (g_places.last_poll_ms >= 0 && now - g_places.last_poll_ms < 500) return false;
  g_places.last_poll_ms = now;
  bool changed = false;
  if (!(plat_file_identity(favs_path()) == g_places.favs.seen)) {
    load_favorites();
    changed = true;
  }
  if (!(plat_file_identity(tags_path()) == g_places.tag_file.seen)) {
    load_tags();
    changed = true;
  }
  return changed;
}

bool wick_places_toggle_favorite(const char *path) {
  ensure_loaded();
  if (!path || !*path) return false;
  if (refuse_path(path)) return false;
  places_lock lock;
  if (!lock.held()) return false;
  // Searched after the lock, because its reload may have added, removed or moved the path.
  int at = wick_places_find_favorite(path);
  if (at >= 0) {
    g_places.favorites.erase(g_places.favorites.begin() + at);
    // The result is not needed: false is returned after a removal whether or not the write worked,
    // and the error text tells the two apart.
    save_favorites();
    return false;
  }
  if ((int)g_places.favorites.size() >= wick_places_max_favorites) {
    g_places.error = "NO ROOM FOR MORE FAVOURITES";
    return false;
  }
  g_places.favorites.push_back(path);
  return save_favorites();
}

// Both indexes refer to the list as reloaded under the lock, and `to` is the slot after removal:
// moving 0 to 2 in A B C D gives B C A D.
bool wick_places_move_favorite(int from, int to) {
  places_lock lock;
  if (!lock.held()) return false;
  int n = (int)g_places.favorites.size();
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
  std::string moved = g_places.favorites[(size_t)from];
  g_places.favorites.erase(g_places.favorites.begin() + from);
  g_places.favorites.insert(g_places.favorites.begin() + to, moved);
  return save_favorites();
}

bool wick_places_move_favorite_path(const char *path, int to) {
  if (!path || !*path) return false;
  places_lock lock;
  if (!lock.held()) return false;
  // Found again in the files as they are now: another window may have reordered them meanwhile.
  int n = (int)g_places.favorites.size();
  for (int from = 0; from < n; ++from) {
    if (!plat_path_equal(g_places.favorites[(size_t)from], path)) continue;
    // The list has at least one entry inside this loop, so the clamp's upper bound is never
    // negative.
    to = std::clamp(to, 0, n - 1);
    if (from == to) return false;
    std::string moved = g_places.favorites[(size_t)from];
    g_places.favorites.erase(g_places.favorites.begin() + from);
    g_places.favorites.insert(g_places.favorites.begin() + to, moved);
    return save_favorites();
  }
  return false;
}

// Null and empty entries are skipped and those past the limit ignored, but one refused path
// rejects the whole call before anything is locked. A null array or no entries stores an empty
// list.
bool wick_places_set_favorites(const char *const *paths, int n) {
  ensure_loaded();
  std::vector<std::string> list;
  for (int i = 0; i < n && paths && (int)list.size() < wick_places_max_favorites; ++i) {
    if (!paths[i] || !*paths[i]) continue;
    if (refuse_path(paths[i])) return false;
    list.push_back(paths[i]);
  }
  places_lock lock;
  if (!lock.held()) return false;
  // Must follow the lock, whose reload would otherwise overwrite the new list.
  g_places.favorites = std::move(list);
  return save_favorites();
}

bool wick_places_set_tag(const char *path, int tag) {
  ensure_loaded();
  if (!path || !*path || tag < 0 || tag > 9) return false;
  if (refuse_path(path)) return false;
  places_lock lock;
  if (!lock.held()) return false;
  int at = find_tag(path);
  if (tag == 0) {
    if (at < 0) return true;
    // Fills the hole with the last entry, so removal does not keep the order: dropping A from A B
    // C leaves C B.
    g_places.tags[(size_t)at] = g_places.tags.back();
    g_places.tags.pop_back();
  } else if (at >= 0) {
    // An unchanged tag counts as success without rewriting the file.
    if (g_places.tags[(size_t)at].second == tag) return true;
    g_places.tags[(size_t)at].second = tag;
  } else {
    if ((int)g_places.tags.size() >= wick_places_max_tags) {
      g_places.error = "NO ROOM FOR MORE TAGS";
      return false;
    }
    g_places.tags.emplace_back(path, tag);
  }
  return save_tags();
}

const char *wick_places_last_error(void) { return g_places.error.c_str(); }

// Also drops the error text and the poll time, and invalidates pointers handed out earlier.
void wick_places_reset(void) { g_places = places_store{}; }
