#include "platform/plat_sockdiag.h"
#include "platform/plat_udp.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A UDP socket on 127.0.0.1 that others may share (address reuse), on port (0: any).
int shared_socket(uint16_t port) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(PLAT_UDP_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(s, (sockaddr *)&a, sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// The same on every IPv6 address and, dual stack, every IPv4 one.
int shared_socket6(uint16_t port) {
  int s = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int one = 1, zero = 0;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_any;
  a.sin6_port = htons(port);
  if (bind(s, (sockaddr *)&a, sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

long owner_of(uint16_t port) {
  uint32_t lo = htonl(PLAT_UDP_LOOPBACK);
  return plat_sockdiag_owner(IPPROTO_UDP, false, &lo, 1, &lo, port);
}

// Lookups and dumps take turns on one thread's netlink socket: every answer is the one asked for,
// whatever came before it, and a socket of another user sharing a port is always seen.
TEST(PlatSockdiag, AnswersStayWithTheirQuestions) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hold a socket as another user";
  int mine = shared_socket(0), mine2 = shared_socket(0);
  ASSERT_GE(mine, 0);
  ASSERT_GE(mine2, 0);
  uint16_t port = (uint16_t)plat_udp_local_port(mine), port2 = (uint16_t)plat_udp_local_port(mine2);
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  int child = test_fork_as_nobody();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(hold[1]);
    // A sharer of the first port over IPv4, and one of the second over IPv6 (dual stack).
    int theirs = shared_socket(0), sharer = shared_socket(port), sharer6 = shared_socket6(port2);
    uint16_t ports[2] = {(uint16_t)plat_udp_local_port(theirs), (uint16_t)((sharer >= 0) | (sharer6 >= 0) << 1)};
    if (write(ready[1], ports, sizeof ports) != (ssize_t)sizeof ports) _exit(3);
    char c;
    (void)!read(hold[0], &c, 1);
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  uint16_t ports[2];
  ASSERT_EQ(read(ready[0], ports, sizeof ports), (ssize_t)sizeof ports);
  ASSERT_EQ(ports[1] & 1, 1) << "the other user could not share the port";
  bool v6 = ports[1] & 2;
  int gone = plat_udp_open(PLAT_UDP_LOOPBACK, 0);
  uint16_t free_port = (uint16_t)plat_udp_local_port(gone);
  plat_udp_close(gone);
  for (int round = 0; round < 50; ++round) {
    EXPECT_EQ(owner_of(ports[0]), 65534) << round;
    EXPECT_EQ(owner_of(free_port), -1) << round;
    EXPECT_FALSE(plat_udp_no_foreign_sharer(PLAT_UDP_LOOPBACK, port)) << round;
    EXPECT_TRUE(plat_udp_no_foreign_sharer(PLAT_UDP_LOOPBACK, free_port)) << round;
    EXPECT_FALSE(plat_udp_peer_is_same_user(PLAT_UDP_LOOPBACK, port)) << round;
    if (v6) {
      EXPECT_FALSE(plat_udp_no_foreign_sharer(PLAT_UDP_LOOPBACK, port2)) << round;
    }
  }
  if (!v6) std::printf("no IPv6 here: the dual-stack sharer was not tried\n");
  close(hold[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The other user gone, the port is this user's alone.
  EXPECT_TRUE(plat_udp_no_foreign_sharer(PLAT_UDP_LOOPBACK, port));
  EXPECT_TRUE(plat_udp_no_foreign_sharer(PLAT_UDP_LOOPBACK, port2));
  EXPECT_EQ(owner_of(port), (long)geteuid());
  close(mine);
  close(mine2);
  close(ready[0]);
}

}  // namespace
