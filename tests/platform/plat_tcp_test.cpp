/*
 * Connects real loopback sockets and asks, from the accepted end, which user owns the other end.
 * Each owner test compares the general lookup with the tables variant and then the same-user
 * verdict, so the answers must agree. A last test sends to a closed peer and expects an error
 * return.
 */
#include "platform/plat_tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected pair on loopback: the client's end and the accepted end.
struct pair_fixture {
  int listener = -1, client = -1, server = -1;
  explicit pair_fixture(bool v6_client = false, int fsuid = -1) {
    listener = plat_tcp_listen("127.0.0.1", 0, 4);
    int port = plat_tcp_local_port(listener);
    // Linux gives a new socket the filesystem uid of its creator. Changing only that leaves
    // geteuid() as it was, and the listener, made earlier, keeps this user.
    if (fsuid >= 0) setfsuid((uid_t)fsuid);
    if (v6_client) {
      client = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = htons((uint16_t)port);
      // An IPv4-mapped address makes an IPv6 socket reach the IPv4 listener, so the two ends
      // belong to different address families.
      inet_pton(AF_INET6, "::ffff:127.0.0.1", &a.sin6_addr);
      if (connect(client, (sockaddr *)&a, sizeof a) != 0) {
        close(client);
        client = -1;
      }
    } else {
      client = plat_tcp_connect("127.0.0.1", port);
    }
    if (fsuid >= 0) setfsuid(geteuid());
    // Retries for about a second; on failure server stays -1, which the tests assert on.
    for (int i = 0; i < 1000 && server < 0; i++) {
      server = plat_tcp_accept(listener);
      if (server < 0) usleep(1000);
    }
  }
  ~pair_fixture() {
    plat_tcp_close(client);
    plat_tcp_close(server);
    plat_tcp_close(listener);
  }
};

}  // namespace

TEST(PlatTcp, PeerOwnerIsFoundBothWays) {
  for (bool v6 : {false, true}) {
    SCOPED_TRACE(v6 ? "IPv6 client with a mapped address" : "IPv4 client");
    pair_fixture p(v6);
    ASSERT_GE(p.server, 0);
    EXPECT_EQ(plat_tcp_peer_uid(p.server), (long)geteuid());
    EXPECT_EQ(plat_tcp_peer_uid_tables(p.server), (long)geteuid());
    EXPECT_TRUE(plat_tcp_peer_same_user(p.server));
  }
}

TEST(PlatTcp, AnotherUsersPeerIsNotThisUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a socket owned by another user";
  pair_fixture p(false, 65534);
  ASSERT_GE(p.server, 0);
  EXPECT_EQ(plat_tcp_peer_uid(p.server), 65534);
  EXPECT_EQ(plat_tcp_peer_uid_tables(p.server), 65534);
  EXPECT_FALSE(plat_tcp_peer_same_user(p.server));
}

TEST(PlatTcp, SendToAClosedPeerFailsWithoutSignal) {
  pair_fixture p;
  ASSERT_GE(p.server, 0);
  plat_tcp_close(p.client);
  // Keeps the destructor from closing the same descriptor number again.
  p.client = -1;
  std::string data(1 << 20, 'x');
  long r = 0;
  // An early send can succeed, because the peer's reset arrives only in answer to data; repeating
  // it brings out the error.
  for (int i = 0; i < 50 && r >= 0; i++) r = plat_tcp_send(p.server, data.data(), data.size());
  EXPECT_EQ(r, PLAT_TCP_ERROR);  // and the process is still here: no SIGPIPE
}
