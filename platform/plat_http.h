// HTTPS GET into memory or into a file, for the updater: peer and host always verified, HTTPS only
// (redirects are not followed, so a package never comes from anywhere the caller did not check).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

enum plat_http_result {
  PLAT_HTTP_OK,
  PLAT_HTTP_NOT_HTTPS,    // the address is not https://
  PLAT_HTTP_NO_NETWORK,   // the name did not resolve or the connection failed
  PLAT_HTTP_NO_ANSWER,    // TLS, send or receive failed otherwise (a bad certificate included)
  PLAT_HTTP_STATUS,       // the server answered with a status other than 200 (see status)
  PLAT_HTTP_BROKE_OFF,    // the body ended early or the transfer failed part-way
  PLAT_HTTP_STOPPED,      // the stop flag was set
  PLAT_HTTP_TOO_BIG,      // more than max_bytes
  PLAT_HTTP_CANNOT_WRITE, // the target file could not be created
  PLAT_HTTP_DISK_FULL,    // a write to the target file failed
  PLAT_HTTP_OUT_OF_MEMORY,
};

struct plat_http_get_args {
  const char *url;
  const char *user_agent;
  const char *ca_file;            // a CA bundle used instead of the system's store; null or "" for the system's
  const std::atomic<int> *stop;   // may be null; non-zero ends the transfer at the next piece
  int64_t max_bytes;              // larger bodies end in PLAT_HTTP_TOO_BIG
  // Called after each piece written with the running total (may be null).
  void (*progress)(void *user, int64_t received);
  void *user;
};

// Fetches into *memory (file_path null) or into a file created anew at file_path (an old one is
// replaced). *status gets the HTTP status when there was one (0 otherwise).
plat_http_result plat_http_get(const plat_http_get_args &args, std::string *memory, const char *file_path,
                               long *status);
