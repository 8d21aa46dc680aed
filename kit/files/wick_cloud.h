// Client of the cloud record service: signs the user in through the system browser (a one-shot
// listener on the loopback address receives the session token), lists the zones of the private and
// shared databases, and pages through each zone's records. One worker thread runs a task at a time;
// the UI thread starts tasks, calls wick_cloud_poll once a frame and reads the published fields.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

enum {
  WICK_CLOUD_MAX_RECORDS = 4096,
  WICK_CLOUD_MAX_ZONES = 32,
  WICK_CLOUD_MAX_PAGES = 200,
  WICK_CLOUD_CALLBACK_PORT = 47555,
};

// state, as the takes browser reads it
enum {
  WICK_CLOUD_NO_TOKEN = 0,   // no API token: no button
  WICK_CLOUD_SIGNED_OUT = 1, // "SIGN IN"
  WICK_CLOUD_SIGNING_IN = 2, // "CANCEL"
  WICK_CLOUD_SIGNED_IN = 3,  // "REFRESH"
  WICK_CLOUD_FAILED = 4,     // "SIGN IN", the status in the error colour
};

enum { WICK_CLOUD_TASK_SIGN_IN = 1, WICK_CLOUD_TASK_REFRESH = 3 };

struct wick_cloud_record {
  char zone[40];
  char type[48];
  char name[128];
  char title[96];
  double modified;        // milliseconds since 1970, as the service gives it
  int64_t size;           // every asset's size added up
  char download_url[600]; // of the first asset that has one
  int32_t shared;         // 1 = from the shared database
};

// Opens the sign-in address in the user's browser; the default is the desktop's URL opener.
typedef bool (*wick_cloud_open_fn)(const char *url, void *user);

struct wick_cloud {
  // Settings, read by the worker.
  char container[96];
  char environment[16];
  char api_token[128];
  char web_auth_token[1400];  // holds any token the callback can carry, never a cut one
  // Published state, read by the takes browser on the UI thread.
  char user[128];
  char status_text[160];
  char progress_text[96];
  float progress;
  int32_t state;
  int32_t record_count;
  char zones[WICK_CLOUD_MAX_ZONES][40];
  int32_t zone_count;
  wick_cloud_record *shown;  // record_count published records
  // Task and worker.
  std::thread thread;
  int32_t task;
  std::mutex lock;           // guards the worker block, the worker records and the live token
  std::atomic<int> busy;
  std::atomic<int> cancel;
  wick_cloud_record *records;
  int32_t worker_record_count;
  char worker_zones[WICK_CLOUD_MAX_ZONES][40];
  int32_t worker_zone_count;
  char worker_status[160];
  char worker_user[128];
  char worker_token[1400];
  char worker_progress_text[96];
  float worker_progress;
  bool changed;
  bool signed_in;
  bool listed;
  std::atomic<int> callback_socket;
  // Where it talks and how it opens the browser (tests point these at a local server).
  char api_base[256];        // "https://api.apple-cloudkit.com"
  char ca_file[512];         // a CA bundle instead of the system's; empty = the system's
  int callback_port;
  wick_cloud_open_fn open_url;
  void *open_user;
  // The sign-in's own secret: the callback must carry it as `state` (never shown or stored).
  char nonce[40];
  // Bumped by sign-out under lock: a task of an older session publishes nothing.
  uint32_t session;
  uint32_t task_session;
};

wick_cloud *wick_cloud_create(const char *container, const char *environment, const char *api_token);
void wick_cloud_destroy(wick_cloud *c);  // cancels and joins a running task
void wick_cloud_set_service(wick_cloud *c, const char *api_base, const char *ca_file, int callback_port);
void wick_cloud_set_opener(wick_cloud *c, wick_cloud_open_fn fn, void *user);
// Publishes a finished task to the fields above (and saves the session); true when something changed.
bool wick_cloud_poll(wick_cloud *c);

int wick_cloud_state(const wick_cloud *c);
const char *wick_cloud_status_text(const wick_cloud *c);
const char *wick_cloud_progress_text(const wick_cloud *c);
float wick_cloud_progress(const wick_cloud *c);
bool wick_cloud_busy(const wick_cloud *c);
bool wick_cloud_sign_in(wick_cloud *c);
bool wick_cloud_refresh(wick_cloud *c);
void wick_cloud_sign_out(wick_cloud *c);

// The pieces the worker is made of, each usable on its own.
void wick_cloud_copy(char *dst, size_t cap, const char *src);  // NUL-terminated, cut at a whole character
const char *wick_cloud_file_path(char *out, size_t cap, const char *name);  // in the family folder
bool wick_cloud_url_encode(const char *text, char *out, size_t size);
bool wick_cloud_build_path(const wick_cloud *c, const char *database, const char *operation, char *out, size_t cap);
void wick_cloud_error_text(const char *body, size_t len, long status, char *out, size_t cap);
void wick_cloud_parse_record(const char *json, size_t len, const char *zone, bool shared, wick_cloud_record *out);
// The body of one changes request, every name and token escaped as JSON strings.
bool wick_cloud_zone_body(const char *zone, const char *owner, const char *sync_token, char *out, size_t cap);

// The callback request's verdict: 200 with the token, or the 404 answer.
struct wick_cloud_callback {
  bool answer_page;  // a request for the relay page (GET / or GET /?... without a token)
  bool token_found;  // a token with the right state
  char token[1400];
};
// Reads one request of the browser: the token is taken only from "GET /ck", "GET /?" or "GET / "
// requests whose Host is this listener and whose state is the sign-in's nonce.
wick_cloud_callback wick_cloud_read_callback(const char *request, size_t len, const char *nonce, int port);
