/*
 * Downloads one media address at a time into a cache folder named by a hash of the address. Start
 * hands a job to a worker thread, which first looks for an earlier finished file and otherwise
 * fetches into a .part file, checking the type and first bytes, and renames it when complete. The
 * UI thread reads byte counts and state through atomics; the poll that sees the outcome copies the
 * path out and frees the job, so a result is reported once. The job and thread pointers belong to
 * the UI thread.
 */
#include "media/media_dl.h"

#include "kit/draw/wick_text.h"
#include "media/vantrel.h"
#include "platform/plat_dir.h"
#include "platform/plat_fetch.h"
#include "platform/plat_paths.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <thread>

namespace {

const char kUserAgent[] = "Mozilla/5.0 (X11; Linux x86_64) Wickpane/1.0";

const char *const kExtensions[] = {".mp3", ".wav", ".flac", ".ogg", ".oga", ".opus", ".aac", ".m4a", ".aif",
                                   ".aiff", ".webm", ".mp4", ".m4v", ".mov", ".mkv", ".ogv", ".avi"};

struct type_ext {
  const char *prefix, *ext;
};
const type_ext kTypes[] = {
    {"audio/mpeg", ".mp3"},   {"audio/mp3", ".mp3"},        {"audio/wav", ".wav"},       {"audio/x-wav", ".wav"},
    {"audio/wave", ".wav"},   {"audio/flac", ".flac"},      {"audio/x-flac", ".flac"},   {"audio/ogg", ".ogg"},
    {"audio/aac", ".aac"},    {"audio/mp4", ".m4a"},        {"audio/x-m4a", ".m4a"},     {"audio/aiff", ".aiff"},
    {"audio/x-aiff", ".aiff"}, {"audio/webm", ".webm"},     {"video/mp4", ".mp4"},       {"video/webm", ".webm"},
    {"video/quicktime", ".mov"}, {"video/x-matroska", ".mkv"}, {"video/ogg", ".ogv"},
};

// One download. The worker owns it while the state is running; its last act is publishing the
// outcome, after which the poll that reads it frees it.
struct media_dl_job {
  std::string url, referer;
  std::string result;  // the cached file, when done
  std::string part;    // the file being written
  media_dl_limits limits;
  std::atomic<int> state{MEDIA_DL_RUNNING};
  std::atomic<int> cancel{0};
  std::atomic<int64_t> bytes_done{0}, bytes_total{0};
  std::FILE *out = nullptr;
  // Set when the address has no known ending; the answer's type must then supply one, or the
  // download is refused.
  bool need_type_ext = false;
  std::string ext;
};

// Process-wide, plain data only: a worker still running when static destructors run finds it intact.
struct media_dl_state {
  media_dl_job *job;       // touched by the UI thread only
  std::thread *worker;     // the job's thread, joined before the next job and at exit
  media_dl_limits limits;
  bool limits_set;
};
media_dl_state g_dl;

std::string cut_query(const char *url) {
  std::string u(url ? url : "");
  return u.substr(0, u.find_first_of("?#"));
}

std::string last_segment(const std::string &cut) {
  size_t slash = cut.rfind('/');
  return slash == std::string::npos ? cut : cut.substr(slash + 1);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The host of an http(s) address, without user, port or brackets; "" for anything else.
std::string url_host(const std::string &url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return "";
  std::string s = url.substr(0, scheme);
  if (strcasecmp(s.c_str(), "http") != 0 && strcasecmp(s.c_str(), "https") != 0) return "";
  std::string rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last @ counts, and brackets are tested before the port because an IPv6 host holds colons
  // itself: me@[::1]:8000 gives ::1, whereas cutting at the first colon would leave a lone
  // bracket.
  size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest[0] == '[') return rest.substr(1, rest.find(']') - 1);
  return rest.substr(0, rest.find(':'));
}

// A page on loopback may fetch from loopback, one on a private network from private networks; a
// public page only from the internet. Without a web page behind it (the user's own request) the
// fetch may reach anything.
plat_reach page_reach(const std::string &referer) {
  if (referer.empty()) return PLAT_REACH_LOOPBACK;
  size_t scheme = referer.find("://");
  std::string s = scheme == std::string::npos ? "" : referer.substr(0, scheme);
  if (strcasecmp(s.c_str(), "http") != 0 && strcasecmp(s.c_str(), "https") != 0) return PLAT_REACH_LOOPBACK;
  return plat_host_reach(url_host(referer).c_str());
}

bool file_looks_like_page(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rbe");
  if (!f) return true;
  char head[512];
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return media_dl_looks_like_page(head, n);
}

// The first finished file of the URL's folder. Entries that are really pages are dropped.
bool find_cached(const std::string &dir, std::string *out) {
  plat_dir *d = plat_dir_open(dir);
  if (!d) return false;
  plat_dir_entry e;
  bool found = false;
  while (!found && plat_dir_next(d, &e)) {
    // Names with .part are unfinished downloads; empty files and links are passed over too.
    if (e.kind != PLAT_DIR_FILE || e.is_link || e.size == 0 || std::strstr(e.name, ".part")) continue;
    std::string path = dir + "/" + e.name;
    if (file_looks_like_page(path)) {
      std::remove(path.c_str());
      continue;
    }
    *out = path;
    found = true;
  }
  plat_dir_close(d);
  return found;
}

bool on_head(void *user, long status, const char *content_type, int64_t length) {
  media_dl_job *j = (media_dl_job *)user;
  if (status < 200 || status > 299 || !media_dl_type_may_be_media(content_type)) return false;
  // Stricter than the test above: application/octet-stream passes that one but has no entry in
  // kTypes, so without an ending in the address it stops here.
  if (j->need_type_ext) {
    j->ext = media_dl_type_ext(content_type);
    if (j->ext.empty()) return false;
  }
  if (length > 0) j->bytes_total.store(length);
  std::string dir = media_dl_url_dir(j->url.c_str());
  if (!plat_make_dirs(dir)) return false;
  j->result = dir + "/" + media_dl_file_name(j->url.c_str()) + j->ext;
  j->part = j->result + ".part";
  // Mode x below refuses an existing file, so a .part left by an interrupted download has to go
  // first.
  std::remove(j->part.c_str());
  j->out = std::fopen(j->part.c_str(), "wbxe");
  return j->out != nullptr;
}

bool on_body(void *user, const char *data, size_t n) {
  media_dl_job *j = (media_dl_job *)user;
  // While the count is still 0 this is the start of the body. Later pieces are not tested, since
  // one may happen to begin with such text in the middle of real media.
  if (j->bytes_done.load() == 0 && media_dl_looks_like_page(data, n)) return false;
  if (std::fwrite(data, 1, n, j->out) != n) return false;
  j->bytes_done.fetch_add((int64_t)n);
  return true;
}

bool run(media_dl_job *j) {
  j->ext = media_dl_url_ext(j->url.c_str());
  j->need_type_ext = j->ext.empty();
  std::string dir = media_dl_url_dir(j->url.c_str());
  if (dir.empty()) return false;
  if (find_cached(dir, &j->result)) return true;
  plat_fetch_args a{};
  a.url = j->url.c_str();
  a.user_agent = kUserAgent;
  a.referer = j->referer.c_str();
  a.reach = page_reach(j->referer);
  a.stop = &j->cancel;
  a.max_bytes = j->limits.max_bytes;
  a.stall_seconds = j->limits.stall_seconds;
  a.total_seconds = j->limits.total_seconds;
  a.on_head = on_head;
  a.on_body = on_body;
  a.user = j;
  long status = 0;
  plat_fetch_result r = plat_fetch(a, &status, nullptr);
  bool ok = r == PLAT_FETCH_OK && j->out && j->bytes_done.load() > 0;
  // fclose writes out what is still buffered, so a full disk may show up here first; its result
  // therefore helps decide whether the file counts as complete.
  if (j->out && std::fclose(j->out) != 0) ok = false;
  j->out = nullptr;
  if (!j->part.empty()) {
    // Both names lie in one folder, so the rename puts the whole file in place in one step, and a
    // half-written file does not appear under its final name.
    if (ok && std::rename(j->part.c_str(), j->result.c_str()) != 0) ok = false;
    if (!ok) std::remove(j->part.c_str());
  }
  if (!ok) {
    const char *why = r == PLAT_FETCH_OK ? "empty answer" : plat_fetch_result_name(r);
    std::fprintf(stderr, "media download: %s (status %ld)\n", why, status);
    j->result.clear();
  }
  return ok;
}

void worker(media_dl_job *j) {
  bool ok = run(j);
  // The release store pairs with the acquire loads in start and poll, which makes result visible
  // to the UI thread. Writing to the job after it would race with the poll.
  j->state.store(ok ? MEDIA_DL_DONE : MEDIA_DL_FAILED, std::memory_order_release);
}

}  // namespace

