// One HTTPS request with a JSON body and answer, for web-service clients: peer and host always
// verified, https only, no redirects followed, the answer capped in memory.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>

enum plat_http_call_error {
  PLAT_HTTP_CALL_OK,
  PLAT_HTTP_CALL_OUT_OF_MEMORY,
  PLAT_HTTP_CALL_OPEN_FAILED,     // no client could be made
  PLAT_HTTP_CALL_NOT_HTTPS,
  PLAT_HTTP_CALL_CANNOT_CONNECT,
  PLAT_HTTP_CALL_TIMED_OUT,
  PLAT_HTTP_CALL_NO_DNS,
  PLAT_HTTP_CALL_SEND_FAILED,
  PLAT_HTTP_CALL_NO_RESPONSE,     // TLS or receive failed otherwise (a bad certificate included)
  PLAT_HTTP_CALL_TOO_BIG,
  PLAT_HTTP_CALL_STOPPED,
};

struct plat_http_call_args {
  const char *method;             // "GET", "POST"
  const char *url;                // https://host[:port]/path?query
  const char *json_body;          // sent with Content-Type: application/json; null = none
  const char *user_agent;
  const char *ca_file;            // a CA bundle used instead of the system's; null or "" = the system's
  const std::atomic<int> *stop;   // may be null; non-zero ends the request at its next step
  size_t max_bytes;               // a longer answer ends in PLAT_HTTP_CALL_TOO_BIG
  long connect_ms;                // name resolution and connection
  long stall_s;                   // no byte moving for this long ends the request (TIMED_OUT)
};

// Returns the HTTP status, or 0 when there was none; *error says why (OK with any status the server
// gave), *system_code the library's own code for the texts that show it.
long plat_http_call(const plat_http_call_args &args, std::string *answer, plat_http_call_error *error,
                    long *system_code);
