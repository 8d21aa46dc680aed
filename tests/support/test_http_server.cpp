/*
 * Answers HTTP requests on a loopback port from a table of prepared responses. An acceptor thread
 * hands each connection to a worker, which reads the request head, records it, picks a response
 * under the mutex, sends it with the lock released, and then drains the socket before closing.
 * Tests add routes and read the record from their own thread at the same time. Blocking waits are
 * cut into short polls so that the stop flag set by the destructor is noticed soon.
 */
#include "test_http_server.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

struct test_http_server::impl {
  int fd = -1;
  std::atomic<bool> stop{false};
  std::thread acceptor;
  // Guards routes, auth and seen, which the test's thread and the connection threads share.
  std::mutex mu;
  std::map<std::string, test_http_response> routes;
  struct auth_rule {
    std::string credentials, realm, denied;
  };
  std::map<std::string, auth_rule> auth;
  std::vector<test_http_request> seen;
  // One per connection, joined once done, so a long-lived server keeps no finished threads or
  // closed connections (a page of many pictures, loaded again and again, makes thousands).
  struct worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // The acceptor thread alone touches this until the destructor has joined it, so it needs no
  // lock.
  std::vector<worker> workers;
};

static const char *reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Takes three bytes at a time as 24 bits and writes four 6-bit digits, with '=' for the digits
// that have no input byte: "a:b" gives "YTpi" and "a" gives "YQ==".
static std::string base64(const std::string &in) {
  static const char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    unsigned v = (unsigned char)in[i] << 16;
    if (i + 1 < in.size()) v |= (unsigned char)in[i + 1] << 8;
    if (i + 2 < in.size()) v |= (unsigned char)in[i + 2];
    out += abc[v >> 18 & 63];
    out += abc[v >> 12 & 63];
    out += i + 1 < in.size() ? abc[v >> 6 & 63] : '=';
    out += i + 2 < in.size() ? abc[v & 63] : '=';
  }
  return out;
}

// Searches a lowercased copy but cuts the value from the original, whose offsets are the same. The
// name must be given in lower case, and the value must follow the colon and one space. The leading
// line break in the key keeps the request line from matching.
static std::string header_of(const std::string &in, const char *name) {
  std::string lower = in;
  for (char &ch : lower) ch = (char)tolower((unsigned char)ch);
  std::string key = std::string("\r\n") + name + ": ";
  size_t h = lower.find(key);
  if (h == std::string::npos) return "";
  size_t from = h + key.size();
  return in.substr(from, in.find("\r\n", from) - from);
}

static void serve(test_http_server::impl *d, int c) {
  std::string in;
  char buf[8192];
  // Collects input until the blank line that ends the headers, up to 1 MiB; a request body is not
  // waited for.
  while (in.find("\r\n\r\n") == std::string::npos && in.size() < (1 << 20)) {
    struct pollfd pf{c, POLLIN, 0};
    if (poll(&pf, 1, 200) <= 0) {
      if (d->stop) return;
      continue;
    }
    ssize_t n = recv(c, buf, sizeof buf, 0);
    if (n <= 0) return;
    in.append(buf, (size_t)n);
  }
  test_http_request req;
  size_t sp1 = in.find(' '), sp2 = in.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  req.method = in.substr(0, sp1);
  req.path = in.substr(sp1 + 1, sp2 - sp1 - 1);
  req.host = header_of(in, "host");
  req.authorization = header_of(in, "authorization");
  req.head = in.substr(0, in.find("\r\n\r\n") + 2);
  // Routes ignore the query: "/a?x=1" is looked up as "/a", while the recorded path keeps it.
  std::string route_path = req.path.substr(0, req.path.find('?'));
  test_http_response r{404, "text/html; charset=utf-8", "<!doctype html><title>missing</title>not here", {}};
  {
    std::lock_guard<std::mutex> g(d->mu);
    // Recorded before anything is sent, so a client that has its answer can already find its
    // request in the list.
    d->seen.push_back(req);
    auto it = d->routes.find(route_path);
    if (it != d->routes.end()) r = it->second;
    // Checked after the route so that a 401 replaces whatever the route would give. With the right
    // credentials, a path that has a rule but no route still answers 404.
    auto rule = d->auth.find(route_path);
    if (rule != d->auth.end() && req.authorization != "Basic " + base64(rule->second.credentials))
      r = test_http_response{401, "text/html; charset=utf-8", rule->second.denied,
                             {"WWW-Authenticate: Basic realm=\"" + rule->second.realm + "\""}};
  }
  // The response is a copy and the lock is released by now, so a held connection does not block
  // the others.
  if (r.hold) {
    while (!d->stop) poll(nullptr, 0, 50);
    return;
  }
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\nContent-Type: " + r.type +
                    "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n";
  for (const std::string &x : r.headers) out += x + "\r\n";
  out += "\r\n";
  size_t head = out.size();
  // Content-Length above is that of the full body, so a cut is visible to the client: with 1000
  // bytes and cut_after 400 it is promised 1000 and gets 400.
  if (req.method != "HEAD") out += r.body.substr(0, r.cut_after);
  const char *p = out.data();
  size_t left = out.size();
  while (left && !d->stop) {
    size_t sent = (size_t)(p - out.data());
    // Without a pause everything left goes at once. With one, the head goes first by itself: a
    // 150-byte head and a 40000-byte body leave as 150, 16384, 16384 and 7232 bytes if each send
    // takes its whole piece.
    size_t piece = r.pause_ms <= 0 ? left : sent < head ? head - sent : std::min(left, (size_t)16384);
    // A client may hang up early; MSG_NOSIGNAL turns that into an error here instead of a SIGPIPE
    // that would end the test process.
    ssize_t n = send(c, p, piece, MSG_NOSIGNAL);
    if (n <= 0) break;
    p += n;
    left -= (size_t)n;
    if (r.pause_ms > 0 && left) poll(nullptr, 0, r.pause_ms);
  }
  shutdown(c, SHUT_WR);
}

