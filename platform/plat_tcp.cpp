#include "platform/plat_tcp.h"

#include "platform/plat_sockdiag.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int plat_tcp_listen(const char *ip4, int port, int backlog) {
  if (port < 0 || port > 65535) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)port);
  if (inet_pton(AF_INET, ip4 ? ip4 : "127.0.0.1", &addr.sin_addr) != 1) return -1;
  int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // The server closes first, so its TIME_WAIT entries would keep the next window from binding.
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(s, (sockaddr *)&addr, sizeof addr) != 0 || listen(s, backlog) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int plat_tcp_local_port(int sock) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(sock, (sockaddr *)&addr, &len) != 0 || addr.sin_family != AF_INET) return -1;
  return ntohs(addr.sin_port);
}

int plat_tcp_accept(int listener) {
  for (;;) {
    int s = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s >= 0) return s;
    if (errno == EINTR) continue;
    // A connection reset while it waited is gone; the next one may still wait.
    if (errno == ECONNABORTED) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? PLAT_TCP_NONE : PLAT_TCP_ERROR;
  }
}

long plat_tcp_recv(int sock, void *buf, size_t cap) {
  for (;;) {
    ssize_t n = recv(sock, buf, cap, 0);
    if (n >= 0) return (long)n;
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? PLAT_TCP_NONE : PLAT_TCP_ERROR;
  }
}

