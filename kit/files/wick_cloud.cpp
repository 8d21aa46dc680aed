// The cloud client's object, its UI-thread operations and the publishing of a finished task.
#include "kit/files/wick_cloud.h"

#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_shell.h"
#include "platform/plat_tcp.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

void wick_cloud_sign_in_task(wick_cloud *c);  // wick_cloud_tasks.cpp
void wick_cloud_refresh_task(wick_cloud *c);

namespace {

bool open_with_desktop(const char *url, void *) { return plat_shell_open_url(url); }

void set_text(char *dst, size_t cap, const char *text) { wick_cloud_copy(dst, cap, text); }

std::string session_path() {
  char path[4200];
  return wick_cloud_file_path(path, sizeof path, "cloud-session.ini");
}

// Only this user may read the session token.
void save_session(const char *token, const char *user) {
  std::string path = session_path();
  std::string text = std::string("token=") + token + "\nuser=" + user + "\n";
  if (plat_file_replace(path, text)) chmod(path.c_str(), 0600);
  // The text holds the token, so it is wiped before its memory is released.
  explicit_bzero(text.data(), text.size());
}

// A file that can't be read leaves the fields as they were, which wick_cloud_create then treats as
// signed out.
void load_session(wick_cloud *c) {
  std::string text;
  if (plat_file_read(session_path(), &text, 8192) != PLAT_READ_OK) return;
  std::vector<std::string> lines = plat_text_lines(text);
  explicit_bzero(text.data(), text.size());
  for (std::string &line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("token=", 0) == 0) set_text(c->web_auth_token, sizeof c->web_auth_token, line.c_str() + 6);
    else if (line.rfind("user=", 0) == 0) set_text(c->user, sizeof c->user, line.c_str() + 5);
    // Splitting made a second copy of the token, apart from the text wiped above.
    explicit_bzero(line.data(), line.size());
  }
}

// The exchange hands the descriptor to one caller only, so two threads can't close it twice. The
// -1 left behind also ends the loop in wick_cloud_wait_callback.
void close_listener(wick_cloud *c) {
  int s = c->callback_socket.exchange(-1);
  if (s >= 0) plat_tcp_close(s);
}

// Claims busy, then resets the result block before the thread exists. Returns false, with nothing
// changed, when a task is already running.
bool start(wick_cloud *c, int task, void (*proc)(wick_cloud *)) {
  int idle = 0;
  if (!c->busy.compare_exchange_strong(idle, 1)) return false;
  // Assigning over a joinable std::thread would terminate the program.
  if (c->thread.joinable()) c->thread.join();  // it released busy as its last step
  c->cancel.store(0);
  c->task = task;
  {
    std::lock_guard<std::mutex> g(c->lock);
    c->changed = false;
    c->signed_in = false;
    c->listed = false;
    c->worker_status[0] = 0;
    // Remembers which session the task belongs to, so wick_cloud_poll can drop its result after a
    // sign-out.
    c->task_session = c->session;
  }
  try {
    c->thread = std::thread(proc, c);
  } catch (...) {
    // No worker exists to release busy, and every later start would be refused.
    c->busy.store(0);
    return false;
  }
  return true;
}

}  // namespace

// Falls back to the bare name, relative to the working directory, when the folder can't be made or
// the path doesn't fit cap; a cut path would name another file.
const char *wick_cloud_file_path(char *out, size_t cap, const char *name) {
  std::string dir = plat_family_dir();
  std::string path = plat_make_dirs(dir) ? plat_join(dir, name) : std::string(name);
  set_text(out, cap, path.size() < cap ? path.c_str() : name);
  return out;
}

wick_cloud *wick_cloud_create(const char *container, const char *environment, const char *api_token) {
  // The parentheses zero the fields, so the failure path below can delete an array that was never
  // allocated.
  wick_cloud *c = new (std::nothrow) wick_cloud();
  if (!c) return nullptr;
  c->records = new (std::nothrow) wick_cloud_record[WICK_CLOUD_MAX_RECORDS];
  c->shown = new (std::nothrow) wick_cloud_record[WICK_CLOUD_MAX_RECORDS];
  if (!c->records || !c->shown) {
    delete[] c->records;
    delete[] c->shown;
    delete c;
    return nullptr;
  }
  set_text(c->container, sizeof c->container, container);
  set_text(c->environment, sizeof c->environment, environment);
  set_text(c->api_token, sizeof c->api_token, api_token);
  set_text(c->api_base, sizeof c->api_base, "https://api.apple-cloudkit.com");
  c->callback_port = WICK_CLOUD_CALLBACK_PORT;
  // Zero is a valid descriptor, so the zeroed field would look like an open listener.
  c->callback_socket.store(-1);
  c->open_url = open_with_desktop;
  c->progress = -1;
  c->worker_progress = -1;
  load_session(c);
  bool have_api = c->api_token[0] != 0;
  bool have_session = have_api && c->web_auth_token[0];
  // A stored session counts only together with an API token; without one the state is
  // WICK_CLOUD_NO_TOKEN even if a token was loaded.
  c->state = have_session ? WICK_CLOUD_SIGNED_IN : have_api ? WICK_CLOUD_SIGNED_OUT : WICK_CLOUD_NO_TOKEN;
  set_text(c->status_text, sizeof c->status_text, have_session ? "SIGNED IN" : have_api ? "SIGN IN" : "NO API TOKEN");
  return c;
}

