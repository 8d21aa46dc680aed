/*
 * Turns the received bytes of one request into the few facts the server decides on.
 * mcp_http_head_end finds where the headers stop, and that length goes to mcp_http_parse_head,
 * which walks the header lines and fills a mcp_http_head. Values are views into the caller's
 * buffer and only the protocol version is copied out, so nothing here allocates or keeps state
 * between calls. A malformed length becomes a flag in the struct; refusing the request is left to
 * the caller.
 */
#include "app/agent/mcp_http.h"

#include <cstring>
#include <string_view>

static char lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

static bool starts_nocase(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); i++)
    if (lower(line[i]) != lower(name[i])) return false;
  return true;
}

static bool contains_nocase(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  // Adding on the left keeps the unsigned sizes from wrapping when the needle is longer than the
  // text.
  for (size_t i = 0; i + needle.size() <= hay.size(); i++)
    if (starts_nocase(hay.substr(i), needle)) return true;
  return false;
}

static std::string_view trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

int mcp_http_head_end(const char *buf, int len) {
  for (int i = 0; i + 3 < len; i++)
    if (buf[i] == '\r' && buf[i + 1] == '\n' && buf[i + 2] == '\r' && buf[i + 3] == '\n') return i + 4;
  return -1;
}

bool mcp_http_host_is_loopback(const char *value, size_t len) {
  std::string_view v = trim(std::string_view(value, len));
  for (std::string_view name : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
    if (!starts_nocase(v, name)) continue;
    std::string_view rest = v.substr(name.size());
    if (rest.empty()) return true;
    if (rest[0] != ':') return false;
    rest.remove_prefix(1);
    // The port is checked for form only, one to five digits: "localhost:9158" passes, "localhost:"
    // does not.
    if (rest.empty() || rest.size() > 5) return false;
    for (char c : rest)
      if (c < '0' || c > '9') return false;
    return true;
  }
  return false;
}

bool mcp_http_starts(const char *buf, int len, const char *text) {
  size_t n = strlen(text);
  return (size_t)len >= n && memcmp(buf, text, n) == 0;
}

// "Content-Length:" value: blanks, an optional minus, digits, blanks. Larger than any limit reads as
// the limit + 1, so it is refused as too large and never overflows.
static void read_length(std::string_view v, mcp_http_head *out) {
  v = trim(v);
  bool neg = false;
  if (!v.empty() && v[0] == '-') {
    neg = true;
    v.remove_prefix(1);
  }
  if (v.empty()) {
    out->length_bad = true;
    return;
  }
  long long n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') {
      out->length_bad = true;
      return;
    }
    // Growth stops once n is past the limit, but later digits are still checked: "99999999999"
    // stays at 9999999 after seven digits, already above 8388608.
    if (n <= MCP_BODY_MAX) n = n * 10 + (c - '0');
  }
  // "-0" is not flagged as negative; it reads as 0.
  if (neg && n > 0) out->length_negative = true;
  out->content_length = neg ? -n : n;
}

void mcp_http_parse_head(const char *buf, int head_len, mcp_http_head *out) {
  memset(out, 0, sizeof *out);
  out->head_len = head_len;
  std::string_view head(buf, (size_t)(head_len > 0 ? head_len : 0));
  size_t pos = head.find("\r\n");
  // Without a line end there are no headers to read, so every field but head_len stays zero.
  if (pos == std::string_view::npos) return;
  pos += 2;  // past the request line
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) break;
    if (starts_nocase(line, "Content-Length:")) {
      read_length(line.substr(15), out);
    } else if (starts_nocase(line, "Origin:")) {
      out->has_origin = true;
    } else if (starts_nocase(line, "Host:")) {
      std::string_view v = line.substr(5);
      // A second Host header is a request no honest client sends.
      out->host_loopback = !out->has_host && mcp_http_host_is_loopback(v.data(), v.size());
      // Must follow the line above: set earlier, even a single Host header would count as a repeat
      // and host_loopback would stay false.
      out->has_host = true;
    } else if (starts_nocase(line, "Content-Type:")) {
      if (contains_nocase(line, "application/json")) out->json_type = true;
    } else if (starts_nocase(line, "Expect:")) {
      if (contains_nocase(line, "100-continue")) out->expect_continue = true;
    } else if (starts_nocase(line, "MCP-Protocol-Version:")) {
      std::string_view v = trim(line.substr(21));
      out->has_protocol_version = true;
      // A longer value is cut to 39 bytes, which leaves room for the closing NUL.
      size_t n = v.size() < (size_t)MCP_VERSION_MAX ? v.size() : (size_t)MCP_VERSION_MAX;
      memcpy(out->protocol_version, v.data(), n);
      out->protocol_version[n] = 0;
    }
  }
}
