/*
 * Runs one blocking request on a fresh curl handle and gathers the answer in the caller's string.
 * libcurl hands the body piece by piece to on_body, which shares a call record with plat_http_call
 * and notes there why it cut a transfer short. After the transfer those notes are looked at first,
 * then the stop flag, then curl's own code through error_of. On failure the answer is emptied and
 * 0 returned.
 */
#include "platform/plat_http_call.h"
#include "platform/plat_curl_share.h"

#include <cstring>

namespace {

struct call {
  const plat_http_call_args *args;
  std::string *answer;
  bool too_big = false;
  bool no_memory = false;
};

size_t on_body(char *data, size_t size, size_t count, void *user) {
  call *c = (call *)user;
  size_t n = size * count;
  // A return other than n makes libcurl abort the transfer, so the cause is left in c. With
  // max_bytes 10 and 8 bytes held, a piece of 2 fits and a piece of 3 is refused whole.
  if (c->answer->size() + n > c->args->max_bytes) {
    c->too_big = true;
    return 0;
  }
  // An exception must not unwind through libcurl's C frames.
  try {
    c->answer->append(data, n);
  } catch (...) {
    c->no_memory = true;
    return 0;
  }
  return n;
}

plat_http_call_error error_of(CURLcode rc) {
  switch (rc) {
    case CURLE_OK: return PLAT_HTTP_CALL_OK;
    case CURLE_COULDNT_CONNECT: return PLAT_HTTP_CALL_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return PLAT_HTTP_CALL_TIMED_OUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return PLAT_HTTP_CALL_NO_DNS;
    case CURLE_SEND_ERROR: return PLAT_HTTP_CALL_SEND_FAILED;
    case CURLE_OUT_OF_MEMORY: return PLAT_HTTP_CALL_OUT_OF_MEMORY;
    default: return PLAT_HTTP_CALL_NO_RESPONSE;
  }
}

}  // namespace

long plat_http_call(const plat_http_call_args &args, std::string *answer, plat_http_call_error *error,
                    long *system_code) {
  *error = PLAT_HTTP_CALL_OK;
  if (system_code) *system_code = 0;
  answer->clear();
  if (!args.url || std::strncmp(args.url, "https://", 8) != 0) {
    *error = PLAT_HTTP_CALL_NOT_HTTPS;
    return 0;
  }
  plat_curl_global_init();
  CURL *h = curl_easy_init();
  if (!h) {
    *error = PLAT_HTTP_CALL_OPEN_FAILED;
    return 0;
  }
  call c{&args, answer};
  curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Accept: application/json");
  plat_curl_https_only(h, args.url, args.ca_file, args.user_agent);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, args.method ? args.method : "GET");
  if (args.json_body) {
    // libcurl keeps this pointer without copying the text, so the body must stay unchanged until
    // curl_easy_perform returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, args.json_body);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, (long)std::strlen(args.json_body));
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, args.connect_ms > 0 ? args.connect_ms : 10000L);
  // Less than 1 byte a second over the whole stall time ends the transfer as timed out; a slow
  // answer that keeps moving goes on.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, args.stall_s > 0 ? args.stall_s : 60L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &c);
  // libcurl calls the progress function only while NOPROGRESS is off, and that function is how the
  // stop flag ends a running transfer.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, plat_curl_stop_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, (void *)args.stop);
  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  if (system_code) *system_code = (long)rc;
  // A cut made by on_body comes back in rc as a write error, which error_of would report as
  // NO_RESPONSE, so the noted causes go first.
  if (c.too_big) *error = PLAT_HTTP_CALL_TOO_BIG;
  else if (c.no_memory) *error = PLAT_HTTP_CALL_OUT_OF_MEMORY;
  else if (plat_curl_stopped(args.stop)) *error = PLAT_HTTP_CALL_STOPPED;
  else *error = error_of(rc);
  if (*error != PLAT_HTTP_CALL_OK) {
    answer->clear();
    return 0;
  }
  return status;
}
