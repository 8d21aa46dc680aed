/*
 * Follows downloads from the engine's events and moves finished files from the staging directory
 * into the target directory. A begin event from a noted frame creates an item under its guid;
 * progress events for unknown guids are ignored, and a final state removes the item. On completion
 * the staged file, named by its guid, is placed under the cleaned suggested name, with a number
 * added when that name is taken. No step replaces an existing file.
 */
#include "platform/engine/plat_engine_download.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string plat_download_safe_name(const std::string &suggested) {
  std::string s = suggested;
  // Both separators count, so "../../.bashrc" becomes ".bashrc" here and "bashrc" once leading
  // dots are stripped.
  size_t slash = s.find_last_of("/\\");
  if (slash != std::string::npos) s = s.substr(slash + 1);
  std::string out;
  for (unsigned char c : s)
    if (c >= 0x20 && c != 0x7F) out += (char)c;
  size_t start = out.find_first_not_of(". ");
  out = start == std::string::npos ? std::string() : out.substr(start);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  if (out.size() > 200) {
    // The cut is in bytes; stepping back over UTF-8 continuation bytes keeps a character from
    // being split.
    size_t cut = 200;
    while (cut > 0 && ((unsigned char)out[cut] & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out.empty() ? std::string("download") : out;
}

std::string plat_download_numbered_name(const std::string &name, int n) {
  if (n <= 0) return name;
  size_t dot = name.rfind('.');
  // The number goes before the last extension: "a.tar.gz" with 1 gives "a.tar (1).gz". A name
  // without a dot, or with only a leading one, gets it at the end.
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

// Copies a file to a new one that must not exist yet (another file system).
static int copy_new(const std::string &from, const std::string &to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  // O_EXCL makes a taken name fail with EEXIST, which lets plat_download_place try the next
  // number.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    int err = errno;
    close(in);
    return err;
  }
  char buf[65536];
  ssize_t n;
  bool ok = true;
  while (ok && (n = read(in, buf, sizeof buf)) != 0) {
    // An interrupted read leaves n negative, so the write loop is skipped and the read repeated.
    if (n < 0) ok = errno == EINTR;
    for (ssize_t done = 0; ok && n > 0 && done < n;) {
      ssize_t w = write(out, buf + done, (size_t)(n - done));
      if (w < 0 && errno != EINTR) ok = false;
      if (w > 0) done += w;
    }
  }
  close(in);
  // A write error may surface only at close, so the source is not removed before this has
  // succeeded.
  if (close(out) != 0) ok = false;
  if (!ok) {
    unlink(to.c_str());
    return EIO;
  }
  unlink(from.c_str());
  return 0;
}

// Moves without replacing: 0, EEXIST when the name is taken, another error when it cannot move.
static int move_new(const std::string &from, const std::string &to) {
  // The kernel checks the name and renames in one step, so a file created meanwhile is not
  // overwritten.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  if (errno == EXDEV) return copy_new(from, to);
  // A file system without the no-replace rename: a hard link fails on a taken name as well.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  return copy_new(from, to);
}

std::string plat_download_place(const std::string &from, const std::string &dir, const std::string &name) {
  for (int n = 0; n < 10000; ++n) {
    std::string to = dir + "/" + plat_download_numbered_name(name, n);
    int err = move_new(from, to);
    if (err == 0) return to;
    // Only a taken name is worth another number; other errors end the search with an empty path.
    if (err != EEXIST) return std::string();
  }
  return std::string();
}

void plat_downloads_note_frame(plat_downloads *d, const std::string &frame_id) {
  if (!frame_id.empty()) d->frames.insert(frame_id);
}

bool plat_downloads_mark_cancel(plat_downloads *d, const std::string &id) {
  auto it = d->items.find(id);
  if (it == d->items.end()) return false;
  // Only a mark: the item stays until the engine reports its end, and a download that completes
  // first still counts as done.
  it->second.cancel_asked = true;
  return true;
}

bool plat_downloads_on_event(plat_downloads *d, const std::string &method, cdp_span p, plat_download_event *out) {
  // The event's pointers refer to these strings, so they hold only until the next call.
  static std::string id, name, path;
  id = cdp_str(p, "guid");
  path.clear();
  *out = plat_download_event{};
  // The id names the staging file: only the engine's own form (letters, digits, dashes) is taken.
  if (id.empty() || id.size() > 64 || id.find_first_not_of("0123456789abcdefABCDEF-") != std::string::npos) return false;
  if (method == "Browser.downloadWillBegin") {
    // Without an item, later progress for this guid is ignored too.
    if (!d->frames.count(cdp_str(p, "frameId"))) return false;
    d->items[id].name = name = plat_download_safe_name(cdp_str(p, "suggestedFilename"));
    *out = plat_download_event{id.c_str(), PLAT_DOWNLOAD_RUNNING, name.c_str(), path.c_str(), 0, 0};
    return true;
  }
  if (method != "Browser.downloadProgress") return false;
  auto it = d->items.find(id);
  if (it == d->items.end()) return false;
  name = it->second.name;
  std::string state = cdp_str(p, "state");
  int64_t received = (int64_t)cdp_json_num(cdp_json_get(p, "receivedBytes"));
  int64_t total = (int64_t)cdp_json_num(cdp_json_get(p, "totalBytes"));
  int st = PLAT_DOWNLOAD_RUNNING;
  if (state == "completed") {
    path = plat_download_place(d->staging + "/" + id, d->dir, name);
    st = path.empty() ? PLAT_DOWNLOAD_FAILED : PLAT_DOWNLOAD_DONE;
    // The reported name follows the placed file, which may carry a number.
    if (!path.empty()) name = path.substr(path.rfind('/') + 1);
  } else if (state == "canceled") {
    // A cancel nobody asked for here is reported as a failure.
    st = it->second.cancel_asked ? PLAT_DOWNLOAD_CANCELLED : PLAT_DOWNLOAD_FAILED;
    unlink((d->staging + "/" + id).c_str());
  }
  // name was copied out above, so erasing the item leaves the event intact.
  if (st != PLAT_DOWNLOAD_RUNNING) d->items.erase(it);
  *out = plat_download_event{id.c_str(), st, name.c_str(), path.c_str(), received, total < 0 ? 0 : total};
  return true;
}
