// Self-updater: a worker thread reads the release feed over HTTPS (or from a file), downloads a newer
// package, checks its SHA-256 and unpacks it into a stage folder; the UI thread reads a status
// snapshot and installs a staged update (swapping files in with a roll-back) on request or at exit.
// The network, hashing and unpacking are the platform layer's (plat_http, plat_sha256, plat_archive).
#pragma once
#include <cstddef>
#include <cstdint>

enum wick_update_state : int32_t {
  WICK_UPDATE_OFF = 0,
  WICK_UPDATE_ON = 1,
  WICK_UPDATE_CHECKING = 2,
  WICK_UPDATE_UP_TO_DATE = 3,
  WICK_UPDATE_DOWNLOADING = 4,
  WICK_UPDATE_READY = 5,
  WICK_UPDATE_FAILED = 6,
};

struct wick_update;

// The UI's copy of the updater's state.
struct wick_update_status {
  int32_t state;
  char product[32];
  char current[32];
  char latest[32];
  int64_t downloaded;
  int64_t total;
  char message[96];
  char news_title[24];  // filled by wick_update_poll when it reports news
  char news_line[64];
};

// A release named by the feed.
struct wick_update_entry {
  char version[32];
  char url[256];
  char sha256[65];
  int64_t size;
  char commit[41];
};

// --- The updater ---------------------------------------------------------------------------------
wick_update *wick_update_create(const char *product, const char *version);  // none when out of memory
bool wick_update_poll(wick_update *u, wick_update_status *out);  // true once per piece of news
char *wick_update_status_text(const wick_update_status *s, char *buf, size_t cap);
void wick_update_check_now(wick_update *u);
void wick_update_set_auto(wick_update *u, bool on);
// Installs a READY update; with relaunch, starts the new program (the caller then quits).
bool wick_update_apply(wick_update *u, bool relaunch);
// True while the worker fills the stage folder (an install then has to wait).
bool wick_update_staging(wick_update *u);
// Stops the worker and frees the updater, installing a READY update first when automatic updating is on.
void wick_update_destroy(wick_update *u);
// At start-up: waits for the process that handed over after an update (once per process).
void wick_update_wait_previous(void);

// --- Pieces, public for tests ----------------------------------------------------------------------
// The first entry of the feed for product on this platform's channel; false when there is none.
bool wick_update_parse_feed(const char *text, size_t len, const char *product, const char *site_origin,
                            wick_update_entry *out);
int wick_update_compare_versions(const char *a, const char *b);  // <0, 0, >0
// The channel of this platform in the feed and in package names ("linux").
extern const char *const wick_update_channel;
