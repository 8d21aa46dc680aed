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

long plat_sockdiag_owner(int protocol, bool v6, const void *src, uint16_t sport, const void *dst, uint16_t dport) {
  int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return -2;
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
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  long uid = -2;
  if (sendto(nl, &msg, sizeof msg, 0, (sockaddr *)&kernel, sizeof kernel) == (ssize_t)sizeof msg) {
    // The kernel answers within the send, so the reply is already waiting.
    alignas(nlmsghdr) char buf[1024];
    pollfd pf{nl, POLLIN, 0};
    ssize_t n = poll(&pf, 1, 1000) == 1 ? recv(nl, buf, sizeof buf, MSG_DONTWAIT) : -1;
    const nlmsghdr *h = (const nlmsghdr *)buf;
    if (n >= (ssize_t)sizeof(nlmsghdr) && NLMSG_OK(h, (size_t)n)) {
      if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        uid = (long)((const inet_diag_msg *)NLMSG_DATA(h))->idiag_uid;
      } else if (h->nlmsg_type == NLMSG_ERROR && h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
        int err = -((const nlmsgerr *)NLMSG_DATA(h))->error;
        uid = err == ENOENT ? -1 : -2;
      }
    }
  }
  close(nl);
  return uid;
}

bool plat_sockdiag_port_sockets(int protocol, bool v6, uint16_t port, plat_sockdiag_fn fn, void *user) {
  int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return false;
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
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  bool ok = false;
  if (sendto(nl, &msg, sizeof msg, 0, (sockaddr *)&kernel, sizeof kernel) == (ssize_t)sizeof msg) {
    alignas(nlmsghdr) char buf[16384];
    for (bool done = false; !done;) {
      pollfd pf{nl, POLLIN, 0};
      ssize_t n = poll(&pf, 1, 1000) == 1 ? recv(nl, buf, sizeof buf, MSG_DONTWAIT) : -1;
      if (n <= 0) break;
      for (const nlmsghdr *h = (const nlmsghdr *)buf; NLMSG_OK(h, (size_t)n); h = NLMSG_NEXT(h, n)) {
        if (h->nlmsg_type == NLMSG_DONE) {
          ok = done = true;
          break;
        }
        if (h->nlmsg_type == NLMSG_ERROR) {
          done = true;
          break;
        }
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
        const inet_diag_msg *d = (const inet_diag_msg *)NLMSG_DATA(h);
        if (ntohs(d->id.idiag_sport) != port) continue;  // the filter already kept only these
        fn(user, (const uint8_t *)d->id.idiag_src, d->idiag_uid);
      }
    }
  }
  close(nl);
  return ok;
}
