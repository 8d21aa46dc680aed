// The MCP server on its real port, 9158: the first public window holds it, a later one listens on a
// port of its own and takes 9158 over when the first goes.
#include "app/agent/mcp.h"
#include "mcp_test_client.h"
#include "platform/plat_tcp.h"

#include <gtest/gtest.h>

TEST(McpPort, LaterWindowTakesThePortOver) {
  int probe = plat_tcp_listen("127.0.0.1", MCP_PORT, 1);
  if (probe < 0) GTEST_SKIP() << "port 9158 is in use by another program";
  plat_tcp_close(probe);

  mcp_options a{};
  a.port = MCP_PORT;
  a.instance_id = "aaaaaaaa-1111-4222-8333-444444444444";
  mcp_server *first = mcp_create(&a);
  mcp_poll(first, 100);
  ASSERT_EQ(mcp_port(first), MCP_PORT);

  // A private window never takes the port, even when it is free.
  mcp_options p{};
  p.port = MCP_PORT;
  mcp_server *priv = mcp_create(&p);

  mcp_options b = a;
  b.instance_id = "bbbbbbbb-1111-4222-8333-444444444444";
  mcp_server *second = mcp_create(&b);
  mcp_poll(second, 100);
  int own = mcp_port(second);
  ASSERT_GT(own, 0);
  ASSERT_NE(own, MCP_PORT);
  EXPECT_EQ(http_exchange(second, own, http_post("/mcp", rpc("1", "ping")), 100).status, "405 Method Not Allowed");

  mcp_destroy(first);
  mcp_poll(priv, 101);
  EXPECT_EQ(mcp_port(priv), 0);
  mcp_poll(second, 101);
  EXPECT_FALSE(mcp_has_shared_listener(second));  // tried at 100, next at 103
  mcp_poll(second, 103.1);
  ASSERT_TRUE(mcp_has_shared_listener(second));
  EXPECT_EQ(http_exchange(second, MCP_PORT, http_post("/mcp", rpc("1", "ping")), 104).status, "200 OK");
  // The own port still answers its instance path.
  EXPECT_EQ(http_exchange(second, own, http_post("/mcp/bbbbbbbb-1111-4222-8333-444444444444", rpc("1", "ping")), 104)
                .status,
            "200 OK");
  mcp_destroy(second);
  mcp_destroy(priv);
}

// The listener lets the next window bind at once, though this one's closed connections linger.
TEST(McpPort, PortIsFreeAgainRightAfterUse) {
  int probe = plat_tcp_listen("127.0.0.1", MCP_PORT, 1);
  if (probe < 0) GTEST_SKIP() << "port 9158 is in use by another program";
  plat_tcp_close(probe);
  mcp_options a{};
  a.port = MCP_PORT;
  a.instance_id = "aaaaaaaa-1111-4222-8333-444444444444";
  mcp_server *srv = mcp_create(&a);
  mcp_poll(srv, 100);
  ASSERT_EQ(mcp_port(srv), MCP_PORT);
  EXPECT_EQ(http_exchange(srv, MCP_PORT, http_post("/mcp", rpc("1", "ping")), 100).status, "200 OK");
  mcp_destroy(srv);
  srv = mcp_create(&a);
  mcp_poll(srv, 200);
  EXPECT_EQ(mcp_port(srv), MCP_PORT);
  mcp_destroy(srv);
}