long plat_tcp_send(int sock, const void *data, size_t len) {
  for (;;) {
    ssize_t n = send(sock, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return (long)n;
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : PLAT_TCP_ERROR;
  }
}

void plat_tcp_shutdown_write(int sock) {
  if (sock >= 0) shutdown(sock, SHUT_WR);
}

void plat_tcp_close(int sock) {
  if (sock >= 0) close(sock);
}

// One end of a connection as the kernel's table prints it.
struct tcp_end {
  bool v6;
  uint32_t addr[4];  // v4: addr[0]; v6: four words, as the table prints them
  unsigned port;
};

static bool end_from_sockaddr(const sockaddr_storage &ss, tcp_end *e) {
  memset(e, 0, sizeof *e);
  if (ss.ss_family == AF_INET) {
    const sockaddr_in *a = (const sockaddr_in *)&ss;
    memcpy(&e->addr[0], &a->sin_addr, 4);
    e->port = ntohs(a->sin_port);
    return true;
  }
  if (ss.ss_family == AF_INET6) {
    const sockaddr_in6 *a = (const sockaddr_in6 *)&ss;
    e->v6 = true;
    memcpy(e->addr, &a->sin6_addr, 16);
    e->port = ntohs(a->sin6_port);
    return true;
  }
  return false;
}

// The same end seen from a socket of the other family: an IPv4 address as ::ffff:a.b.c.d.
static tcp_end end_as_v6(const tcp_end &e) {
  if (e.v6) return e;
  tcp_end m{};
  m.v6 = true;
  m.addr[0] = 0;
  m.addr[1] = 0;
  const unsigned char mapped[4] = {0, 0, 0xff, 0xff};
  memcpy(&m.addr[2], mapped, 4);
  m.addr[3] = e.addr[0];
  m.port = e.port;
  return m;
}

// Parses "HEX:PORT" as the kernel prints it: each 32-bit word as %08X of its in-memory value.
static bool parse_end(const char *text, bool v6, tcp_end *e) {
  memset(e, 0, sizeof *e);
  e->v6 = v6;
  int words = v6 ? 4 : 1;
  for (int i = 0; i < words; i++) {
    char word[9];
    memcpy(word, text + i * 8, 8);
    word[8] = 0;
    char *stop = nullptr;
    e->addr[i] = (uint32_t)strtoul(word, &stop, 16);
    if (stop != word + 8) return false;
  }
  const char *colon = text + words * 8;
  if (*colon != ':') return false;
  char *stop = nullptr;
  e->port = (unsigned)strtoul(colon + 1, &stop, 16);
  return stop != colon + 1;
}

static bool same_end(const tcp_end &a, const tcp_end &b) {
  if (a.v6 != b.v6 || a.port != b.port) return false;
  return memcmp(a.addr, b.addr, a.v6 ? 16 : 4) == 0;
}

// Looks for the socket whose local end is `local` and remote end `remote` in one table file.
static long find_owner(const char *table, bool v6, const tcp_end &local, const tcp_end &remote) {
  FILE *f = fopen(table, "re");
  if (!f) return -1;
  char line[512];
  long uid = -1;
  if (!fgets(line, sizeof line, f)) {  // the column heads
    fclose(f);
    return -1;
  }
  // Most lines are other sockets: compare the local end's text before parsing a line.
  char want[48];
  if (v6)
    snprintf(want, sizeof want, "%08X%08X%08X%08X:%04X", local.addr[0], local.addr[1], local.addr[2], local.addr[3],
             local.port);
  else
    snprintf(want, sizeof want, "%08X:%04X", local.addr[0], local.port);
  while (fgets(line, sizeof line, f)) {
    if (!strstr(line, want)) continue;
    char loc[64], rem[64];
    unsigned st;
    char queues[40], timer[40];
    unsigned long retr, owner;
    if (sscanf(line, " %*d: %63s %63s %x %39s %39s %lx %lu", loc, rem, &st, queues, timer, &retr, &owner) != 7)
      continue;
    tcp_end l, r;
    if (!parse_end(loc, v6, &l) || !parse_end(rem, v6, &r)) continue;
    if (same_end(l, local) && same_end(r, remote)) {
      uid = (long)owner;
      break;
    }
  }
  fclose(f);
  return uid;
}

// Asks the kernel's socket table for one socket by its exact ends (sock_diag over netlink): a lookup,
// not a walk of every socket, so the answer costs the same however many connections the machine has.
// -1 when not found, -2 when netlink cannot be used here.
static long diag_owner(const tcp_end &local, const tcp_end &remote) {
  return plat_sockdiag_owner(IPPROTO_TCP, local.v6, local.addr, (uint16_t)local.port, remote.addr, (uint16_t)remote.port);
}

static bool ends_of(int sock, tcp_end *me, tcp_end *them) {
  sockaddr_storage mine{}, peer{};
  socklen_t ml = sizeof mine, pl = sizeof peer;
  if (getsockname(sock, (sockaddr *)&mine, &ml) != 0 || getpeername(sock, (sockaddr *)&peer, &pl) != 0) return false;
  return end_from_sockaddr(mine, me) && end_from_sockaddr(peer, them);
}

long plat_tcp_peer_uid_tables(int sock) {
  tcp_end me, them;
  if (!ends_of(sock, &me, &them)) return -1;
  if (!me.v6) {
    long uid = find_owner("/proc/net/tcp", false, them, me);
    if (uid >= 0) return uid;
  }
  // A peer on an IPv6 socket reaches an IPv4 listener through a mapped address.
  return find_owner("/proc/net/tcp6", true, end_as_v6(them), end_as_v6(me));
}

long plat_tcp_peer_uid(int sock) {
  tcp_end me, them;
  if (!ends_of(sock, &me, &them)) return -1;
  // The peer's socket has our peer address as its local end and our address as its remote end.
  long uid = diag_owner(them, me);
  return uid != -2 ? uid : plat_tcp_peer_uid_tables(sock);
}

bool plat_tcp_peer_same_user(int sock) {
  long uid = plat_tcp_peer_uid(sock);
  return uid >= 0 && (uid_t)uid == geteuid();
}

int plat_tcp_wait(const int *socks, const bool *want_write, int count, double timeout) {
  std::vector<pollfd> fds;
  fds.reserve((size_t)count);
  for (int i = 0; i < count; i++) {
    if (socks[i] < 0) continue;
    short ev = POLLIN;
    if (want_write && want_write[i]) ev |= POLLOUT;
    fds.push_back(pollfd{socks[i], ev, 0});
  }
  // ppoll: waits shorter than a millisecond are kept, not rounded up to one.
  if (timeout < 0) timeout = 0;
  timespec ts;
  ts.tv_sec = (time_t)timeout;
  ts.tv_nsec = (long)((timeout - (double)ts.tv_sec) * 1e9);
  for (;;) {
    int n = ppoll(fds.data(), fds.size(), &ts, nullptr);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

int plat_tcp_connect(const char *ip4, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)port);
  if (inet_pton(AF_INET, ip4 ? ip4 : "127.0.0.1", &addr.sin_addr) != 1) return -1;
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (connect(s, (sockaddr *)&addr, sizeof addr) != 0) {
    close(s);
    return -1;
  }
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

long plat_tcp_listener_uid(const char *ip4, int port) {
  in_addr a{};
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, ip4 ? ip4 : "127.0.0.1", &a) != 1) return -2;
  // The lookup goes from the listener's end; any remote end that has no connection finds it.
  in_addr remote{htonl(INADDR_LOOPBACK)};
  return plat_sockdiag_owner(IPPROTO_TCP, false, &a, (uint16_t)port, &remote, 1);
}
