// The updater's stage folder, the swap of a staged package into the install folder with its
// roll-back, the relaunch with its hand-over, and the end of the updater.
#include "kit/services/wick_update_internal.h"
#include "platform/plat_archive.h"
#include "platform/plat_clock.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

// How long a relaunched copy waits for the one that started it: its shut-down saves the session and
// stops the page engine, which can take longer than a few seconds on a loaded machine.
static const double kHandOverWait = 60;
static const double kHandOverNotice = 10;

bool wick_update_remove_tree(const std::string &path) {
  std::error_code ec;
  // Folders left without write permission would stop the removal: give them back to the user first.
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
  ec.clear();
  fs::remove_all(path, ec);
  return !ec && !fs::exists(fs::symlink_status(path, ec));
}

std::string wick_update_find_package(const std::string &stage_dir) {
  std::error_code ec;
  int dirs = 0, files = 0;
  std::string only;
  for (const fs::directory_entry &e : fs::directory_iterator(stage_dir, ec)) {
    if (e.is_directory(ec)) ++dirs, only = e.path().string();
    else ++files;
  }
  return dirs == 1 && files == 0 ? only : stage_dir;
}

bool wick_update_unpack(wick_update *u, const std::string &package, const std::string &version, std::string *msg) {
  std::string stage = plat_join(u->stage_root, "stage-" + version);
  wick_update_remove_tree(stage);
  std::string why;
  bool ok = plat_make_dirs(stage) && plat_archive_extract(package, stage, &why);
  plat_file_delete(package);
  if (!ok) {
    if (!why.empty()) std::fprintf(stderr, "wickpane: update package %s refused: %s\n", package.c_str(), why.c_str());
    *msg = "COULD NOT UNPACK";
  } else {
    std::string exe = plat_join(wick_update_find_package(stage), u->exe_name);
    struct stat st;
    if (lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      *msg = "THE PACKAGE IS WRONG";
      ok = false;
    }
  }
  if (!ok) {
    wick_update_remove_tree(stage);
    return false;
  }
  std::lock_guard<std::mutex> hold(u->state_lock);
  u->stage_dir = stage;
  return true;
}

// ---------------------------------------------------------------- the swap

namespace {

struct package_file {
  std::string rel;      // path under the package root
  std::string aside;    // where the old target was set aside, when it was
  bool set_aside = false;
  bool placed = false;
};

// A move that also works across filesystems: the copy goes to a temporary name beside the target
// first, so the target is never half-written.
bool move_file(const std::string &from, const std::string &to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  std::string bytes;
  if (plat_file_read(from, &bytes, (size_t)1 << 30) != PLAT_READ_OK || !plat_file_replace(to, bytes)) return false;
  struct stat st;
  if (stat(from.c_str(), &st) == 0) chmod(to.c_str(), st.st_mode & 0777);
  return unlink(from.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

int wick_update_install_files(const std::string &root, const std::string &install_dir, const std::string &exe_name,
                              std::string *msg) {
  std::string probe = plat_join(install_dir, ".wickupdate-probe");
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *msg = "THIS FOLDER CANNOT BE WRITTEN";
    return -1;
  }
  close(fd);
  unlink(probe.c_str());
  std::vector<package_file> files;
  files.reserve(32);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
      package_file f;
      f.rel = fs::relative(it->path(), root, ec).string();
      files.push_back(f);
    }
  // In path order, so a folder's files go in together and a failure is the same on every run.
  std::sort(files.begin(), files.end(), [](const package_file &a, const package_file &b) { return a.rel < b.rel; });
  if (files.empty()) {
    *msg = "THE PACKAGE IS EMPTY";
    return -1;
  }
  unsigned long long tick = (unsigned long long)(plat_seconds() * 1000);
  size_t i = 0;
  for (; i < files.size(); ++i) {
    package_file &f = files[i];
    std::string target = plat_join(install_dir, f.rel);
    plat_make_dirs(fs::path(target).parent_path().string());
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
      char aside[64];
      std::snprintf(aside, sizeof aside, ".%llx.wickold", (unsigned long long)i + tick);
      f.aside = target + aside;
      if (std::rename(target.c_str(), f.aside.c_str()) != 0) {
        *msg = "A FILE IS IN USE (" + std::to_string(errno) + ")";
        break;
      }
      f.set_aside = true;
    }
    if (!move_file(plat_join(root, f.rel), target)) {
      *msg = "COULD NOT PUT A FILE IN PLACE (" + std::to_string(errno) + ")";
      break;
    }
    f.placed = true;
  }
  if (i < files.size()) {
    // Undo from the failing file back to the first: the folder is wholly old again.
    for (size_t j = i + 1; j-- > 0;) {
      package_file &f = files[j];
      std::string target = plat_join(install_dir, f.rel);
      if (f.placed) move_file(target, plat_join(root, f.rel));
      if (f.set_aside) std::rename(f.aside.c_str(), target.c_str());
    }
    return -1;
  }
  // Packages made elsewhere carry no mode bits: the program must be startable.
  chmod(plat_join(install_dir, exe_name).c_str(), 0755);
  return (int)files.size();
}

