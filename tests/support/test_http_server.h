// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed responses by path, one thread per
// connection, "Connection: close" on every answer. Paths without a route answer 404.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct test_http_response {
  int status = 200;
  std::string type = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::string> headers;  // extra "Name: value" lines
  bool hold = false;                 // answers nothing until the server stops (a load that never ends)
  size_t cut_after = std::string::npos;  // closes the connection after this many body bytes
  int pause_ms = 0;                  // sends the body in 16 KiB pieces with this pause between them
};

struct test_http_request {
  std::string method, path, host;  // host: the Host header
  std::string authorization;       // the Authorization header, "" when none
  std::string head;                // the request line and headers as they arrived
};

struct test_http_server {
  test_http_server();
  ~test_http_server();
  test_http_server(const test_http_server &) = delete;
  test_http_server &operator=(const test_http_server &) = delete;

  int port = 0;  // 0 when the server could not start
  void route(const std::string &path, const test_http_response &r);
  // Basic sign-in for a path: a request without exactly these credentials ("user:password") gets 401
  // asking for them in the realm, with denied_html as its page.
  void require_basic_auth(const std::string &path, const std::string &user_password, const std::string &realm,
                          const std::string &denied_html);
  void route_html(const std::string &path, const std::string &html) { route(path, test_http_response{200, "text/html; charset=utf-8", html, {}}); }
  // http://HOST:PORT/path
  std::string url(const std::string &path, const std::string &host = "127.0.0.1") const;
  // Requests seen so far, in order.
  std::vector<test_http_request> requests();
  int hits(const std::string &path);

  struct impl;
  std::unique_ptr<impl> d;
};

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
int test_unused_port(void);
