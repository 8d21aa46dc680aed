// The cloud client's worker: its requests, the sign-in and refresh tasks, zone listing and paging.
#include "kit/files/wick_cloud.h"
#include "kit/ui/wick_json.h"

#include "platform/plat_http_call.h"
#include "platform/plat_random.h"
#include "platform/plat_tcp.h"

#include <cstdio>
#include <cstring>
#include <string>

// The sign-in task calls this between opening the browser and closing the listener, and treats
// false and an empty token alike, as a cancelled sign-in.
bool wick_cloud_wait_callback(wick_cloud *c, char *token, size_t cap);  // wick_cloud_signin.cpp

namespace {

void set_text(char *dst, size_t cap, const char *text) { wick_cloud_copy(dst, cap, text); }

// Text and fraction exclude each other: this one sets the fraction to -1 and progress_fraction
// empties the text.
void progress_text(wick_cloud *c, const char *text) {
  std::lock_guard<std::mutex> g(c->lock);
  set_text(c->worker_progress_text, sizeof c->worker_progress_text, text);
  c->worker_progress = -1;
}

void progress_fraction(wick_cloud *c, float f) {
  std::lock_guard<std::mutex> g(c->lock);
  c->worker_progress_text[0] = 0;
  c->worker_progress = f;
}

bool session_ended(wick_cloud *c) { return c->task_session != c->session; }  // under lock

// Each way out of both tasks ends here, because nothing else in them clears busy. It takes the
// lock itself and std::mutex is not recursive, so callers must have released it.
void finish(wick_cloud *c, bool signed_in, const char *text) {
  {
    std::lock_guard<std::mutex> g(c->lock);
    c->signed_in = signed_in;
    set_text(c->worker_status, sizeof c->worker_status, text);
    c->worker_progress_text[0] = 0;
    c->worker_progress = -1;
    c->changed = true;
  }
  // Cleared last, so whoever sees the worker idle finds the status and signed_in already written.
  c->busy.exchange(0);
}

// Leaves out empty when the member is missing, so callers need to test only its first character;
// cap must be at least 1.
void member_text(const wick_json_value *obj, const char *name, char *out, size_t cap) {
  wick_json_value v;
  out[0] = 0;
  if (wick_json_member(obj, name, &v)) wick_json_string_copy(&v, out, cap, nullptr);
}

// One request to the service. The path (with the tokens) is built under the lock, so a sign-out
// clearing the token is never read half-way. Returns the status, 0 with err filled on a transport
// failure.
long request(wick_cloud *c, const char *method, const char *database, const char *operation, const char *body,
             std::string *answer, char *err, size_t err_cap) {
  char path[4600];
  bool path_ok;
  {
    std::lock_guard<std::mutex> g(c->lock);
    path_ok = wick_cloud_build_path(c, database, operation, path, sizeof path);
  }
  if (!path_ok) {
    set_text(err, err_cap, "OUT OF MEMORY");
    return 0;
  }
  std::string url = std::string(c->api_base) + path;
  // A compiler may drop a plain memset on a buffer that is not read again, hence explicit_bzero.
  // The url can be wiped only after the call, which reads it through c_str.
  explicit_bzero(path, sizeof path);
  plat_http_call_args a{};
  a.method = method;
  a.url = url.c_str();
  a.json_body = body;
  a.user_agent = "Quillmar Wickframe/1.0";
  a.ca_file = c->ca_file;
  // The call gets the same flag the tasks test, so a cancel can end a request in progress; that
  // comes back as PLAT_HTTP_CALL_STOPPED.
  a.stop = &c->cancel;
  a.max_bytes = 16u << 20;
  a.connect_ms = 10000;
  a.stall_s = 60;
  plat_http_call_error e;
  long code = 0;
  long status = plat_http_call(a, answer, &e, &code);
  explicit_bzero(url.data(), url.size());
  switch (e) {
    case PLAT_HTTP_CALL_OK: break;
    case PLAT_HTTP_CALL_OUT_OF_MEMORY: set_text(err, err_cap, "OUT OF MEMORY"); break;
    case PLAT_HTTP_CALL_OPEN_FAILED: std::snprintf(err, err_cap, "WINHTTP OPEN FAILED (%lu)", (unsigned long)code); break;
    case PLAT_HTTP_CALL_NOT_HTTPS: std::snprintf(err, err_cap, "NO CONNECTION (%lu)", (unsigned long)code); break;
    case PLAT_HTTP_CALL_CANNOT_CONNECT: set_text(err, err_cap, "CANNOT CONNECT"); break;
    case PLAT_HTTP_CALL_TIMED_OUT: set_text(err, err_cap, "TIMED OUT"); break;
    case PLAT_HTTP_CALL_NO_DNS: set_text(err, err_cap, "NO DNS"); break;
    case PLAT_HTTP_CALL_SEND_FAILED: std::snprintf(err, err_cap, "SEND FAILED (%lu)", (unsigned long)code); break;
    case PLAT_HTTP_CALL_NO_RESPONSE: std::snprintf(err, err_cap, "NO RESPONSE (%lu)", (unsigned long)code); break;
    case PLAT_HTTP_CALL_TOO_BIG: set_text(err, err_cap, "RESPONSE TOO BIG"); break;
    case PLAT_HTTP_CALL_STOPPED: set_text(err, err_cap, "SIGN-IN CANCELLED"); break;
  }
  // A status that came with an error is dropped, so callers need one test: 0 means failure.
  return e == PLAT_HTTP_CALL_OK ? status : 0;
}

enum { ZONES_FAILED, ZONES_NONE, ZONES_HERE };
// One request whose answer carries a "zones" array. ZONES_FAILED with err filled (a transport
// failure or an error status), ZONES_NONE for an answer without the array (unparsable JSON counts
// as no zones), else ZONES_HERE with *zones pointing into *answer.
int zones_of(wick_cloud *c, const char *method, const char *database, const char *operation, const char *body,
             std::string *answer, wick_json_value *zones, char *err, size_t err_cap) {
  long status = request(c, method, database, operation, body, answer, err, err_cap);
  if (!status) return ZONES_FAILED;
  if (status != 200) {
    wick_cloud_error_text(answer->data(), answer->size(), status, err, err_cap);
    return ZONES_FAILED;
  }
  wick_json_value root;
  if (!wick_json_parse(answer->data(), answer->size(), &root, nullptr, 0) || !wick_json_member(&root, "zones", zones) ||
      zones->type != WICK_JSON_ARRAY)
    return ZONES_NONE;
  return ZONES_HERE;
}

// Both 200 and 421 leave err empty: 200 names the user, and 421 is the answer expected to carry
// the sign-in address. Other statuses fill err from the answer, and 0 means the request itself
// failed.
long current_user(wick_cloud *c, char *user, size_t user_cap, char *redirect, size_t redirect_cap, char *err,
                  size_t err_cap) {
  user[0] = redirect[0] = err[0] = 0;
  std::string body;
  long status = request(c, "GET", "private", "users/current", nullptr, &body, err, err_cap);
  if (!status) return 0;
  wick_json_value root;
  if (wick_json_parse(body.data(), body.size(), &root, nullptr, 0)) {
    member_text(&root, "userRecordName", user, user_cap);
    member_text(&root, "redirectURL", redirect, redirect_cap);
  }
  if (status != 200 && status != 421) wick_cloud_error_text(body.data(), body.size(), status, err, err_cap);
  return status;
}

// Reads one zone page by page, each request sending the sync token of the page before, and appends
// the records not marked deleted to the shared array. True means more than a complete read: a
// cancel, a vanished zone and an answer without zones return it too, so the refresh carries on.
bool fetch_zone(wick_cloud *c, const char *database, const char *zone, bool shared, const char *owner, char *err,
                size_t err_cap) {
  std::string sync;
  for (int page = 0; page < WICK_CLOUD_MAX_PAGES; page++) {
    if (c->cancel.load()) return true;
    int held;
    {
      std::lock_guard<std::mutex> g(c->lock);
      held = c->worker_record_count;
    }
    std::string text = std::string("READING ") + (shared ? "SHARED " : "") + zone + "  " + std::to_string(held);
    progress_text(c, text.c_str());
    // Leaves room for JSON escaping, where one byte can grow to six. A 10-byte zone, a 20-byte
    // owner and a 100-byte token give 64 + 2 * 30 * 6 + 600 = 1024.
    std::string body_text(64 + 2 * (std::strlen(zone) + (owner ? std::strlen(owner) : 0)) * 6 + sync.size() * 6, '\0');
    if (!wick_cloud_zone_body(zone, owner, sync.c_str(), body_text.data(), body_text.size())) {
      set_text(err, err_cap, "OUT OF MEMORY");
      return false;
    }
    std::string answer;
    wick_json_value zones;
    int got = zones_of(c, "POST", database, "changes/zone", body_text.c_str(), &answer, &zones, err, err_cap);
    if (got != ZONES_HERE) return got == ZONES_NONE;
    bool more = false;
    char token[1200] = "";
    wick_json_iter it;
    wick_json_iter_init(&it, &zones);
    wick_json_value z;
    while (wick_json_next_element(&it, &z)) {
      char code[64];
      member_text(&z, "serverErrorCode", code, sizeof code);
      // A zone deleted between the listing and this request is passed over, while any other error
      // code ends the whole listing.
      if (std::strcmp(code, "ZONE_NOT_FOUND") == 0) return true;
      if (code[0]) {
        std::snprintf(err, err_cap, "%s: %s", zone, code);
        return false;
      }
      wick_json_value records, r, del, mc;
      if (wick_json_member(&z, "records", &records) && records.type == WICK_JSON_ARRAY) {
        wick_json_iter ri;
        wick_json_iter_init(&ri, &records);
        while (wick_json_next_element(&ri, &r)) {
          bool deleted = false;
          if (r.type != WICK_JSON_OBJECT) continue;
          if (wick_json_member(&r, "deleted", &del)) wick_json_get_bool(&del, &deleted);
          if (deleted) continue;
          // Locked for one record at a time, with the count tested and raised under the same lock,
          // so the index stays below WICK_CLOUD_MAX_RECORDS. Once the array is full, further
          // records are dropped without an error.
          std::lock_guard<std::mutex> g(c->lock);
          if (c->worker_record_count >= WICK_CLOUD_MAX_RECORDS) continue;
          wick_cloud_parse_record(r.start, (size_t)r.len, zone, shared, &c->records[c->worker_record_count++]);
        }
      }
      more = false;
      if (wick_json_member(&z, "moreComing", &mc)) wick_json_get_bool(&mc, &more);
      member_text(&z, "syncToken", token, sizeof token);
    }
    // Without a token the next request would start the zone from the beginning and add its records
    // twice, so an empty one ends the reading even when more is set.
    if (!more || !token[0]) return true;
    sync = token;
  }
  return true;
}

// Publishes the names of one database's zones before reading their records, then reads zone after
// zone and stops at the first that fails.
bool list_zones(wick_cloud *c, const char *database, bool shared, char *err, size_t err_cap) {
  progress_text(c, shared ? "LISTING SHARED ZONES..." : "LISTING ZONES...");
  std::string answer;
  wick_json_value zones;
  int got = zones_of(c, "GET", database, "zones/list", nullptr, &answer, &zones, err, err_cap);
  if (got != ZONES_HERE) return got == ZONES_NONE;
  struct kept { char name[40]; char owner[128]; };
  kept list[WICK_CLOUD_MAX_ZONES];
  int count = 0, seen = 0;
  wick_json_iter it;
  wick_json_iter_init(&it, &zones);
  wick_json_value z, id;
  // Entries skipped below count as seen too, which keeps count within the list.
  while (seen < WICK_CLOUD_MAX_ZONES && wick_json_next_element(&it, &z)) {
    seen++;
    if (!wick_json_member(&z, "zoneID", &id)) continue;
    kept k;
    member_text(&id, "zoneName", k.name, sizeof k.name);
    member_text(&id, "ownerRecordName", k.owner, sizeof k.owner);
    if (!k.name[0] || std::strcmp(k.name, "_defaultZone") == 0) continue;
    list[count++] = k;
  }
  {
    std::lock_guard<std::mutex> g(c->lock);
    // Private and shared zones go into one array, so the shared pass continues where the private
    // one ended, up to the same limit.
    for (int i = 0; i < count && c->worker_zone_count < WICK_CLOUD_MAX_ZONES; i++)
      set_text(c->worker_zones[c->worker_zone_count++], sizeof c->worker_zones[0], list[i].name);
  }
  for (int i = 0; i < count; i++) {
    if (!fetch_zone(c, database, list[i].name, shared, shared ? list[i].owner : nullptr, err, err_cap)) return false;
    progress_fraction(c, (float)(i + 1) / (float)count);
  }
  return true;
}

// The sign-in address with this sign-in's state added to its query.
std::string with_state(const char *url, const char *nonce) {
  std::string u = url;
  // A query must stand before the fragment, so the fragment is cut off and put back at the end:
  // "page?x=1#top" becomes "page?x=1&state=NONCE#top".
  size_t hash = u.find('#');
  std::string frag = hash == std::string::npos ? "" : u.substr(hash);
  if (hash != std::string::npos) u.resize(hash);
  u += (u.find('?') == std::string::npos ? "?" : "&");
  u += "state=";
  u += nonce;
  return u + frag;
}

}  // namespace

