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
inline bool plat_curl_stopped(const std::atomic<int> *stop) { return stop && stop->load(); }