void wick_update_clean_old(const std::string &install_dir) {
  static const char kEnd[] = ".wickold";
  std::error_code ec;
  std::vector<fs::path> old;
  for (auto it = fs::recursive_directory_iterator(install_dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() > sizeof kEnd - 1 && strcasecmp(name.c_str() + name.size() - (sizeof kEnd - 1), kEnd) == 0 &&
        !it->is_directory(ec))
      old.push_back(it->path());
  }
  for (const fs::path &p : old) fs::remove(p, ec);
}

// ---------------------------------------------------------------- install, relaunch, hand-over

bool wick_update_apply(wick_update *u, bool relaunch) {
  if (!u) return false;
  std::string stage, latest;
  {
    std::lock_guard<std::mutex> hold(u->state_lock);
    if (!u->allowed || u->state != WICK_UPDATE_READY) return false;
    stage = u->stage_dir;
    latest = u->latest;
  }
  if (!u->stage_lock.try_lock()) return false;
  std::string msg;
  int n = wick_update_install_files(wick_update_find_package(stage), u->install_dir, u->exe_name, &msg);
  if (n < 0) {
    u->stage_lock.unlock();
    std::lock_guard<std::mutex> hold(u->state_lock);
    u->state = WICK_UPDATE_FAILED;
    u->message = msg;
    u->news = true;
    return false;
  }
  wick_update_remove_tree(stage);
  {
    std::lock_guard<std::mutex> hold(u->state_lock);
    u->current = latest;
    u->state = WICK_UPDATE_UP_TO_DATE;
    u->stage_dir.clear();
  }
  u->stage_lock.unlock();
  if (!relaunch) return true;
  std::vector<std::string> args = plat_own_args();
  if (args.empty()) args.push_back("");
  args[0] = plat_join(u->install_dir, u->exe_name);
  std::string pid = std::to_string(plat_pid());
  std::string start = std::to_string(plat_process_start_time((int)plat_pid()));
  setenv("QUILLMAR_UPDATED_FROM", pid.c_str(), 1);
  setenv("QUILLMAR_UPDATED_FROM_START", start.c_str(), 1);
  int child = plat_spawn(args);
  unsetenv("QUILLMAR_UPDATED_FROM");
  unsetenv("QUILLMAR_UPDATED_FROM_START");
  return child > 0;
}

void wick_update_wait_previous(void) {
  static bool done = false;
  if (done) return;
  done = true;
  const char *from = std::getenv("QUILLMAR_UPDATED_FROM");
  const char *start = std::getenv("QUILLMAR_UPDATED_FROM_START");
  size_t len = from ? std::strlen(from) : 0;
  if (len >= 1 && len <= 31) {
    char *end = nullptr;
    unsigned long pid = std::strtoul(from, &end, 10);
    unsigned long long started = start ? std::strtoull(start, nullptr, 10) : 0;
    if (pid && *end == 0 && pid != plat_pid()) {
      int r = plat_process_wait_exit((int)pid, started, kHandOverNotice);
      if (r == 0) {
        std::fprintf(stderr, "wickpane: waiting for the previous copy (%lu) to end\n", pid);
        r = plat_process_wait_exit((int)pid, started, kHandOverWait - kHandOverNotice);
        if (r == 0) std::fprintf(stderr, "wickpane: the previous copy (%lu) is still running; going on\n", pid);
      }
    }
  }
  unsetenv("QUILLMAR_UPDATED_FROM");
  unsetenv("QUILLMAR_UPDATED_FROM_START");
}

void wick_update_destroy(wick_update *u) {
  if (!u) return;
  u->stop.exchange(1);
  bool ended = true;
  {
    std::unique_lock<std::mutex> hold(u->state_lock);
    u->wake_set = true;
    u->wake.notify_all();
    // A download in progress sees the stop flag within one piece or one progress tick and fails.
    if (u->worker.joinable())
      ended = u->done.wait_for(hold, std::chrono::milliseconds(2500), [u] { return u->worker_done; });
  }
  if (!ended) {
    // The worker still uses the updater: leave it allocated rather than free it under the worker.
    u->worker.detach();
    return;
  }
  if (u->worker.joinable()) u->worker.join();
  bool install;
  {
    std::lock_guard<std::mutex> hold(u->state_lock);
    install = u->automatic && u->state == WICK_UPDATE_READY;
  }
  if (install) wick_update_apply(u, false);
  delete u;
}
