// The window's MCP server as the program starts it: port 9158 recorded in the instance file, the
// command dispatcher behind the tools, the agents.mcp setting in front of them.
#include "app/agent/mcp.h"
#include "app/agent/mcp_app.h"
#include "app/app_state.h"
#include "app/session.h"
#include "app/settings.h"
#include "mcp_test_client.h"
#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(McpApp, WindowServerAnswersTheBrowsersTools) {
  // Listens for a moment just to learn whether the port is free, and lets go of it so that the
  // server can have it.
  int probe = plat_tcp_listen("127.0.0.1", MCP_PORT, 1);
  if (probe < 0) GTEST_SKIP() << "port 9158 is in use by another program";
  plat_tcp_close(probe);
  test_temp_dir home;
  // Settings and the instance file go to a temporary folder, away from the user's own. This has to
  // be done before instance_init.
  setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.path.c_str(), 1);
  g_session = session_state{};
  app_private = false;
  ASSERT_TRUE(instance_init("0123abcd-0000-4000-8000-0123456789ab"));
  g_settings.mcp = 1;

  mcp_server *srv = mcp_app_start();
  // Another program can still take the port after the probe closes, and the server would then be
  // on a different one. That is no failure of the code under test, so the test is skipped.
  if (mcp_app_port() != MCP_PORT) {
    mcp_app_stop();
    GTEST_SKIP() << "port 9158 was taken by another program between the probe and the listen";
  }
  std::string file = test_read_file(g_session.instance_file);
  EXPECT_NE(file.find("\n9158\n"), std::string::npos) << file;

  // Sends one tool call and turns the server itself until the reply is in, since no other thread
  // does.
  auto call = [&](const std::string &tool) {
    return http_exchange(srv, MCP_PORT,
                         http_post("/mcp", rpc("1", "tools/call", "{\"name\":\"" + tool + "\",\"arguments\":{}}")), 100);
  };
  http_answer a = call("state");
  EXPECT_NE(a.body.find("{\\\"ok\\\":true,\\\"url\\\":"), std::string::npos) << a.body;
  a = call("instance_info");
  EXPECT_NE(a.body.find("0123abcd-0000-4000-8000-0123456789ab"), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("\\\"port\\\":9158"), std::string::npos) << a.body;

  // The setting is looked at for each request: the running server starts refusing without a
  // restart.
  g_settings.mcp = 0;  // SETTINGS > AGENTS > MCP off
  EXPECT_EQ(call("state").status, "403 Forbidden");
  g_settings.mcp = 1;
  mcp_app_stop();
}
