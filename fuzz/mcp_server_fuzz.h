// One MCP server for a fuzz target's whole run, on a port the system picks, with browser hooks that
// answer at once; and one exchange of raw request bytes with it over a real loopback connection.
#pragma once
#include "app/agent/mcp.h"
#include "fuzz_check.h"
#include "mcp_test_client.h"

#include <string>

inline const char *fuzz_mcp_dispatch(void *, const char *name, const char *args, char *out, int cap) {
  FUZZ_CHECK(fuzz_is_json_object(args), "a command got arguments that are not one JSON object");
  std::snprintf(out, (size_t)cap, "{\"ok\":true,\"ran\":\"%.40s\"}", name);
  return out;
}

inline mcp_server *fuzz_mcp_server(int *port) {
  static int the_port = 0;
  static mcp_server *srv = [] {
    mcp_options o{};
    o.port = 0;
    o.instance_id = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
    o.hooks.dispatch = fuzz_mcp_dispatch;
    o.hooks.page_tool = [](void *, mcp_server *s, int conn, const char *rpc_id, const char *, const char *args, double) {
      FUZZ_CHECK(fuzz_is_json_object(args), "a page tool got arguments that are not one JSON object");
      mcp_reply_tool(s, conn, rpc_id, "{\"ok\":true}", nullptr);
    };
    o.hooks.page_eval = [](void *, mcp_server *s, int conn, const char *rpc_id, const char *js, double) {
      FUZZ_CHECK(js && *js, "page_eval ran an empty script");
      mcp_reply_tool(s, conn, rpc_id, "{\"ok\":true}", nullptr);
    };
    o.hooks.imprint_set = [](void *, const char *, const char *, const char *, char *, int) -> const char * {
      return "{\"ok\":true}";
    };
    mcp_server *s = mcp_create(&o);
    mcp_poll(s, 100);
    the_port = mcp_port(s);
    return s;
  }();
  *port = the_port;
  return srv;
}

// Sends the bytes, ends the sending side (so a cut request ends too) and reads the whole answer.
inline http_answer fuzz_mcp_exchange(const std::string &request) {
  int port = 0;
  mcp_server *srv = fuzz_mcp_server(&port);
  FUZZ_CHECK(port > 0, "the MCP server does not listen");
  int s = plat_tcp_connect("127.0.0.1", port);
  FUZZ_CHECK(s >= 0, "no connection to the MCP server");
  send_all(s, request);
  plat_tcp_shutdown_write(s);
  http_answer a = http_read(srv, s, 100);
  plat_tcp_close(s);
  for (int i = 0; i < 4 && mcp_busy(srv); ++i) mcp_poll(srv, 100);
  return a;
}

// Every answer is a status line; one with a body of JSON-RPC is a JSON object.
inline void fuzz_mcp_check_answer(const http_answer &a) {
  if (a.closed_without_answer || a.head.empty()) return;
  FUZZ_CHECK(a.head.rfind("HTTP/1.1 ", 0) == 0, "an answer without a status line");
  FUZZ_CHECK(a.status.size() >= 3, "an answer without a status");
  if (!a.body.empty() && a.head.find("application/json") != std::string::npos)
    FUZZ_CHECK(fuzz_is_json_object(a.body), "a JSON answer that is no JSON object");
}
