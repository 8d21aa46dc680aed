// What the platform's libcurl clients share. Internal to platform/.
#pragma once
#include <curl/curl.h>

#include <atomic>

// curl_global_init, once for the process.
void plat_curl_global_init(void);
// A progress callback for CURLOPT_XFERINFOFUNCTION whose data is a const std::atomic<int> * stop
// flag (may be null): a non-zero flag ends the transfer (CURLE_ABORTED_BY_CALLBACK), within about a
// second even while it waits for data.
int plat_curl_stop_progress(void *stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
// The settings every https-only client of the platform shares: the address, https alone, no
// redirects followed, peer and host verified (against ca_file instead of the system's store when it
// is given), the user agent, no signals.
void plat_curl_https_only(CURL *c, const char *url, const char *ca_file, const char *user_agent);
inline bool plat_curl_stopped(const std::atomic<int> *stop) { return stop && stop->load(); }
