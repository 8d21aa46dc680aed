/*
 * Holds the one-time libcurl start-up, a progress callback that turns a stop flag into an abort,
 * and the options common to https-only handles.
 */
#include "platform/plat_curl_share.h"

#include <mutex>

void plat_curl_global_init(void) {
  // Concurrent first callers wait here until curl_global_init has returned.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int plat_curl_stop_progress(void *stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return plat_curl_stopped((const std::atomic<int> *)stop) ? 1 : 0;
}

void plat_curl_https_only(CURL *c, const char *url, const char *ca_file, const char *user_agent) {
  curl_easy_setopt(c, CURLOPT_URL, url);
  // A URL with another scheme makes the transfer fail.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (ca_file && *ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file);
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent ? user_agent : "");
  // Signal-based timeouts would disturb a process with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
}
