// HTTP/1.1 request framing for the MCP server: finding the end of the head and reading the few
// header lines the server looks at. Pure functions over received bytes; no sockets here.
#pragma once
#include <cstddef>

// Limits of one request, each with its reason.
enum {
  MCP_HEAD_MAX = 65536,        // a header block past this without its end is refused (431)
  MCP_BODY_MAX = 8388608,      // 8 MiB: the largest JSON-RPC body taken (413 above)
  MCP_VERSION_MAX = 39,        // the longest protocol version text read from a header
};

struct mcp_http_head {
  int head_len;                 // bytes of the request line and headers, blank line included
  long long content_length;     // 0 when absent
  bool length_bad;              // a Content-Length that is not a decimal integer
  bool length_negative;         // a negative Content-Length
  bool has_origin;              // any Origin header
  bool has_host;
  bool host_loopback;           // Host names 127.0.0.1 or localhost, optionally with a port
  bool json_type;               // Content-Type holds application/json
  bool expect_continue;         // Expect: 100-continue
  bool has_protocol_version;    // an MCP-Protocol-Version header
  char protocol_version[MCP_VERSION_MAX + 1];
};

// Offset just past the first "\r\n\r\n", or -1 when the head is not complete yet.
int mcp_http_head_end(const char *buf, int len);
// Reads the head (head_len from mcp_http_head_end) into out.
void mcp_http_parse_head(const char *buf, int head_len, mcp_http_head *out);
// The whole host, then ":" and a port or the end: "127.0.0.1", "localhost:9158" (any case) pass;
// "localhost.evil.example" and "127.0.0.1.nip.io" do not. Surrounding blanks are ignored.
bool mcp_http_host_is_loopback(const char *value, size_t len);
// True when the request line begins with the text (method, space, path and what follows).
bool mcp_http_starts(const char *buf, int len, const char *text);