// 2 GiB is 2,147,483,648 bytes; the cast keeps the shift in 64 bits, as a 32-bit int would
// overflow. The last value is 1,800 s.
media_dl_limits media_dl_default_limits(void) { return {int64_t(2) << 30, 30, 30 * 60}; }

// Null brings the defaults back. Start copies the limits into the job, so a running download keeps
// those it began with.
void media_dl_set_limits(const media_dl_limits *limits) {
  g_dl.limits_set = limits != nullptr;
  if (limits) g_dl.limits = *limits;
}

void media_dl_cancel(void) {
  if (g_dl.job) g_dl.job->cancel.store(1);
}

// Waits for the job's thread and frees the job.
static void reap(void) {
  if (g_dl.worker) {
    // The join must come first: the worker uses the job until it returns, and destroying a
    // std::thread that is still joinable ends the program.
    g_dl.worker->join();
    delete g_dl.worker;
    g_dl.worker = nullptr;
  }
  delete g_dl.job;
  g_dl.job = nullptr;
}

void media_dl_shutdown(void) {
  media_dl_cancel();
  reap();
}

bool media_dl_start(const char *media_url, const char *referrer) {
  if (!media_url || !*media_url) return false;
  if (g_dl.job) {
    if (g_dl.job->state.load(std::memory_order_acquire) == MEDIA_DL_RUNNING) return false;
    reap();  // an outcome nobody polled
  }
  // A download still running at exit is stopped and waited for before the libraries it uses
  // (curl, TLS) are torn down under it.
  static bool registered = std::atexit(media_dl_shutdown) == 0;
  (void)registered;
  media_dl_job *j = new media_dl_job;
  j->url = media_url;
  j->referer = referrer ? referrer : "";
  j->limits = g_dl.limits_set ? g_dl.limits : media_dl_default_limits();
  try {
    g_dl.worker = new std::thread(worker, j);
  } catch (const std::system_error &) {
    delete j;
    return false;
  }
  g_dl.job = j;
  return true;
}

