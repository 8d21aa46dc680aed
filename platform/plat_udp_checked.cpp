// Checked receiving: a thread per socket takes each datagram the moment it arrives and looks its
// sender up in the kernel's socket table right then. A polling loop would look a frame later, when
// a command-line sender (one datagram, then exit) has already closed its socket and can no longer
// be told apart from a foreign one, so it would be dropped.
#include "platform/plat_udp.h"

#include "platform/plat_sockdiag.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
struct datagram {
  std::vector<uint8_t> bytes;
  uint32_t addr;
  uint16_t port;
  bool same_user;
};

struct receiver {
  int sock;
  int stop_fd;
  std::thread thread;
  std::mutex lock;
  std::deque<datagram> queue;
};

constexpr size_t kQueueCap = 512;  // what waits for the UI thread; more is dropped
constexpr int kMaxDatagram = 65536;

std::mutex g_lock;
std::vector<receiver *> g_receivers;

receiver *find(int sock) {
  for (receiver *r : g_receivers)
    if (r->sock == sock) return r;
  return nullptr;
}

// The owner of the socket a datagram came from, by one exact lookup in the kernel's UDP table
// (sock_diag): the socket that would receive a reply sent from our end to the sender's, found by
// hash, not by walking the table, so the answer comes while the sender is still there.
// -1 when there is no such socket, -2 when netlink cannot be used here.
long diag_owner(uint32_t our_addr, uint16_t our_port, uint32_t addr, uint16_t port) {
  uint32_t src = htonl(our_addr), dst = htonl(addr);
  return plat_sockdiag_owner(IPPROTO_UDP, false, &src, our_port, &dst, port);
}

bool sender_is_same_user(uint32_t our_addr, uint16_t our_port, uint32_t addr, uint16_t port) {
  if (port == 0) return false;
  long uid = diag_owner(our_addr, our_port, addr, port);
  if (uid == -2) return plat_udp_peer_is_same_user(addr, port);
  // The sender is known first (it may close at any moment), then checked for foreign sharers.
  return uid >= 0 && (uint32_t)uid == (uint32_t)geteuid() && plat_udp_no_foreign_sharer(addr, port);
}

void run(receiver *r) {
  std::vector<uint8_t> buf(kMaxDatagram);
  sockaddr_in me{};
  socklen_t me_len = sizeof me;
  getsockname(r->sock, (sockaddr *)&me, &me_len);
  // A socket bound to every address answers from the loopback one.
  uint32_t our_addr = me.sin_addr.s_addr ? ntohl(me.sin_addr.s_addr) : PLAT_UDP_LOOPBACK;
  uint16_t our_port = ntohs(me.sin_port);
  pollfd fds[2] = {{r->sock, POLLIN, 0}, {r->stop_fd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    for (;;) {
      sockaddr_in sa{};
      socklen_t n = sizeof sa;
      ssize_t got = recvfrom(r->sock, buf.data(), buf.size(), MSG_DONTWAIT, (sockaddr *)&sa, &n);
      if (got < 0) break;
      datagram d;
      d.addr = sa.sin_family == AF_INET ? ntohl(sa.sin_addr.s_addr) : 0;
      d.port = sa.sin_family == AF_INET ? ntohs(sa.sin_port) : 0;
      d.same_user = sender_is_same_user(our_addr, our_port, d.addr, d.port);
      d.bytes.assign(buf.begin(), buf.begin() + got);
      std::lock_guard<std::mutex> hold(r->lock);
      if (r->queue.size() < kQueueCap) r->queue.push_back(std::move(d));
    }
  }
}
}  // namespace

bool plat_udp_check_peers(int sock) {
  if (sock < 0) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  if (find(sock)) return true;
  receiver *r = new receiver{};
  r->sock = sock;
  r->stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (r->stop_fd < 0) {
    delete r;
    return false;
  }
  r->thread = std::thread(run, r);
  g_receivers.push_back(r);
  return true;
}

void plat_udp_stop_checking(int sock) {
  receiver *r = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    r = find(sock);
    if (!r) return;
    std::erase(g_receivers, r);
  }
  uint64_t one = 1;
  (void)!write(r->stop_fd, &one, sizeof one);
  r->thread.join();
  close(r->stop_fd);
  delete r;
}

int plat_udp_recv_checked(int sock, void *buf, int cap, uint32_t *from_addr, uint16_t *from_port, bool *same_user) {
  if (sock < 0 || !buf || cap <= 0) return -1;
  receiver *r;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    r = find(sock);
  }
  uint32_t addr = 0;
  uint16_t port = 0;
  if (!r) {
    int n = plat_udp_recv(sock, buf, cap, &addr, &port);
    if (n >= 0 && same_user) *same_user = plat_udp_peer_is_same_user(addr, port);
    if (from_addr) *from_addr = addr;
    if (from_port) *from_port = port;
    return n;
  }
  datagram d;
  {
    std::lock_guard<std::mutex> hold(r->lock);
    if (r->queue.empty()) return -1;
    d = std::move(r->queue.front());
    r->queue.pop_front();
  }
  int n = (int)std::min(d.bytes.size(), (size_t)cap);
  std::memcpy(buf, d.bytes.data(), (size_t)n);
  if (from_addr) *from_addr = d.addr;
  if (from_port) *from_port = d.port;
  if (same_user) *same_user = d.same_user;
  return n;
}

bool plat_udp_receiver_is_same_user(int sock, uint32_t addr, int port) {
  if (sock < 0 || port <= 0 || port > 65535) return false;
  if (addr == PLAT_UDP_BCAST) return false;  // reaches other hosts, whose sockets cannot be looked at
  // The loopback broadcast reaches every socket bound to the port: each must be this user's.
  if (addr == PLAT_UDP_LOOPBACK_BCAST) return plat_udp_peer_is_same_user(addr, (uint16_t)port);
  sockaddr_in me{};
  socklen_t me_len = sizeof me;
  if (getsockname(sock, (sockaddr *)&me, &me_len) != 0) return false;
  uint32_t our_addr = me.sin_addr.s_addr ? ntohl(me.sin_addr.s_addr) : PLAT_UDP_LOOPBACK;
  long uid = diag_owner(our_addr, ntohs(me.sin_port), addr, (uint16_t)port);
  if (uid == -2) return plat_udp_peer_is_same_user(addr, (uint16_t)port);
  return uid >= 0 && (uint32_t)uid == (uint32_t)geteuid() && plat_udp_no_foreign_sharer(addr, (uint16_t)port);
}

long plat_udp_port_uid(uint32_t addr, int port) {
  if (port <= 0 || port > 65535) return -2;
  // The receiver of a datagram from a port no one sends from: only a socket bound there matches.
  return diag_owner(PLAT_UDP_LOOPBACK, 1, addr, (uint16_t)port);
}