// Asks the service who is signed in: 200 with a user ends the task at once, and 421 leads through
// the browser, whose token comes back to a listener on this machine and is then proved by a second
// users/current request. The old token is wiped first so that the first request cannot carry it.
void wick_cloud_sign_in_task(wick_cloud *c) {
  progress_text(c, "ASKING APPLE...");
  {
    std::lock_guard<std::mutex> g(c->lock);
    explicit_bzero(c->web_auth_token, sizeof c->web_auth_token);
  }
  char user[128], redirect[1024], err[160];
  long status = current_user(c, user, sizeof user, redirect, sizeof redirect, err, sizeof err);
  if (status == 200) {
    if (!user[0]) return finish(c, false, "NO SIGN-IN URL");
    {
      std::lock_guard<std::mutex> g(c->lock);
      set_text(c->worker_user, sizeof c->worker_user, user);
    }
    return finish(c, true, "SIGNED IN");
  }
  if (status != 421 || !redirect[0]) return finish(c, false, err[0] ? err : "NO SIGN-IN URL");
  // Only an https address is handed to the browser.
  if (strncasecmp(redirect, "https://", 8) != 0) return finish(c, false, "NO SIGN-IN URL");
  int listener = plat_tcp_listen("127.0.0.1", c->callback_port, 4);
  if (listener < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "CALLBACK PORT %d BUSY", c->callback_port);
    return finish(c, false, text);
  }
  c->callback_socket.store(listener);
  // Tested only after the store: a cancel that came before it found no socket to close, and is
  // caught here.
  if (c->cancel.load()) {  // a sign-out raced the listener open
    int s = c->callback_socket.exchange(-1);
    if (s >= 0) plat_tcp_close(s);
    return finish(c, false, "SIGN-IN CANCELLED");
  }
  std::string nonce = plat_random_hex(16);
  set_text(c->nonce, sizeof c->nonce, nonce.c_str());
  progress_text(c, "SIGN IN IN THE BROWSER...");
  std::string url = with_state(redirect, c->nonce);
  c->open_url(url.c_str(), c->open_user);
  char token[1400];
  bool got = wick_cloud_wait_callback(c, token, sizeof token);
  // Whoever swaps the descriptor out closes it. Getting -1 means it was already taken, and closing
  // it again could hit a reused number.
  int s = c->callback_socket.exchange(-1);
  if (s >= 0) plat_tcp_close(s);
  explicit_bzero(c->nonce, sizeof c->nonce);
  if (!got || !token[0]) return finish(c, false, "SIGN-IN CANCELLED");
  {
    std::lock_guard<std::mutex> g(c->lock);
    // Test and store share one lock, so the session cannot change between them. Emptying the local
    // token tells the code after the block that it was dropped.
    if (session_ended(c) || c->cancel.load()) {  // CANCEL after the token came: it is dropped
      explicit_bzero(token, sizeof token);
      c->worker_token[0] = 0;
    } else {
      set_text(c->worker_token, sizeof c->worker_token, token);
      set_text(c->web_auth_token, sizeof c->web_auth_token, token);
    }
  }
  bool cancelled = !token[0];
  explicit_bzero(token, sizeof token);
  if (cancelled) return finish(c, false, "SIGN-IN CANCELLED");
  progress_text(c, "CHECKING THE SESSION...");
  status = current_user(c, user, sizeof user, redirect, sizeof redirect, err, sizeof err);
  // The tokens are wiped under the lock, but the failure is reported by a second test below, since
  // finish locks the same mutex.
  if (status != 200) {
    std::lock_guard<std::mutex> g(c->lock);
    explicit_bzero(c->worker_token, sizeof c->worker_token);
    explicit_bzero(c->web_auth_token, sizeof c->web_auth_token);
  }
  if (status != 200) return finish(c, false, err[0] ? err : "SESSION REFUSED");
  {
    std::lock_guard<std::mutex> g(c->lock);
    set_text(c->worker_user, sizeof c->worker_user, user);
  }
  finish(c, true, "SIGNED IN");
}

// Empties the arrays, then reads the private zones and after them the shared ones. Only the
// private pass decides the outcome: if the shared pass fails, its error is ignored and what it had
// added stays.
void wick_cloud_refresh_task(wick_cloud *c) {
  {
    std::lock_guard<std::mutex> g(c->lock);
    c->worker_record_count = 0;
    c->worker_zone_count = 0;
  }
  char err[160] = "";
  bool ok = list_zones(c, "private", false, err, sizeof err);
  if (ok) {
    char ignored[160];
    list_zones(c, "shared", true, ignored, sizeof ignored);
  }
  {
    std::lock_guard<std::mutex> g(c->lock);
    c->listed = ok;
  }
  if (ok) return finish(c, true, "SIGNED IN");
  // The failure arrives here only as text, so an expired session is recognised by these
  // substrings; rewording them where err is filled would turn it into an ordinary failure.
  if (std::strstr(err, "AUTHENTICATION_REQUIRED") || std::strstr(err, "HTTP 421"))
    return finish(c, false, "SESSION EXPIRED - SIGN IN");
  finish(c, false, err);
}
