// The MCP server's HTTP framing: the head functions on any bytes, then the same bytes sent as a
// request to a real server, whose answer must be a status line (and JSON where it says so).
#include "app/agent/mcp_http.h"
#include "mcp_server_fuzz.h"

#include <cctype>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  std::vector<char> exact(data, data + size);
  int end = mcp_http_head_end(exact.data(), (int)size);
  if (end >= 0) {
    FUZZ_CHECK(end >= 4 && (size_t)end <= size && std::memcmp(exact.data() + end - 4, "\r\n\r\n", 4) == 0,
               "the head's end is not just after a blank line");
    std::vector<char> head(exact.begin(), exact.begin() + end);
    mcp_http_head h;
    mcp_http_parse_head(head.data(), end, &h);
    FUZZ_CHECK(memchr(h.protocol_version, 0, sizeof h.protocol_version), "the version is not a whole text");
    FUZZ_CHECK(h.content_length >= 0 || h.length_negative || h.length_bad, "a negative length not marked");
  }
  if (mcp_http_host_is_loopback(exact.data(), size)) {
    std::string v(exact.begin(), exact.end());
    size_t at = v.find_first_not_of(" \t");
    std::string low = v.substr(at == std::string::npos ? 0 : at);
    for (char &c : low) c = (char)std::tolower((unsigned char)c);
    FUZZ_CHECK(low.rfind("127.0.0.1", 0) == 0 || low.rfind("localhost", 0) == 0, "a foreign host taken as loopback");
  }
  fuzz_mcp_check_answer(fuzz_mcp_exchange(std::string(exact.begin(), exact.end())));
  return 0;
}
