// The updater's feed, checks, worker and status. Staging and installing: wick_update_stage.cpp.
#include "kit/services/wick_update.h"

#include "kit/services/wick_update_internal.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_file.h"
#include "platform/plat_http.h"
#include "platform/plat_paths.h"
#include "platform/plat_sha256.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// A worker thread reads the release feed at intervals, picks the entry for this product and
// channel, compares versions, then downloads, hashes and unpacks a newer package. The UI thread
// only takes snapshots, asks for a check or switches updating on and off. State, message, progress
// and news pass between the two under state_lock, while stage_lock is held through a whole
// download and unpacking. Paths and addresses are fixed during creation, before the thread starts,
// so the worker reads them without a lock.
const char *const wick_update_channel = "linux";

// Limits of what the updater takes from the network, each for a reason:
static const int64_t kFeedMax = 4 << 20;        // a release list is a few KB; more is not a list
static const int64_t kPackageMax = 512 << 20;   // larger than any package this program ships
static const int kFirstCheckMs = 8000;          // after start-up, when the window has settled
// Counted from the end of one check to the start of the next, since the worker waits only after a
// check has returned.
static const int kCheckEveryMs = 6 * 3600 * 1000;
// Origins carry no closing slash: the feed path and relative package addresses begin with one, and
// the origin test in wick_update_check adds its own.
static const char *kSiteOrigin = "https://www.quillmar.com";
static const char *kDownloadOrigin = "https://dl.quillmar.com";
static const char *kUserAgent = "Quillmar Wickframe update/1.0";

// Unset, empty and too long all read as "", so callers have one test for keeping their default. A
// long value is dropped, not cut, because a cut path would name something else; with max_len 8,
// seven characters still pass.
static std::string env_text(const char *name, size_t max_len) {
  const char *v = std::getenv(name);
  if (!v || !*v || std::strlen(v) >= max_len) return "";
  return v;
}

// Cuts silently at cap - 1 bytes and always terminates. Where a cut value would be wrong, the
// caller has to check the length first, as the parser does for the address.
static void copy_cut(char *dst, size_t cap, const std::string &src) { std::snprintf(dst, cap, "%s", src.c_str()); }

// ---------------------------------------------------------------- feed