// After the answer: reads what the client still sends until it closes (closing with unread bytes
// would reset the connection and could cut the answer short), then closes.
static void finish(test_http_server::impl *d, int c) {
  char buf[4096];
  // At most 50 turns of up to 100 ms, so a silent client that stays connected holds the thread for
  // about five seconds.
  for (int waited = 0; !d->stop && waited < 5000; waited += 100) {
    struct pollfd pf{c, POLLIN, 0};
    if (poll(&pf, 1, 100) == 0) continue;
    if (recv(c, buf, sizeof buf, 0) <= 0) break;
  }
  close(c);
}

test_http_server::test_http_server() : d(new impl) {
  d->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(d->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays zero, so bind picks a free one and getsockname reports which.
  struct sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(d->fd, (struct sockaddr *)&a, sizeof a) != 0 || listen(d->fd, 64) != 0 ||
      getsockname(d->fd, (struct sockaddr *)&a, &len) != 0) {
    close(d->fd);
    d->fd = -1;
    return;
  }
  port = ntohs(a.sin_port);
  d->acceptor = std::thread([this] {
    while (!d->stop) {
      struct pollfd pf{d->fd, POLLIN, 0};
      if (poll(&pf, 1, 100) <= 0) continue;
      int c = accept4(d->fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        poll(nullptr, 0, 10);  // out of descriptors: do not spin
        continue;
      }
      // Finished workers are reaped when the next connection arrives. The done flag is the last
      // thing a worker sets, so this join hardly waits.
      std::erase_if(d->workers, [](impl::worker &w) {
        if (!w.done->load()) return false;
        w.thread.join();
        return true;
      });
      auto done = std::make_shared<std::atomic<bool>>(false);
      d->workers.push_back({std::thread([this, c, done] {
                              serve(d.get(), c);
                              finish(d.get(), c);
                              done->store(true);
                            }),
                            done});
    }
  });
}

test_http_server::~test_http_server() {
  // The acceptor is joined first because it adds to workers; after that the list is stable and
  // each worker can be joined.
  d->stop = true;
  if (d->acceptor.joinable()) d->acceptor.join();
  for (impl::worker &w : d->workers) w.thread.join();
  if (d->fd >= 0) close(d->fd);
}

void test_http_server::route(const std::string &path, const test_http_response &r) {
  std::lock_guard<std::mutex> g(d->mu);
  d->routes[path] = r;
}

std::string test_http_server::url(const std::string &path, const std::string &host) const {
  return "http://" + host + ":" + std::to_string(port) + path;
}

std::vector<test_http_request> test_http_server::requests() {
  std::lock_guard<std::mutex> g(d->mu);
  return d->seen;
}

int test_http_server::hits(const std::string &path) {
  std::lock_guard<std::mutex> g(d->mu);
  int n = 0;
  for (const test_http_request &r : d->seen)
    if (r.path.substr(0, r.path.find('?')) == path) ++n;
  return n;
}

int test_unused_port(void) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, (struct sockaddr *)&a, sizeof a) == 0 && getsockname(fd, (struct sockaddr *)&a, &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

void test_http_server::require_basic_auth(const std::string &path, const std::string &user_password,
                                          const std::string &realm, const std::string &denied_html) {
  std::lock_guard<std::mutex> g(d->mu);
  d->auth[path] = impl::auth_rule{user_password, realm, denied_html};
}