void wick_cloud_destroy(wick_cloud *c) {
  if (!c) return;
  // Cancel and the closed listener end a pending sign-in wait early. The join must come before the
  // wiping and freeing, since the worker uses these buffers.
  c->cancel.store(1);
  close_listener(c);
  if (c->thread.joinable()) c->thread.join();
  explicit_bzero(c->web_auth_token, sizeof c->web_auth_token);
  explicit_bzero(c->worker_token, sizeof c->worker_token);
  explicit_bzero(c->api_token, sizeof c->api_token);
  delete[] c->records;
  delete[] c->shown;
  delete c;
}

// Takes no lock although the worker reads these fields, so call it while no task runs. A port of
// zero or less selects the default.
void wick_cloud_set_service(wick_cloud *c, const char *api_base, const char *ca_file, int callback_port) {
  set_text(c->api_base, sizeof c->api_base, api_base);
  set_text(c->ca_file, sizeof c->ca_file, ca_file);
  c->callback_port = callback_port > 0 ? callback_port : WICK_CLOUD_CALLBACK_PORT;
}

void wick_cloud_set_opener(wick_cloud *c, wick_cloud_open_fn fn, void *user) {
  c->open_url = fn ? fn : open_with_desktop;
  c->open_user = user;
}

// While a task runs this copies its progress and returns true each frame. Once the worker has set
// changed, the result moves to the published fields exactly once.
bool wick_cloud_poll(wick_cloud *c) {
  std::lock_guard<std::mutex> g(c->lock);
  bool busy = c->busy.load() != 0;
  if (busy || c->changed) {
    set_text(c->progress_text, sizeof c->progress_text, c->worker_progress_text);
    c->progress = c->worker_progress;
  }
  if (!c->changed) return busy;
  c->changed = false;
  // A task of a session that sign-out ended publishes nothing.
  if (c->task_session != c->session) return true;
  set_text(c->status_text, sizeof c->status_text, c->worker_status);
  // An empty user or token means the task brought no new one, and the current value stays.
  if (c->worker_user[0]) set_text(c->user, sizeof c->user, c->worker_user);
  if (c->worker_token[0]) {
    set_text(c->web_auth_token, sizeof c->web_auth_token, c->worker_token);
    explicit_bzero(c->worker_token, sizeof c->worker_token);
  }
  // A failed sign-in keeps the lists already shown; a refresh replaces them even when it fails.
  if (c->task == WICK_CLOUD_TASK_REFRESH || c->signed_in) {
    c->zone_count = c->worker_zone_count;
    std::memcpy(c->zones, c->worker_zones, sizeof c->zones);
    c->record_count = c->worker_record_count;
    // The UI reads its own copy, so the next task can fill records while shown is being drawn.
    std::memcpy(c->shown, c->records, sizeof *c->records * (size_t)c->worker_record_count);
  }
  c->state = c->signed_in ? WICK_CLOUD_SIGNED_IN : WICK_CLOUD_FAILED;
  // Saved on every success, because the task may have brought a new token.
  if (c->signed_in) save_session(c->web_auth_token, c->user);
  return true;
}

int wick_cloud_state(const wick_cloud *c) { return c->state; }
const char *wick_cloud_status_text(const wick_cloud *c) { return c->status_text; }
const char *wick_cloud_progress_text(const wick_cloud *c) { return c->progress_text; }
float wick_cloud_progress(const wick_cloud *c) { return c->progress; }
bool wick_cloud_busy(const wick_cloud *c) { return c->busy.load() != 0; }

bool wick_cloud_sign_in(wick_cloud *c) {
  if (!c->api_token[0]) {
    set_text(c->status_text, sizeof c->status_text, "NO API TOKEN");
    c->state = WICK_CLOUD_NO_TOKEN;
    return false;
  }
  // A refusal leaves state and text alone. They can be set after the start because the worker's
  // outcome reaches them only through wick_cloud_poll, on this same thread.
  if (!start(c, WICK_CLOUD_TASK_SIGN_IN, wick_cloud_sign_in_task)) return false;
  c->state = WICK_CLOUD_SIGNING_IN;
  set_text(c->status_text, sizeof c->status_text, "SIGNING IN...");
  return true;
}

bool wick_cloud_refresh(wick_cloud *c) {
  if (!c->api_token[0]) return false;
  {
    // The lock must be released before start, which takes the same non-recursive mutex. The
    // published state stays as it is during a refresh.
    std::lock_guard<std::mutex> g(c->lock);
    if (!c->web_auth_token[0]) return false;
  }
  return start(c, WICK_CLOUD_TASK_REFRESH, wick_cloud_refresh_task);
}

// Doesn't join, so the UI isn't held up by a slow request. busy stays set until the old task ends,
// and a new sign-in is refused until then.
void wick_cloud_sign_out(wick_cloud *c) {
  c->cancel.store(1);
  close_listener(c);
  {
    std::lock_guard<std::mutex> g(c->lock);
    explicit_bzero(c->web_auth_token, sizeof c->web_auth_token);
    explicit_bzero(c->worker_token, sizeof c->worker_token);
    c->user[0] = 0;
    c->record_count = 0;
    c->zone_count = 0;
    // Raised under the same lock as the wipe, so a result arriving later fails the session check
    // in wick_cloud_poll and can't bring the old token back.
    c->session++;
  }
  // Overwrites the stored token with an empty one, so the next wick_cloud_create starts signed
  // out.
  save_session("", "");
  bool have_api = c->api_token[0] != 0;
  c->state = have_api ? WICK_CLOUD_SIGNED_OUT : WICK_CLOUD_NO_TOKEN;
  set_text(c->status_text, sizeof c->status_text, have_api ? "SIGN IN" : "NO API TOKEN");
}