int wick_update_compare_versions(const char *a, const char *b) {
  // Skips to the next run of digits, returns its value and moves the caller's pointer past it. An
  // exhausted string gives 0, so "1.2" equals "1.2.0"; letters never count, so "1.2-beta" equals
  // "1.2" as well.
  auto next_run = [](const char *&p) -> unsigned long long {
    while (*p && (*p < '0' || *p > '9')) ++p;
    unsigned long long n = 0;
    while (*p >= '0' && *p <= '9') {
      // Digits are dropped once n has reached 10^17, which keeps the result below 10^18 and so
      // clear of 64-bit overflow.
      n = n < 100000000000000000ull ? n * 10 + (unsigned)(*p - '0') : n;
      ++p;
    }
    return n;
  };
  // Runs compare as numbers, not text: for "1.10" and "1.9" the first runs are equal, then 10 > 9
  // returns 1. The loop goes on until both strings are used up, so an extra non-zero run decides.
  while (*a || *b) {
    unsigned long long x = next_run(a), y = next_run(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The version becomes part of a package file name, a stage folder name and an address. Without a
// slash it stays within a single path component.
static bool version_chars_ok(const char *v) {
  if (!*v) return false;
  for (; *v; ++v) {
    char c = *v;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || c == '+';
    if (!ok) return false;
  }
  return true;
}

// Copies a string member; false when it is not a string or does not fit in cap - 1 bytes.
static bool member_text(const wick_json_value *v, char *buf, size_t cap) {
  if (v->type != WICK_JSON_STRING) return false;
  uint32_t flags = 0;
  wick_json_string_copy(v, buf, cap, &flags);
  return !(flags & WICK_JSON_TRUNCATED);
}

// On false, out must not be used: an overlong address is only found after the other fields have
// been filled in.
bool wick_update_parse_feed(const char *text, size_t len, const char *product, const char *site_origin,
                            wick_update_entry *out) {
  std::memset(out, 0, sizeof *out);
  wick_json_value root;
  char err[64];
  if (!wick_json_parse(text, len, &root, err, sizeof err) || root.type != WICK_JSON_OBJECT) return false;
  wick_json_iter it;
  wick_json_iter_init(&it, &root);
  wick_json_value key, val, releases{};
  // The walk goes to the end of the object, so of several "releases" members the last one counts.
  while (wick_json_next_member(&it, &key, &val))
    if (wick_json_key_is(&key, "releases")) releases = val;
  if (releases.type != WICK_JSON_ARRAY) return false;
  wick_json_iter el;
  wick_json_iter_init(&el, &releases);
  wick_json_value item;
  while (wick_json_next_element(&el, &item)) {
    if (item.type != WICK_JSON_OBJECT) continue;
    // The two hash buffers are larger than the 64 digits expected, so that a longer value shows up
    // as a wrong length.
    char prod[256] = "", channel[32] = "", version[32] = "", revision[80] = "", zipsha[80] = "", commit[41] = "",
         url[256] = "";
    int64_t bytes = 0;
    // A version is required, so its flag starts false. An address may be missing and is then built
    // below, but one that is present and not a string, or too long, refuses the entry.
    bool version_ok = false, url_ok = true;
    wick_json_iter m;
    wick_json_iter_init(&m, &item);
    while (wick_json_next_member(&m, &key, &val)) {
      if (wick_json_key_is(&key, "product")) member_text(&val, prod, sizeof prod);
      else if (wick_json_key_is(&key, "channel")) member_text(&val, channel, sizeof channel);
      else if (wick_json_key_is(&key, "version")) version_ok = member_text(&val, version, sizeof version);
      else if (wick_json_key_is(&key, "revision")) member_text(&val, revision, sizeof revision);
      else if (wick_json_key_is(&key, "zipSha256")) member_text(&val, zipsha, sizeof zipsha);
      else if (wick_json_key_is(&key, "commit")) member_text(&val, commit, sizeof commit);
      else if (wick_json_key_is(&key, "bytes")) wick_json_get_int64(&val, &bytes);
      else if (wick_json_key_is(&key, "url")) url_ok = member_text(&val, url, sizeof url);
    }
    if (std::strcmp(prod, product) != 0 || std::strcmp(channel, wick_update_channel) != 0) continue;
    // The first entry of this product and channel is the entry, whether or not it is usable.
    if (!version_ok || !version_chars_ok(version) || !url_ok) return false;
    // zipSha256 is used only when revision is empty; a malformed revision refuses the entry and
    // does not fall back.
    std::string sha = revision[0] ? revision : zipsha;
    if (sha.size() != 64) return false;
    // Brought to lower case because fetch_package compares the hashes as plain text.
    for (char &c : sha) {
      if (c >= 'A' && c <= 'F') c = (char)(c - 'A' + 'a');
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    copy_cut(out->version, sizeof out->version, version);
    copy_cut(out->sha256, sizeof out->sha256, sha);
    copy_cut(out->commit, sizeof out->commit, commit);
    // 0 stands for an unknown size: the status line then shows kilobytes instead of a percentage.
    out->size = bytes > 0 ? bytes : 0;
    // Product "demo" at version "1.4.0" gives "/downloads/demo-linux-1.4.0.zip". With a feed read
    // from a file the origin is empty, so the result stays a local path.
    std::string address = url[0] ? url : "/downloads/" + std::string(product) + "-" + wick_update_channel + "-" + version + ".zip";
    if (address[0] == '/') address = site_origin + address;
    // Refused rather than cut, since a shortened address would point to something else.
    if (address.size() >= sizeof out->url) return false;
    copy_cut(out->url, sizeof out->url, address);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- network

static void on_download_progress(void *user, int64_t received) {
  wick_update *u = (wick_update *)user;
  std::lock_guard<std::mutex> hold(u->state_lock);
  u->downloaded = received;
}

static std::string http_message(plat_http_result r, long status) {
  switch (r) {
    case PLAT_HTTP_OK: return "";
    case PLAT_HTTP_NOT_HTTPS: return "NOT AN HTTPS ADDRESS";
    case PLAT_HTTP_NO_NETWORK: return "NO NETWORK";
    case PLAT_HTTP_NO_ANSWER: return "THE SITE DID NOT ANSWER";
    case PLAT_HTTP_STATUS: return status == 404 ? "NOT ON THE SITE" : "THE SITE SAID " + std::to_string(status);
    case PLAT_HTTP_BROKE_OFF: return "THE DOWNLOAD BROKE OFF";
    case PLAT_HTTP_STOPPED: return "STOPPED";
    case PLAT_HTTP_TOO_BIG: return "";  // the caller knows whether a list or a package was too big
    case PLAT_HTTP_CANNOT_WRITE: return "CANNOT WRITE THE DOWNLOAD";
    case PLAT_HTTP_DISK_FULL: return "THE DISK IS FULL";
    case PLAT_HTTP_OUT_OF_MEMORY: return "OUT OF MEMORY";
  }
  return "FAILED";
}

// A non-null memory selects the feed's limit and collects the answer there; null writes to file
// under the package limit and reports progress. msg is written only on failure.
static bool http_get(wick_update *u, const std::string &url, std::string *memory, const std::string &file,
                     std::string *msg) {
  plat_http_get_args a{};
  a.url = url.c_str();
  a.user_agent = kUserAgent;
  a.ca_file = u->ca_file.c_str();
  // wick_update_destroy raises this flag, so a running transfer can end early instead of holding
  // up the shut-down.
  a.stop = &u->stop;
  a.max_bytes = memory ? kFeedMax : kPackageMax;
  if (!memory) {
    a.progress = on_download_progress;
    a.user = u;
  }
  long status = 0;
  plat_http_result r = plat_http_get(a, memory, memory ? nullptr : file.c_str(), &status);
  if (r == PLAT_HTTP_OK) return true;
  *msg = r == PLAT_HTTP_TOO_BIG ? (memory ? "THE LIST IS TOO BIG" : "THE DOWNLOAD IS TOO BIG") : http_message(r, status);
  return false;
}

// ---------------------------------------------------------------- a check

static void set_state(wick_update *u, int32_t state, const std::string &message) {
  // Both fields change under one lock, so a poll never pairs a new state with an old message.
  std::lock_guard<std::mutex> hold(u->state_lock);
  u->state = state;
  u->message = message;
}

// Downloads, verifies and unpacks the entry's package. The install folder is never touched here,
// and nothing reaches the stage folder before the SHA-256 matched.
static bool fetch_package(wick_update *u, const wick_update_entry &e, std::string *msg) {
  // The caller holds stage_lock from here until unpacking has ended, but not state_lock, which is
  // taken below.
  plat_make_dirs(u->stage_root);
  std::string package = plat_join(u->stage_root, u->product + "-" + wick_update_channel + "-" + e.version + ".zip");
  // The data keeps this temporary name until its hash has matched, so an unverified download never
  // takes the package's final name.
  std::string part = package + ".part";
  {
    std::lock_guard<std::mutex> hold(u->state_lock);
    // Total, state and progress change together, so a poll cannot show the last download's bytes
    // against the new size.
    u->total = e.size;
    u->state = WICK_UPDATE_DOWNLOADING;
    u->downloaded = 0;
  }
  bool ok;
  // A local package is read whole into memory, so its progress jumps once from 0 to the full size.
  if (u->feed_is_file) {
    std::string bytes;
    ok = plat_file_read(e.url, &bytes, (size_t)kPackageMax) == PLAT_READ_OK && plat_file_replace(part, bytes);
    if (!ok) *msg = "NO PACKAGE";
    else on_download_progress(u, (int64_t)bytes.size());
  } else {
    ok = http_get(u, e.url, nullptr, part, msg);
  }
  std::string sha;
  // The hash is taken from the file on disk, so a fault in writing is caught as well as one in
  // transfer. A file that cannot be hashed counts as a mismatch.
  if (ok && (!plat_sha256_file(part, &sha) || sha != e.sha256)) {
    *msg = "THE DOWNLOAD DID NOT MATCH";
    ok = false;
  }
  if (ok && std::rename(part.c_str(), package.c_str()) != 0) {
    *msg = "CANNOT WRITE THE DOWNLOAD";
    ok = false;
  }
  if (!ok) {
    plat_file_delete(part);
    return false;
  }
  // Unpacking deletes the package whatever the outcome and, on success, records the stage folder
  // that wick_update_apply installs from.
  return wick_update_unpack(u, package, e.version, msg);
}

// One complete round, run on the worker thread. Each branch leaves its result in ok, busy and msg,
// and the block at the end turns these into the final state.
static void wick_update_check(wick_update *u) {
  int32_t before;
  {
    std::lock_guard<std::mutex> hold(u->state_lock);
    if (!u->allowed || !u->automatic) return;
    before = u->state;
    // READY stays in place while the feed is read, because wick_update_apply refuses every other
    // state and a staged update should remain installable.
    if (u->state != WICK_UPDATE_READY) u->state = WICK_UPDATE_CHECKING;
    u->message.clear();
  }
  std::string text, msg;
  bool have_text;
  if (u->feed_is_file) {
    have_text = plat_file_read(u->feed, &text, (size_t)kFeedMax) == PLAT_READ_OK;
  } else {
    have_text = http_get(u, u->feed, &text, "", &msg);
  }
  wick_update_entry e;
  bool ok = false, busy = false;
  if (!have_text) {
    // Only a feed read from a file arrives here without a message; http_get has already set one.
    if (msg.empty()) msg = "NO LIST";
  } else if (!wick_update_parse_feed(text.data(), text.size(), u->product.c_str(),
                                     u->feed_is_file ? "" : u->site_origin.c_str(), &e)) {
    msg = "NOT ON THE SITE";
  } else if (!u->feed_is_file && std::strncmp(e.url, (u->site_origin + "/").c_str(), u->site_origin.size() + 1) != 0 &&
             std::strncmp(e.url, (u->dl_origin + "/").c_str(), u->dl_origin.size() + 1) != 0) {
    // Reached when the address starts with neither origin plus a slash; the slash stops a longer
    // host name with the same beginning from matching. substr(8) drops the https scheme, with
    // which every accepted site_origin begins.
    std::string host = u->site_origin.substr(8);
    for (char &c : host) c = (char)std::toupper((unsigned char)c);
    msg = "NOT FROM " + host;
  } else {
    {
      std::lock_guard<std::mutex> hold(u->state_lock);
      u->latest = e.version;
    }
    // Equal or older versions end here, so the feed can never cause a downgrade: with 1.10
    // running, an entry for 1.9 compares as -1.
    if (wick_update_compare_versions(e.version, u->current.c_str()) <= 0) {
      set_state(u, WICK_UPDATE_UP_TO_DATE, "");
      ok = true;
    } else {
      bool staged;
      {
        std::lock_guard<std::mutex> hold(u->state_lock);
        // Both tests are needed: notified keeps its value after an installation or after updating
        // was switched off, and only READY says that the stage can still be installed.
        staged = u->state == WICK_UPDATE_READY && u->notified == e.version;
      }
      if (staged) {
        ok = true;
      } else if (!u->stage_lock.try_lock()) {
        busy = true;  // an installation is running: it sets the state itself
      } else {
        ok = fetch_package(u, e, &msg);
        // Released before READY is set, so an installation that sees the new READY does not find
        // the lock still held by this round.
        u->stage_lock.unlock();
        if (ok) {
          std::lock_guard<std::mutex> hold(u->state_lock);
          u->state = WICK_UPDATE_READY;
          u->message.clear();
          // A version is announced once; staging the same one again raises no news by itself.
          if (u->notified != u->latest) {
            u->notified = u->latest;
            u->news = true;
          }
        }
      }
    }
  }
  // Held to the end of the function, so the final state, its message and the answer to a pending
  // request appear together.
  std::lock_guard<std::mutex> hold(u->state_lock);
  // A busy stage lock still ends the check with a state: the one it had before, unless the
  // installation has moved it on meanwhile.
  if (busy && (u->state == WICK_UPDATE_CHECKING || u->state == WICK_UPDATE_DOWNLOADING)) u->state = before;
  if (!ok && !busy) {
    u->state = WICK_UPDATE_FAILED;
    u->message = msg;
  }
  // A check the user asked for is always answered, even with "up to date" or a failure. Scheduled
  // checks pass over those two quietly.
  if (u->check_pending) {
    u->check_pending = false;
    u->news = true;
  }
}

static void worker_main(wick_update *u) {
  int wait_ms = kFirstCheckMs;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(u->state_lock);
      // The predicate keeps a request made during a check from being lost: wake_set is then
      // already true and the wait returns at once. Several such requests merge into one check.
      u->wake.wait_for(hold, std::chrono::milliseconds(wait_ms), [u] { return u->wake_set || u->stop.load(); });
      u->wake_set = false;
    }
    if (u->stop.load()) break;
    wick_update_check(u);
    wait_ms = kCheckEveryMs;
  }
  std::lock_guard<std::mutex> hold(u->state_lock);
  // std::thread has no timed join, so wick_update_destroy waits for this flag with a limit and
  // joins only once it is set.
  u->worker_done = true;
  u->done.notify_all();
}

// ---------------------------------------------------------------- creation and the UI's calls

wick_update *wick_update_create(const char *product, const char *version) {
  // Comes first so that, after an update, the copy that started this one normally has ended before
  // its set-aside files are cleaned up below.
  wick_update_wait_previous();
  wick_update *u = new (std::nothrow) wick_update;
  if (!u) return nullptr;
  // 31 characters plus the terminator fill the char[32] fields of wick_update_status, so a poll
  // never cuts them further.
  u->product = std::string(product).substr(0, 31);
  u->current = std::string(version).substr(0, 31);
  u->exe_path = plat_exe_path();
  u->install_dir = plat_exe_dir();
  size_t slash = u->exe_path.rfind('/');
  u->exe_name = slash == std::string::npos ? u->exe_path : u->exe_path.substr(slash + 1);
  if (std::string v = env_text("QUILLMAR_UPDATE_DIR", 4096); !v.empty()) u->install_dir = v;
  u->stage_root = plat_join(plat_join(plat_join(plat_local_dir(), "Quillmar"), "updates"), u->product);
  if (std::string v = env_text("QUILLMAR_UPDATE_STAGE", 4096); !v.empty()) u->stage_root = v;
  // Only a bare file name: a package never names where the program is started from.
  if (std::string v = env_text("QUILLMAR_UPDATE_EXE", 256); !v.empty() && v.find('/') == std::string::npos &&
                                                           v != "." && v != "..")
    u->exe_name = v;
  u->site_origin = kSiteOrigin;
  u->dl_origin = kDownloadOrigin;
  // A test or staging site standing for the vendor's (an https:// origin, no path).
  if (std::string v = env_text("QUILLMAR_UPDATE_ORIGIN", 256);
      v.rfind("https://", 0) == 0 && v.find('/', 8) == std::string::npos && v.size() > 8)
    u->site_origin = u->dl_origin = v;
  // Built after the origin override, so a replaced site also supplies the feed unless the next
  // line names another.
  u->feed = u->site_origin + "/app-releases.json";
  if (std::string v = env_text("QUILLMAR_UPDATE_FEED", 780); !v.empty()) u->feed = v;
  // Whatever lacks the https prefix is opened as a local file, so a plain http address is never
  // fetched.
  u->feed_is_file = u->feed.rfind("https://", 0) != 0;
  u->ca_file = env_text("QUILLMAR_UPDATE_CA", 4096);
  std::string off = env_text("QUILLMAR_UPDATE", 8);
  // Only a folder holding release.json updates itself. Of the variable only the first character
  // counts: "0" switches updating off, while unset, or 8 characters and longer, leaves it on.
  u->allowed = plat_file_exists(plat_join(u->install_dir, "release.json")) && !(off.size() && off[0] == '0');
  if (u->allowed) {
    u->state = WICK_UPDATE_ON;
    wick_update_clean_old(u->install_dir);
    try {
      // Started last because the worker uses the fields set above. If no thread can be created,
      // the updater still exists and answers polls, but stays off.
      u->worker = std::thread(worker_main, u);
    } catch (...) {
      u->state = WICK_UPDATE_OFF;
      u->allowed = false;
    }
  }
  return u;
}

// out is filled on every call with a non-null updater; the result only tells whether the news
// texts were filled too.
bool wick_update_poll(wick_update *u, wick_update_status *out) {
  std::memset(out, 0, sizeof *out);
  if (!u) return false;
  bool news;
  {
    std::lock_guard<std::mutex> hold(u->state_lock);
    out->state = u->state;
    copy_cut(out->product, sizeof out->product, u->product);
    copy_cut(out->current, sizeof out->current, u->current);
    copy_cut(out->latest, sizeof out->latest, u->latest);
    out->downloaded = u->downloaded;
    out->total = u->total;
    copy_cut(out->message, sizeof out->message, u->message);
    news = u->news;
    // Cleared under the same lock as the snapshot, so the news matches the copied state, and news
    // raised later waits for the next poll.
    u->news = false;
  }
  if (!news) return false;
  switch (out->state) {
    case WICK_UPDATE_OFF:
      copy_cut(out->news_title, sizeof out->news_title, "UPDATES");
      // allowed no longer changes once creation has returned, so it can be read without the lock.
      // It separates updating switched off from a copy that cannot update.
      copy_cut(out->news_line, sizeof out->news_line, u->allowed ? "OFF" : "THIS COPY DOES NOT UPDATE");
      break;
    case WICK_UPDATE_UP_TO_DATE:
      copy_cut(out->news_title, sizeof out->news_title, "UP TO DATE");
      copy_cut(out->news_line, sizeof out->news_line, out->current);
      break;
    case WICK_UPDATE_READY:
      copy_cut(out->news_title, sizeof out->news_title, "UPDATE");
      std::snprintf(out->news_line, sizeof out->news_line, "%s READY  RESTART", out->latest);
      break;
    default:
      copy_cut(out->news_title, sizeof out->news_title, "UPDATE");
      copy_cut(out->news_line, sizeof out->news_line, out->message[0] ? out->message : "FAILED");
  }
  return true;
}

char *wick_update_status_text(const wick_update_status *s, char *buf, size_t cap) {
  if (!buf || !cap) return buf;
  switch (s->state) {
    case WICK_UPDATE_OFF: std::snprintf(buf, cap, "OFF"); break;
    case WICK_UPDATE_ON: std::snprintf(buf, cap, "ON"); break;
    case WICK_UPDATE_CHECKING: std::snprintf(buf, cap, "CHECKING"); break;
    case WICK_UPDATE_UP_TO_DATE: std::snprintf(buf, cap, "UP TO DATE  %s", s->current); break;
    case WICK_UPDATE_DOWNLOADING:
      if (s->total > 0) {
        // A server that sends more than the feed announced never shows more than 100 %.
        int64_t pct = s->downloaded * 100 / s->total;
        std::snprintf(buf, cap, "DOWNLOADING %s  %d%%", s->latest, (int)(pct > 100 ? 100 : pct));
      } else {
        std::snprintf(buf, cap, "DOWNLOADING %s  %lld KB", s->latest, (long long)(s->downloaded / 1024));
      }
      break;
    case WICK_UPDATE_READY: std::snprintf(buf, cap, "%s READY  RESTART", s->latest); break;
    default: std::snprintf(buf, cap, "%s", s->message[0] ? s->message : "FAILED");
  }
  return buf;
}

void wick_update_check_now(wick_update *u) {
  if (!u) return;
  std::lock_guard<std::mutex> hold(u->state_lock);
  // With updating on, the answer follows when the check ends. Otherwise no check will run, so news
  // is raised at once and the next poll can report the state.
  if (u->allowed && u->automatic) u->check_pending = true;
  else u->news = true;
  // No worker exists when updating is not allowed, so there is nothing to wake.
  if (u->worker.joinable()) {
    u->wake_set = true;
    u->wake.notify_all();
  }
}

void wick_update_set_auto(wick_update *u, bool on) {
  if (!u) return;
  std::lock_guard<std::mutex> hold(u->state_lock);
  u->automatic = on;
  if (!u->allowed) return;
  // Switching off hides any state, even READY. Switching on again gives ON, not the earlier state,
  // so a package staged before is fetched anew by the next check.
  if (!on) u->state = WICK_UPDATE_OFF;
  else if (u->state == WICK_UPDATE_OFF) u->state = WICK_UPDATE_ON;
}

bool wick_update_staging(wick_update *u) {
  // A failed try means that a download, an unpacking or an installation holds the lock, and the
  // result is true; a null updater gives false.
  if (!u || !u->stage_lock.try_lock()) return u != nullptr;
  // The lock was taken only as a probe, so the answer can be out of date by the time the caller
  // uses it.
  u->stage_lock.unlock();
  return false;
}
