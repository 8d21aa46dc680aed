// A raw HTTP client for the MCP server tests: real loopback sockets, the server polled in this thread
// with a clock the test sets.
#pragma once
#include "app/agent/mcp.h"
#include "platform/plat_tcp.h"

#include <string>

struct http_answer {
  bool closed_without_answer = false;
  std::string status;  // "200 OK"
  std::string head;
  std::string body;
};

inline std::string http_post(const std::string &path, const std::string &body,
                             const std::string &extra = "Host: 127.0.0.1:9158\r\n",
                             const std::string &type = "application/json") {
  return "POST " + path + " HTTP/1.1\r\n" + extra + "Content-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline bool send_all(int s, const std::string &data) {
  size_t at = 0;
  while (at < data.size()) {
    long n = plat_tcp_send(s, data.data() + at, data.size() - at);
    if (n <= 0) return false;  // the kernel's buffer is full: the server runs in this thread
    at += (size_t)n;
  }
  return true;
}

// Polls the server at `now` until the client's socket reaches its end, reading everything.
inline http_answer http_read(mcp_server *srv, int s, double now, int turns = 400) {
  http_answer a;
  std::string got;
  bool ended = false;
  for (int i = 0; i < turns && !ended; i++) {
    mcp_poll(srv, now);
    bool w = false;
    while (plat_tcp_wait(&s, &w, 1, i < 5 ? 0.001 : 0.005) > 0) {
      char buf[65536];
      long n = plat_tcp_recv(s, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, (size_t)n);
        continue;
      }
      if (n == PLAT_TCP_NONE) break;
      ended = true;  // end or reset
      break;
    }
  }
  size_t end = got.find("\r\n\r\n");
  if (got.empty() || end == std::string::npos) {
    a.closed_without_answer = ended && got.empty();
    return a;
  }
  a.head = got.substr(0, end);
  a.body = got.substr(end + 4);
  size_t sp = a.head.find(' ');
  size_t eol = a.head.find("\r\n");
  a.status = a.head.substr(sp + 1, eol - sp - 1);
  return a;
}

inline http_answer http_exchange(mcp_server *srv, int port, const std::string &request, double now) {
  int s = plat_tcp_connect("127.0.0.1", port);
  if (s < 0) return {};
  send_all(s, request);
  http_answer a = http_read(srv, s, now);
  plat_tcp_close(s);
  return a;
}

inline std::string rpc(const std::string &id, const std::string &method, const std::string &params = "") {
  std::string s = "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"method\":\"" + method + "\"";
  if (!params.empty()) s += ",\"params\":" + params;
  return s + "}";
}
