// The file chooser job: a worker thread that asks the portal, then zenity, then kdialog, and keeps
// the answer for the UI thread. Children are started with argument vectors (never a shell) and
// ended when the job is freed while their dialog is open.
#include "platform/plat_file_pick.h"

#include "platform/plat_process.h"

#include <SDL.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to the dialogs unchanged, since they need the display and session variables in it.
extern char **environ;

// Shared by the caller's thread and the worker. req and wake are set before the worker starts and
// not changed afterwards, so they are read without the lock.
struct plat_file_pick {
  plat_file_pick_request req;
  uint32_t wake = 0;
  std::thread worker;
  std::mutex mu;
  plat_file_pick_status status = PLAT_PICK_RUNNING;  // under mu
  std::vector<std::string> files;                     // under mu
  pid_t child = -1;                                   // under mu: a fallback dialog that is open
  bool stopping = false;                              // under mu
  // Lets the freeing thread interrupt a portal request; it must outlive the worker, which uses it.
  plat_portal_stop *portal = plat_portal_stop_new();
};

namespace {

// The MIME families a name-only chooser can still filter by.
struct mime_globs {
  const char *mime;
  const char *globs;
};
const mime_globs kMimeGlobs[] = {
    {"image/*", "*.png *.jpg *.jpeg *.gif *.webp *.bmp *.svg *.avif *.heic *.ico *.tif *.tiff"},
    {"image/png", "*.png"}, {"image/jpeg", "*.jpg *.jpeg"}, {"image/gif", "*.gif"}, {"image/webp", "*.webp"},
    {"audio/*", "*.mp3 *.wav *.flac *.ogg *.oga *.opus *.m4a *.aac"},
    {"video/*", "*.mp4 *.webm *.mkv *.mov *.avi *.ogv"},
    {"text/plain", "*.txt"}, {"text/csv", "*.csv"}, {"text/html", "*.html *.htm"},
    {"application/pdf", "*.pdf"}, {"application/json", "*.json"}, {"application/zip", "*.zip"},
};

// Runs a dialog program and returns its standard output; -1 when it could not start.
int run_dialog(plat_file_pick *job, const std::vector<std::string> &argv, std::string *out) {
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; only the copy made on its
  // standard output survives.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc;
  {
    // Starting the child and recording its pid happen under one lock. plat_file_pick_free
    // therefore either sets stopping first, and no dialog starts, or finds the pid and can end it.
    std::lock_guard<std::mutex> g(job->mu);
    rc = job->stopping ? ECANCELED : posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
    if (rc == 0) job->child = pid;
  }
  posix_spawn_file_actions_destroy(&fa);
  // While this process held the write end open, the read loop below would never see end of file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) out->append(buf, (size_t)n);
    else if (n == 0 || errno != EINTR) break;
  }
  close(fds[0]);
  int st = 0;
  // Collects the exit status, so the finished dialog does not stay behind as a zombie.
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> g(job->mu);
    job->child = -1;
  }
  // A dialog ended by a signal gives 128, which run_fallback treats like any other non-zero exit:
  // cancelled.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Only absolute paths are kept, so blank lines and other text a dialog prints do not become
    // file names.
    if (!line.empty() && line[0] == '/') out.push_back(line);
    at = end + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string> &v) {
  std::string s;
  for (const std::string &x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

// kdialog is tried only when zenity is not installed; a zenity that is found but fails to start
// gives UNAVAILABLE.
plat_file_pick_status run_fallback(plat_file_pick *job, std::vector<std::string> *files) {
  const plat_file_pick_request &req = job->req;
  std::vector<std::string> globs = req.folder ? std::vector<std::string>{} : plat_file_pick_globs(req.accept);
  std::vector<std::string> argv;
  std::string exe = plat_find_program("zenity");
  if (!exe.empty()) {
    // A line feed as separator gives zenity's answer the same shape as kdialog's
    // --separate-output, so lines_of can split both.
    argv = {exe, "--file-selection", "--title=" + req.title, "--separator=\n"};
    if (req.multiple) argv.push_back("--multiple");
    if (req.folder) argv.push_back("--directory");
    if (!globs.empty()) {
      argv.push_back("--file-filter=Accepted files | " + joined(globs));
      argv.push_back("--file-filter=All files | *");
    }
  } else if (!(exe = plat_find_program("kdialog")).empty()) {
    argv = {exe, "--title", req.title};
    if (req.folder) {
      argv.insert(argv.end(), {"--getexistingdirectory", "."});
    } else {
      argv.insert(argv.end(), {"--getopenfilename", "."});
      // kdialog takes the patterns first and the label after the bar, one filter per line: "*.png
      // *.jpg|Accepted files", then "*|All files".
      argv.push_back(globs.empty() ? std::string("*") : joined(globs) + "|Accepted files\n*|All files");
      if (req.multiple) argv.insert(argv.end(), {"--multiple", "--separate-output"});
    }
  } else {
    return PLAT_PICK_UNAVAILABLE;
  }
  std::string out;
  int rc = run_dialog(job, argv, &out);
  if (rc < 0) return PLAT_PICK_UNAVAILABLE;
  *files = lines_of(out);
  if (rc != 0 || files->empty()) return PLAT_PICK_CANCELLED;
  if (!req.multiple) files->resize(1);
  return PLAT_PICK_CHOSEN;
}

// Runs on the worker thread. Only UNAVAILABLE leads to the fallback; a portal dialog the user
// cancelled is final, so no second one appears.
void work(plat_file_pick *job) {
  std::vector<std::string> files;
  plat_file_pick_status st = plat_portal_choose(job->req, job->portal, &files);
  if (st == PLAT_PICK_UNAVAILABLE) st = run_fallback(job, &files);
  {
    // Files and status change under one lock, so a poll that sees a finished status also sees its
    // files.
    std::lock_guard<std::mutex> g(job->mu);
    job->files = std::move(files);
    job->status = st;
  }
  // Sent after the result is stored, so a poll made on receiving the event finds it. A wake value
  // of 0 means no event.
  if (job->wake) {
    SDL_Event ev{};
    ev.type = job->wake;
    SDL_PushEvent(&ev);
  }
}

}  // namespace

// The caller owns the job and must end it with plat_file_pick_free, which joins the thread.
plat_file_pick *plat_file_pick_start(const plat_file_pick_request &req, uint32_t wake_event) {
  auto *job = new plat_file_pick;
  job->req = req;
  job->wake = wake_event;
  job->worker = std::thread(work, job);
  return job;
}

plat_file_pick_status plat_file_pick_poll(plat_file_pick *job, std::vector<std::string> *files) {
  if (!job) return PLAT_PICK_CANCELLED;
  std::lock_guard<std::mutex> g(job->mu);
  // Copied, not moved, so repeated polls give the same answer; while the job runs, *files is left
  // as it was.
  if (job->status != PLAT_PICK_RUNNING && files) *files = job->files;
  return job->status;
}

// Blocks until the worker has ended. Both ways of waiting are interrupted first, the dialog by
// SIGTERM and the portal by its stop object, otherwise the join would last until the user
// answered.
void plat_file_pick_free(plat_file_pick *job) {
  if (!job) return;
  {
    std::lock_guard<std::mutex> g(job->mu);
    job->stopping = true;
    if (job->child > 0) kill(job->child, SIGTERM);
  }
  plat_portal_stop_fire(job->portal);
  // Must come before the two releases below, because the worker uses the stop object and the job
  // until it returns.
  job->worker.join();
  plat_portal_stop_free(job->portal);
  delete job;
}

std::vector<std::string> plat_file_pick_accept_list(const std::string &accept) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= accept.size()) {
    size_t end = accept.find(',', at);
    if (end == std::string::npos) end = accept.size();
    std::string item = accept.substr(at, end - at);
    size_t b = item.find_first_not_of(" \t\r\n"), e = item.find_last_not_of(" \t\r\n");
    item = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
    // plat_file_pick_globs compares case-sensitively with a lower-case table.
    for (char &c : item) c = (char)tolower((unsigned char)c);
    // Only what a chooser can use: an extension or a type/subtype, nothing that could pass for options.
    size_t star = item.find('*');
    bool wild_ok = star == std::string::npos || (star + 1 == item.size() && star > 1 && item[star - 1] == '/');
    // Spaces and bars separate patterns and labels in the dialogs' filter arguments, so an item
    // containing one would change the filter's meaning.
    bool sane = !item.empty() && item.size() < 128 && item.find_first_of(" \"'|\\?[]") == std::string::npos &&
                wild_ok && (item[0] == '.' ? item.size() > 1 : item.find('/') != std::string::npos);
    if (sane && item[0] != '-') out.push_back(item);
    at = end + 1;
  }
  return out;
}

// An empty result means no filter. Patterns are not deduplicated: ".png" with "image/png" gives
// "*.png" twice.
std::vector<std::string> plat_file_pick_globs(const std::vector<std::string> &accept) {
  std::vector<std::string> out;
  for (const std::string &a : accept) {
    if (a[0] == '.') {
      out.push_back("*" + a);
      continue;
    }
    bool known = false;
    for (const mime_globs &m : kMimeGlobs) {
      if (a != m.mime) continue;
      known = true;
      std::string g = m.globs;
      size_t at = 0;
      while (at < g.size()) {
        size_t end = g.find(' ', at);
        if (end == std::string::npos) end = g.size();
        out.push_back(g.substr(at, end - at));
        at = end + 1;
      }
    }
    // A type the table does not know would hide files the page accepts: offer everything.
    if (!known) return {};
  }
  return out;
}
