// An HTTPS file server on 127.0.0.1 for tests, with a certificate from a test CA made at start
// (openssl): clients verify it by trusting ca_file. Serves the files of folder(); /status/N answers N
// and /truncate/NAME sends half of NAME under its full Content-Length.
#pragma once
#include "test_support.h"

#include <string>

struct test_https_server {
  // script: the server program under tests/support (the file server, or a scripted service).
  explicit test_https_server(const char *script = "https_server.py");
  ~test_https_server();
  test_https_server(const test_https_server &) = delete;
  test_https_server &operator=(const test_https_server &) = delete;

  int port = 0;  // 0 when it could not start (openssl or python3 missing)
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port); }
  std::string folder() const { return dir.file("www"); }
  std::string ca_file() const { return dir.file("ca.pem"); }
  // The paths asked for so far, one a line.
  std::string requests() const { return test_read_file(dir.file("requests.log")); }

  test_temp_dir dir;
  int pid = -1;
};