int media_dl_poll(int64_t *received, int64_t *total, char *path, size_t path_cap) {
  if (received) *received = 0;
  if (total) *total = 0;
  if (path && path_cap) path[0] = 0;
  media_dl_job *j = g_dl.job;
  if (!j) return MEDIA_DL_IDLE;
  int state = j->state.load(std::memory_order_acquire);
  if (received) *received = j->bytes_done.load();
  if (total) *total = j->bytes_total.load();
  if (state == MEDIA_DL_RUNNING) return state;
  // With a null path the state is still DONE. A 10-byte path needs path_cap 11 for the terminator;
  // a smaller one gives FAILED, though the file stays cached and a later start can find it.
  if (state == MEDIA_DL_DONE && path) {
    // A path that does not fit is never handed out cut: it could name another file.
    if (j->result.size() < path_cap)
      std::memcpy(path, j->result.c_str(), j->result.size() + 1);
    else
      state = MEDIA_DL_FAILED;
  }
  reap();  // the worker's last act was publishing the state: its thread is ending
  return state;
}

bool media_dl_drop(const char *url) {
  std::string dir = media_dl_url_dir(url);
  std::error_code ec;
  // On failure remove_all returns the largest count value, which is above 0, hence the separate
  // test of ec. A folder that was not there counts 0 and gives false.
  return !dir.empty() && std::filesystem::remove_all(dir, ec) > 0 && !ec;
}

// Empty unless the local folder is an absolute path. The address's folder is then empty too, and
// run and drop give up instead of working relative to the current folder.
std::string media_dl_cache_dir(void) {
  std::string local = plat_local_dir();
  if (local.empty() || local[0] != '/') return "";
  return local + "/Quillmar/wickpane/media";
}

std::string media_dl_url_dir(const char *url) {
  std::string base = media_dl_cache_dir();
  if (base.empty()) return "";
  char hex[20];
  std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)media_dl_hash(url));
  return base + "/" + hex;
}

