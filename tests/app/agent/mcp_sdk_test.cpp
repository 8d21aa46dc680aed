// The MCP TypeScript SDK's client (tests/app/mcp-client, installed by tools/test.sh with npm ci) runs
// its node:test script against a server polled here, as the main loop polls it.
#include "app/agent/mcp.h"
#include "platform/plat_clock.h"
#include "platform/plat_file.h"
#include "platform/plat_tcp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

static const char *fake_state(void *, const char *name, const char *, char *out, int cap) {
  if (std::string(name) != "state") return "{\"ok\":false,\"error\":\"unknown\"}";
  snprintf(out, (size_t)cap, "{\"ok\":true,\"url\":\"about:blank\",\"title\":\"\",\"loading\":false}");
  return out;
}

// Runs `node --test script` with the extra environment, polling the server until node ends.
static int run_node(mcp_server *srv, const std::string &script, const std::vector<std::string> &env_extra) {
  std::vector<std::string> env;
  for (char **e = environ; *e; e++) env.push_back(*e);
  for (const std::string &e : env_extra) env.push_back(e);
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string a0 = "node", a1 = "--test", a2 = "--test-reporter=spec", a3 = script;
  char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "node", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  double deadline = plat_seconds() + 150;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (plat_seconds() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    mcp_poll(srv, plat_seconds());
    int socks[16];
    bool wr[16];
    int n = mcp_wait_sockets(srv, socks, wr, 16);
    plat_tcp_wait(socks, wr, n, 0.005);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(McpSdk, OfficialClientTalksToTheServer) {
  std::string dir = std::string(WICK_SOURCE_DIR) + "/tests/app/mcp-client";
  if (!plat_dir_exists(dir + "/node_modules/@modelcontextprotocol/sdk"))
    GTEST_SKIP() << "the SDK is not installed: tools/test.sh runs npm ci in tests/app/mcp-client";
  mcp_options o{};
  o.port = 0;
  o.instance_id = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
  o.hooks.dispatch = fake_state;
  mcp_server *srv = mcp_create(&o);
  mcp_poll(srv, plat_seconds());
  ASSERT_GT(mcp_port(srv), 0);
  std::string url = "MCP_URL=http://127.0.0.1:" + std::to_string(mcp_port(srv)) + "/mcp";
  EXPECT_EQ(run_node(srv, dir + "/mcp_sdk.test.mjs", {url}), 0);
  mcp_destroy(srv);
}
