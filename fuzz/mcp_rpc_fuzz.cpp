// The MCP server's JSON-RPC: any body in a well-formed POST gets a well-formed answer, JSON where it
// says so, and every command the browser is handed has one JSON object for its arguments.
#include "mcp_server_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string body((const char *)data, size);
  http_answer a = fuzz_mcp_exchange(http_post("/mcp", body, "Host: 127.0.0.1:9158\r\n"));
  FUZZ_CHECK(!a.head.empty(), "a whole request got no answer");
  fuzz_mcp_check_answer(a);
  return 0;
}