// Hashes UTF-16 code units rather than bytes: U+1F3B5 is mixed in as 0xD83C, then 0xDFB5. The
// value names the cache folder, so a change here leaves earlier downloads unfound. Null hashes
// like an empty string.
uint64_t media_dl_hash(const char *url) {
  uint64_t h = 0x14650FB0739D0383ull;
  auto mix = [&h](unsigned unit) { h = (h ^ unit) * 0x100000001B3ull; };
  int n = url ? (int)std::strlen(url) : 0;
  for (int pos = 0; pos < n;) {
    unsigned cp = wick_utf8_decode(url, n, &pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      mix(0xD800 + (cp >> 10));
      mix(0xDC00 + (cp & 0x3FF));
    } else {
      mix(cp);
    }
  }
  return h;
}

// Compares the whole ending from the last dot, ignoring case: song.MP3 gives .mp3, song.mp3x gives
// nothing. The pointer returned is to constant text, not into the argument.
const char *media_dl_url_ext(const char *url) {
  std::string seg = last_segment(cut_query(url));
  size_t dot = seg.rfind('.');
  if (dot == std::string::npos) return "";
  for (const char *ext : kExtensions)
    if (strcasecmp(seg.c_str() + dot, ext) == 0) return ext;
  return "";
}

const char *media_dl_type_ext(const char *content_type) {
  if (!content_type) return "";
  for (const type_ext &t : kTypes)
    if (strncasecmp(content_type, t.prefix, std::strlen(t.prefix)) == 0) return t.ext;
  return "";
}

bool media_dl_type_may_be_media(const char *content_type) {
  if (!content_type) return true;
  while (*content_type == ' ') ++content_type;
  std::string t;
  for (const char *c = content_type; *c && *c != ';' && *c != ' '; ++c) t += (char)std::tolower((unsigned char)*c);
  if (t.empty()) return true;  // no type: the body is sniffed instead
  if (t.rfind("audio/", 0) == 0 || t.rfind("video/", 0) == 0) return true;
  for (const char *ok : {"application/ogg", "application/octet-stream", "application/mp4", "binary/octet-stream",
                         "application/x-matroska"})
    if (t == ok) return true;
  return false;
}

bool media_dl_looks_like_page(const char *data, size_t n) {
  size_t i = 0;
  if (n >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) i = 3;
  while (i < n && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  if (i >= n || data[i] != '<') return false;
  for (const char *tag : {"<!doctype", "<html", "<head", "<body", "<?xml", "<!--", "<script", "<title", "<meta"}) {
    size_t len = std::strlen(tag);
    if (n - i >= len && strncasecmp(data + i, tag, len) == 0) return true;
  }
  return false;
}

std::string media_dl_file_name(const char *url) {
  std::string seg = last_segment(cut_query(url));
  std::string base = seg.substr(0, seg.rfind('.'));
  std::string bytes;
  for (size_t i = 0; i < base.size(); ++i) {
    // Escapes are decoded before characters are replaced, so a%2Fb becomes a/b and then a_b; the
    // other order would let a slash into the file name. A cut or invalid escape stays as it is.
    int hi = i + 2 < base.size() && base[i] == '%' ? hex_value(base[i + 1]) : -1;
    int lo = hi >= 0 ? hex_value(base[i + 2]) : -1;
    if (lo >= 0) {
      bytes += (char)(hi * 16 + lo);
      i += 2;
    } else {
      bytes += base[i];
    }
  }
  std::string name;
  int chars = 0, n = (int)bytes.size();
  // The limit of 80 counts characters, not bytes, so no multi-byte character is cut in half.
  for (int pos = 0; pos < n && chars < 80; ++chars) {
    int at = pos;
    unsigned cp = wick_utf8_decode(bytes.data(), n, &pos);
    // The cp < 0x80 test matters because strchr narrows its argument to char: U+012F would become
    // 0x2F, a slash, and be replaced by mistake.
    if (cp < 0x20 || cp == 0x7f || cp == 0xFFFD || (cp < 0x80 && std::strchr("\\/:*?\"<>|", (int)cp)))
      name += '_';
    else
      name.append(bytes, at, pos - at);
  }
  return name.empty() ? "media" : name;
}
