// Checked receiving: a thread per socket takes each datagram the moment it arrives and looks its
// sender up in the kernel's socket table right then. A polling loop would look a frame later, when
// a command-line sender (one datagram, then exit) has already closed its socket and can no longer
// be told apart from a foreign one, so it would be dropped.
#include "platform/plat_udp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <mutex>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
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
  int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return -2;
  struct {
    nlmsghdr nlh;
    inet_diag_req_v2 req;
  } msg{};
  msg.nlh.nlmsg_len = sizeof msg;
  msg.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.nlh.nlmsg_flags = NLM_F_REQUEST;
  msg.req.sdiag_family = AF_INET;
  msg.req.sdiag_protocol = IPPROTO_UDP;
  msg.req.idiag_states = ~0u;
  msg.req.id.idiag_src[0] = htonl(our_addr);
  msg.req.id.idiag_sport = htons(our_port);
  msg.req.id.idiag_dst[0] = htonl(addr);
  msg.req.id.idiag_dport = htons(port);
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  long uid = -2;
  if (sendto(nl, &msg, sizeof msg, 0, (sockaddr *)&kernel, sizeof kernel) == (ssize_t)sizeof msg) {
    alignas(nlmsghdr) char reply[1024];
    pollfd pf{nl, POLLIN, 0};
    ssize_t n = poll(&pf, 1, 1000) == 1 ? recv(nl, reply, sizeof reply, MSG_DONTWAIT) : -1;
    const nlmsghdr *h = (const nlmsghdr *)reply;
    if (n >= (ssize_t)sizeof(nlmsghdr) && NLMSG_OK(h, (size_t)n)) {
      if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
        uid = (long)((const inet_diag_msg *)NLMSG_DATA(h))->idiag_uid;
      else if (h->nlmsg_type == NLMSG_ERROR && h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)))
        uid = -((const nlmsgerr *)NLMSG_DATA(h))->error == ENOENT ? -1 : -2;
    }
  }
  close(nl);
  return uid;
}

bool read_table(const char *path, std::string *out) {
  out->clear();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[16384];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out->append(chunk, (size_t)n);
  close(fd);
  return true;
}

// No socket of another user shares the sender's address and port (two sockets may, with address
// reuse on both): the exact lookup names only one of them.
bool no_foreign_sharer(uint32_t addr, uint16_t port) {
  std::string table;
  uint32_t uid = (uint32_t)geteuid();
  if (!read_table("/proc/net/udp", &table) || !plat_udp_table_all_owned(table.c_str(), false, addr, port, uid, nullptr))
    return false;
  return !read_table("/proc/net/udp6", &table) ||
         plat_udp_table_all_owned(table.c_str(), true, addr, port, uid, nullptr);
}

bool sender_is_same_user(uint32_t our_addr, uint16_t our_port, uint32_t addr, uint16_t port) {
  if (port == 0) return false;
  long uid = diag_owner(our_addr, our_port, addr, port);
  if (uid == -2) return plat_udp_peer_is_same_user(addr, port);
  // The sender is known first (it may close at any moment), then checked for foreign sharers.
  return uid >= 0 && (uint32_t)uid == (uint32_t)geteuid() && no_foreign_sharer(addr, port);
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
