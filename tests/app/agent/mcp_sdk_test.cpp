// The MCP TypeScript SDK's client (tests/app/mcp-client, installed by tools/test.sh with npm ci) runs
// its node:test script against a server polled here, as the main loop polls it.
#include "app/agent/mcp.h"
#include "platform/plat_clock.h"
#include "platform/plat_file.h"
#include "platform/plat_tcp.h"

#include "mcp_sdk_run.h"

#include <gtest/gtest.h>
#include <string>

// Answers only the state tool. The result is the returned pointer, which is either a fixed string
// or out, so a caller must not read out directly.
static const char *fake_state(void *, const char *name, const char *, char *out, int cap) {
  if (std::string(name) != "state") return "{\"ok\":false,\"error\":\"unknown\"}";
  snprintf(out, (size_t)cap, "{\"ok\":true,\"url\":\"about:blank\",\"title\":\"\",\"loading\":false}");
  return out;
}

TEST(McpSdk, OfficialClientTalksToTheServer) {
  std::string dir = std::string(WICK_SOURCE_DIR) + "/tests/app/mcp-client";
  if (!plat_dir_exists(dir + "/node_modules/@modelcontextprotocol/sdk"))
    GTEST_SKIP() << "the SDK is not installed: tools/test.sh runs npm ci in tests/app/mcp-client";
  mcp_options o{};
  // With a port picked by the system, the test can run while a real window holds the usual one.
  o.port = 0;
  o.instance_id = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
  o.hooks.dispatch = fake_state;
  mcp_server *srv = mcp_create(&o);
  mcp_poll(srv, plat_seconds());
  ASSERT_GT(mcp_port(srv), 0);
  std::string url = "MCP_URL=http://127.0.0.1:" + std::to_string(mcp_port(srv)) + "/mcp";
  // Serves the client from this thread between checks on the node process. Waiting on the server's
  // sockets for at most 5 ms keeps the loop from spinning, and the end of the process is still
  // noticed quickly.
  auto turn = [&] {
    mcp_poll(srv, plat_seconds());
    int socks[16];
    bool wr[16];
    int n = mcp_wait_sockets(srv, socks, wr, 16);
    plat_tcp_wait(socks, wr, n, 0.005);
  };
  // Anything but 0 fails: a positive status comes from node, a negative one means it did not
  // start, overran its limit or was ended by a signal.
  EXPECT_EQ(mcp_sdk_run(dir + "/mcp_sdk.test.mjs", {url}, turn), 0);
  mcp_destroy(srv);
}
