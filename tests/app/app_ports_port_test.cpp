// Another user holding the browser's fixed ports first: the window says so on its banner and on
// standard error, and its own MCP port is in the instance file.
#include "app/agent/mcp_app.h"
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_notice.h"
#include "app/host/webview.h"
#include "app/session.h"
#include "platform/plat_engine.h"
#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A loopback of this test's own, so the fixed ports are free whatever else runs on the machine.
bool private_loopback(void) {
  if (unshare(CLONE_NEWNET) != 0) return false;
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::strcpy(ifr.ifr_name, "lo");
  bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &ifr) == 0);
  if (s >= 0) close(s);
  return up;
}

TEST(AppPorts, AnotherUserOnTheFixedPortsIsShown) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a holder as another user";
  if (!private_loopback()) GTEST_SKIP() << "no network namespace of its own here";
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  int child = test_fork_as_nobody();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(hold[1]);
    int tcp = plat_tcp_listen("127.0.0.1", 9158, 4);
    int udp = plat_udp_open(PLAT_UDP_LOOPBACK, 9156);
    char c = tcp >= 0 && udp >= 0 ? 1 : 0;
    if (write(ready[1], &c, 1) != 1) _exit(3);
    if (read(hold[0], &c, 1) < 0) _exit(4);  // holds the ports until the test is done
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1) << "the holder could not take the ports";

  test_temp_dir dir;
  test_use_profile(dir);
  plat_engine_config cfg;
  cfg.broker_exe = std::string(WICK_BIN_DIR) + "/wickpane";
  webview_set_engine_config(&cfg);
  testing::internal::CaptureStderr();
  char *argv[] = {const_cast<char *>("wickpane"), const_cast<char *>("about:blank")};
  ASSERT_EQ(app_start(2, argv), -1);
  std::string said;
  // The two notices take turns on the banner, 4.5 s each.
  for (int i = 0; i < 4000 && said.find("9156") == std::string::npos; i++) {
    app_turn();
    std::string now = std::string(app_notice_title()) + "|" + app_notice_subtitle() + "\n";
    if (said.find(now) == std::string::npos) said += now;
    usleep(5000);
  }
  std::string err = testing::internal::GetCapturedStderr();
  int port = mcp_app_port();
  std::string instance = test_read_file(g_session.instance_file);
  EXPECT_EQ(app_shutdown(), 0);
  close(hold[1]);
  waitpid(child, nullptr, 0);

  EXPECT_NE(said.find("ANOTHER USER HOLDS PORT 9158|AGENTS: USE PORT " + std::to_string(port)), std::string::npos) << said;
  EXPECT_NE(said.find("ANOTHER USER HOLDS PORT 9156"), std::string::npos) << said;
  EXPECT_NE(err.find("TCP port 9158 on 127.0.0.1 (MCP, for agents) is held by another user, nobody"), std::string::npos) << err;
  EXPECT_NE(err.find("UDP port 9156 on 127.0.0.1 (the control service) is held by another user, nobody"),
            std::string::npos) << err;
  ASSERT_GT(port, 0);
  EXPECT_NE(port, 9158);
  EXPECT_NE(err.find("on port " + std::to_string(port)), std::string::npos) << err;
  EXPECT_NE(instance.find("\n" + std::to_string(port) + "\n"), std::string::npos) << instance;
}

}  // namespace
