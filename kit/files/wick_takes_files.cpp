/*
 * Trashes files and folders, brings the take store into line afterwards, and starts the sibling
 * browser or the file manager. Both delete routes go through wick_recycle and touch the store only
 * after it succeeds, then drop the records through remove_take; a refusal ends in a toast. The
 * BROWSE route also covers takes inside a trashed folder and rescans the folder list. For the
 * sibling browser, the program is located first, then its arguments are checked and built, then it
 * is spawned. Removal shifts the store's array, so take indices must not be kept across a delete.
 */
#include "kit/files/wick_takes_files.h"

#include "kit/files/wick_list.h"
#include "kit/files/wick_notes.h"
#include "kit/files/wick_takes_internal.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"
#include "platform/plat_shell.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fits(const char *path) { return path && *path && std::strlen(path) <= plat_path_max; }

bool absolute_fit(const char *path) { return fits(path) && path[0] == '/'; }

// Drops takes[index] from the store, keeping the selection on the same take.
void remove_take(wick_takes *t, int index) {
  if (index < 0 || index >= t->take_count) return;
  // This comparison has to come before the memmove, which overwrites the record.
  if (std::strcmp(t->takes[index].path, t->preview_path) == 0) t->preview_path[0] = 0;
  std::memmove(&t->takes[index], &t->takes[index + 1], sizeof(wick_take) * (size_t)(t->take_count - index - 1));
  t->take_count--;
  t->local_count--;
  // With take 5 selected, removing take 2 makes the selection 4; removing take 5 clears it.
  if (t->selected == index)
    wick_takes_set_selected(t, -1);
  else if (index < t->selected)
    t->selected--;
  // The order array still holds the old indices until the refilter runs.
  t->refilter = 1;
}

void say_refused(wick_takes *t, const char *msg) {
  wick_takes_toast(t, msg && *msg ? msg : "THE RECYCLE BIN REFUSED IT", t->panel.last_now);
}

}  // namespace

bool wick_path_missing(const char *path) {
  if (!fits(path)) return true;
  struct stat st;
  // lstat does not follow links, so a dangling symlink still counts as present. Any lstat failure,
  // not just a missing entry, reads as missing.
  return lstat(path, &st) != 0;
}

bool wick_path_is_or_inside(const char *path, const char *other, bool other_is_folder) {
  if (!path || !other || !*path || !*other) return false;
  if (!other_is_folder) return plat_path_equal(path, other);
  return plat_path_is_under(other, path);
}

bool wick_takes_delete_take(wick_takes *t, int index) {
  if (!t || index < 0 || index >= t->take_count || t->takes[index].kind != 1) return false;
  char path[wick_takes_path_max];
  // The path is copied because remove_take overwrites the record it came from.
  std::snprintf(path, sizeof path, "%s", t->takes[index].path);
  char msg[96];
  // The swipe is the confirmation; the trash keeps it restorable and the note goes with it.
  if (!wick_recycle(path, msg, sizeof msg)) {
    say_refused(t, msg);
    return false;
  }
  if (std::strcmp(path, t->current_path) == 0) wick_takes_stop_current(t);
  remove_take(t, wick_takes_find(t, path));
  t->swipe_target = 0;
  return true;
}

bool wick_takes_recycle_path(wick_takes *t, const char *path) {
  if (!t || !path || !*path) return false;
  if (!fits(path)) {
    say_refused(t, "THE PATH IS TOO LONG");
    return false;
  }
  std::string target = plat_path_trim(path);
  struct stat st;
  // A symlink to a folder is not treated as a folder here, so takes are not matched as lying
  // inside it. A path that is already gone returns false without a toast.
  if (lstat(target.c_str(), &st) != 0) return false;
  bool folder = S_ISDIR(st.st_mode);
  // Playback and a waiting preview are stopped before the trash is asked, and stay stopped even if
  // it refuses.
  if (t->current_path[0] && (plat_path_equal(t->current_path, target) ||
                             (folder && wick_path_is_or_inside(t->current_path, target.c_str(), true))))
    wick_takes_stop_current(t);
  if (t->pending_preview[0] && (plat_path_equal(t->pending_preview, target) ||
                                (folder && wick_path_is_or_inside(t->pending_preview, target.c_str(), true))))
    t->pending_preview[0] = 0;
  char msg[96];
  // Success also requires that the path is really gone afterwards.
  if (!wick_recycle(target.c_str(), msg, sizeof msg) || !wick_path_missing(target.c_str())) {
    say_refused(t, msg);
    return false;
  }
  // Runs from the end because remove_take shifts later records down; those were already looked at,
  // so none is skipped.
  for (int i = t->take_count - 1; i >= 0; --i) {
    const wick_take &k = t->takes[i];
    if (k.kind != 1) continue;
    bool held = plat_path_equal(k.path, target) || (folder && wick_path_is_or_inside(k.path, target.c_str(), true));
    // A matching take is dropped only when its own file is gone.
    if (held && wick_path_missing(k.path)) remove_take(t, i);
  }
  t->panel.toast[0] = 0;
  t->swipe_target = 0;
  wick_list_refresh(t->folder_list);
  return true;
}

void wick_takes_delete_confirmed(int, void *takes) {
  wick_takes *t = (wick_takes *)takes;
  if (t) wick_takes_recycle_path(t, t->panel.delete_target);
}

bool wick_takes_find_serelune(char *out, size_t size) {
  if (out && size) out[0] = 0;
  std::string dir = plat_exe_dir();
  for (const char *rel : {"/serelune", "/../../Release/serelune"}) {
    std::string p = dir + rel;
    struct stat st;
    // stat follows links, so a symlink to an executable file is accepted.
    if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0) {
      // A found program whose path does not fit with its terminator ends the search, leaving out
      // empty.
      if (!out || p.size() >= size) return false;
      std::memcpy(out, p.c_str(), p.size() + 1);
      return true;
    }
  }
  return false;
}

void wick_takes_serelune_root(const char *path, bool is_folder, char *out, size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (!path) return;
  std::string p = plat_path_trim(path);
  std::string root = p;
  if (!is_folder && p.find('/') != std::string::npos) {
    size_t slash = p.rfind('/');
    // "/music/a.wav" gives "/music", and "/a.wav" gives "/" where cutting at the slash would leave
    // nothing.
    root = slash == 0 ? "/" : p.substr(0, slash);
  }
  // A root that does not fit leaves out empty, which wick_takes_show_in_serelune refuses.
  if (root.size() < size) std::memcpy(out, root.c_str(), root.size() + 1);
}

bool wick_takes_serelune_args(const char *exe, const char *root, const char *select, std::vector<std::string> *argv) {
  // All checks come before argv is written, so a false return leaves it unchanged.
  if (!argv || !absolute_fit(exe) || !absolute_fit(root)) return false;
  if (select && *select && !absolute_fit(select)) return false;
  // Each path is one argument of its own: no quoting, so roots, trailing separators, blanks and
  // quotes reach the program as they are.
  *argv = {exe, "--root", root};
  if (select && *select) {
    argv->push_back("--select");
    argv->push_back(select);
  }
  return true;
}

bool wick_takes_show_in_serelune(const char *root, const char *select) {
  char exe[4096];
  std::vector<std::string> argv;
  if (!root || !*root || !wick_takes_find_serelune(exe, sizeof exe)) return false;
  if (!wick_takes_serelune_args(exe, root, select, &argv)) return false;
  return plat_spawn(argv) > 0;
}

bool wick_takes_show_in_explorer(const wick_take *take) {
  return take && take->kind == 1 && plat_shell_show_in_folder(take->path);
}
