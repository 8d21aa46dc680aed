#include "platform/plat_sockdiag.h"

#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One netlink socket per thread, kept for its life: opening one per lookup costs as much as the
// lookup. Replies are matched to their request by sequence number; a socket that failed or timed
// out is closed, so nothing from an old request can be read as the answer to a new one.
struct channel {
  int fd = -1;
  uint32_t seq = 0;
  ~channel() { drop(); }
  void drop() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  bool ready() {
    if (fd < 0) fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    return fd >= 0;
  }
  // Sends a request numbered with the next sequence number; false (socket dropped) when it fails.
  bool send(nlmsghdr *req, size_t len) {
    req->nlmsg_seq = ++seq;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, req, len, 0, (sockaddr *)&kernel, sizeof kernel) == (ssize_t)len) return true;
    drop();
    return false;
  }
  // The next datagram of replies; the kernel answers within the send, so one second means trouble.
  ssize_t receive(char *buf, size_t cap) {
    pollfd pf{fd, POLLIN, 0};
    ssize_t n = poll(&pf, 1, 1000) == 1 ? recv(fd, buf, cap, MSG_DONTWAIT) : -1;
    if (n <= 0) drop();
    return n;
  }
};
thread_local channel t_channel;

}  // namespace

long plat_sockdiag_owner(int protocol, bool v6, const void *src, uint16_t sport, const void *dst, uint16_t dport) {
  channel &ch = t_channel;
  if (!ch.ready()) return -2;
  struct {
    nlmsghdr nlh;
    inet_diag_req_v2 req;
  } msg{};
  msg.nlh.nlmsg_len = sizeof msg;
  msg.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.nlh.nlmsg_flags = NLM_F_REQUEST;
  msg.req.sdiag_family = v6 ? AF_INET6 : AF_INET;
  msg.req.sdiag_protocol = (uint8_t)protocol;
  msg.req.idiag_states = ~0u;
  msg.req.id.idiag_sport = htons(sport);
  msg.req.id.idiag_dport = htons(dport);
  std::memcpy(msg.req.id.idiag_src, src, v6 ? 16 : 4);
  std::memcpy(msg.req.id.idiag_dst, dst, v6 ? 16 : 4);
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  if (!ch.send(&msg.nlh, sizeof msg)) return -2;
  alignas(nlmsghdr) char buf[1024];
  for (;;) {
    ssize_t n = ch.receive(buf, sizeof buf);
    if (n <= 0) return -2;
    const nlmsghdr *h = (const nlmsghdr *)buf;
    if (n < (ssize_t)sizeof(nlmsghdr) || !NLMSG_OK(h, (size_t)n)) {
      ch.drop();
      return -2;
    }
    if (h->nlmsg_seq != ch.seq) continue;  // not this request's
    if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
      return (long)((const inet_diag_msg *)NLMSG_DATA(h))->idiag_uid;
    if (h->nlmsg_type == NLMSG_ERROR && h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
      int err = -((const nlmsgerr *)NLMSG_DATA(h))->error;
      return err == ENOENT ? -1 : -2;
    }
    ch.drop();
    return -2;
  }
}

bool plat_sockdiag_port_sockets(int protocol, bool v6, uint16_t port, plat_sockdiag_fn fn, void *user) {
  channel &ch = t_channel;
  if (!ch.ready()) return false;
  // The filter program: local port >= port, then local port <= port. A jump to the end accepts,
  // one four bytes past it rejects.
  struct {
    nlmsghdr nlh;
    inet_diag_req_v2 req;
    nlattr attr;
    inet_diag_bc_op ops[4];
  } msg{};
  msg.nlh.nlmsg_len = sizeof msg;
  msg.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  msg.req.sdiag_family = v6 ? AF_INET6 : AF_INET;
  msg.req.sdiag_protocol = (uint8_t)protocol;
  msg.req.idiag_states = ~0u;
  msg.attr.nla_len = (uint16_t)(sizeof msg.attr + sizeof msg.ops);
  msg.attr.nla_type = INET_DIAG_REQ_BYTECODE;
  msg.ops[0] = {INET_DIAG_BC_S_GE, 8, 20};
  msg.ops[1] = {0, 0, port};
  msg.ops[2] = {INET_DIAG_BC_S_LE, 8, 12};
  msg.ops[3] = {0, 0, port};
  if (!ch.send(&msg.nlh, sizeof msg)) return false;
  alignas(nlmsghdr) char buf[16384];
  for (;;) {
    ssize_t n = ch.receive(buf, sizeof buf);
    if (n <= 0) return false;
    for (const nlmsghdr *h = (const nlmsghdr *)buf; NLMSG_OK(h, (size_t)n); h = NLMSG_NEXT(h, n)) {
      if (h->nlmsg_seq != ch.seq) continue;  // not this request's
      if (h->nlmsg_type == NLMSG_DONE) return true;
      if (h->nlmsg_type == NLMSG_ERROR) {
        ch.drop();  // a dump cut short may leave parts behind
        return false;
      }
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
      const inet_diag_msg *d = (const inet_diag_msg *)NLMSG_DATA(h);
      if (ntohs(d->id.idiag_sport) != port) continue;  // the filter already kept only these
      fn(user, (const uint8_t *)d->id.idiag_src, d->idiag_uid);
    }
  }
}
