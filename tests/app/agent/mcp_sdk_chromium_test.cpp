// The MCP TypeScript SDK's client drives a real page: headless Chromium through the page host, the
// page actions and the MCP server, turned the way the main loop turns them.
#include "mcp_sdk_run.h"
#include "page_fixture.h"

#include "platform/plat_file.h"

static const char *fake_state(void *, const char *name, const char *, char *out, int cap) {
  snprintf(out, (size_t)cap, "{\"ok\":true,\"ran\":\"%s\"}", name);
  return out;
}

struct McpSdkChromium : page_fixture {};

TEST_F(McpSdkChromium, PageToolsOnARealPage) {
  std::string dir = std::string(WICK_SOURCE_DIR) + "/tests/app/mcp-client";
  if (!plat_dir_exists(dir + "/node_modules/@modelcontextprotocol/sdk"))
    GTEST_SKIP() << "the SDK is not installed: tools/test.sh runs npm ci in tests/app/mcp-client";
  http.route_html("/agents", "<!doctype html><html><head><title>start</title></head><body><p>Hello agents</p>"
                             "<input><button onclick=\"document.title='clicked'\">Press</button></body></html>");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(load(http.url("/agents")));
  mcp_options o{};
  o.port = 0;
  o.instance_id = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
  o.hooks.dispatch = fake_state;
  agent_mcp_hooks(&o.hooks);
  mcp = mcp_create(&o);
  ASSERT_TRUE(mcp_listen(mcp));
  std::vector<std::string> env = {"MCP_URL=http://127.0.0.1:" + std::to_string(mcp_port(mcp)) + "/mcp",
                                  "MCP_PAGE_URL=" + http.url("/agents")};
  EXPECT_EQ(mcp_sdk_run(dir + "/mcp_sdk.test.mjs", env, [&] { turn(2); }), 0);
  mcp_destroy(mcp);
  mcp = nullptr;
}
