/*
 * Drives a send queue over one end of a Unix socket pair while the test plays the peer on the
 * other end. Messages are pushed from the test thread, and the peer either never reads, reads
 * everything, or closes. The checks cover order and framing, pushes that do not wait, and the
 * conditions that mark a queue lost.
 */
#include "platform/engine/cdp_send_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

struct pair_fixture : ::testing::Test {
  int fds[2] = {-1, -1};
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  void TearDown() override {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  // Waits (in small steps, up to a generous limit) until cond holds.
  static bool eventually(const std::function<bool()> &cond) {
    // 1200 steps of 25 ms give a condition about 30 seconds to hold.
    for (int i = 0; i < 1200; ++i) {
      if (cond()) return true;
      usleep(25000);
    }
    return false;
  }
};

TEST_F(pair_fixture, a_peer_that_never_reads_never_blocks_the_sender) {
  cdp_send_queue *q = cdp_send_queue_open(fds[0], cdp_send_limits{256u << 20, 60});
  // 600 messages of 64 KiB make 37.5 MiB, which stays under the 256 MiB bound, so no push may be
  // refused.
  std::string msg(64 * 1024, 'm');
  // Some hundred times what the socket holds: each push returns at once.
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(cdp_send_queue_push(q, msg)) << i;
  EXPECT_GT(cdp_send_queue_bytes(q), 10u << 20);
  EXPECT_FALSE(cdp_send_queue_lost(q));
  cdp_send_queue_close(q);  // does not wait for the peer either
}

TEST_F(pair_fixture, a_reading_peer_gets_every_message_in_order) {
  cdp_send_queue *q = cdp_send_queue_open(fds[0]);
  std::string got;
  std::thread reader([&] {
    char buf[65536];
    size_t zeros = 0;
    // Each message ends in one zero byte, so 2000 zeros mean that all 2000 messages have arrived.
    while (zeros < 2000) {
      ssize_t n = read(fds[1], buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) zeros += buf[i] == '\0';
      got.append(buf, (size_t)n);
    }
  });
  std::string expect;
  for (int i = 0; i < 2000; ++i) {
    std::string m = "{\"id\":" + std::to_string(i) + ",\"pad\":\"" + std::string((size_t)(i * 37 % 5000), 'p') + "\"}";
    ASSERT_TRUE(cdp_send_queue_push(q, m));
    expect += m;
    expect += '\0';
  }
  reader.join();
  EXPECT_EQ(got, expect);
  cdp_send_queue_close(q);
}

TEST_F(pair_fixture, a_peer_that_stays_full_or_gone_is_lost) {
  // Stalled: nothing taken for longer than the limit.
  cdp_send_queue *q = cdp_send_queue_open(fds[0], cdp_send_limits{64u << 20, 0.3});
  std::string msg(1 << 20, 's');
  // 4 MiB is far below the 64 MiB bound, so only the 0.3 second stall can lose this queue.
  for (int i = 0; i < 4; ++i) cdp_send_queue_push(q, msg);
  EXPECT_TRUE(eventually([&] { return cdp_send_queue_lost(q); }));
  EXPECT_FALSE(cdp_send_queue_push(q, "{}"));
  cdp_send_queue_close(q);
  // Over the bound: lost at once.
  q = cdp_send_queue_open(fds[0], cdp_send_limits{3u << 20, 60});
  bool refused = false;
  for (int i = 0; i < 8 && !refused; ++i) refused = !cdp_send_queue_push(q, msg);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(cdp_send_queue_lost(q));
  cdp_send_queue_close(q);
  // Gone: the peer closed.
  close(fds[1]);
  // Keeps TearDown from closing the same descriptor number again.
  fds[1] = -1;
  q = cdp_send_queue_open(fds[0]);
  cdp_send_queue_push(q, "{\"id\":1}");
  EXPECT_TRUE(eventually([&] { return cdp_send_queue_lost(q); }));
  cdp_send_queue_close(q);
}

}  // namespace
