#include "platform/plat_udp.h"

#include "platform/plat_sockdiag.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int plat_udp_open(uint32_t addr, int port) {
  if (port < 0 || port > 65535) return -1;
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // NOTE: no SO_REUSEADDR: a second service on the same port must fail, as exclusive use asks.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons((uint16_t)port);
  sa.sin_addr.s_addr = htonl(addr);
  if (bind(s, (const sockaddr *)&sa, sizeof sa) != 0) {
    close(s);
    return -1;
  }
  return s;
}

void plat_udp_close(int sock) {
  if (sock >= 0) close(sock);
}

int plat_udp_local_port(int sock) {
  sockaddr_in sa{};
  socklen_t n = sizeof sa;
  if (sock < 0 || getsockname(sock, (sockaddr *)&sa, &n) != 0) return -1;
  return ntohs(sa.sin_port);
}

int plat_udp_recv(int sock, void *buf, int cap, uint32_t *from_addr, uint16_t *from_port) {
  if (sock < 0 || !buf || cap <= 0) return -1;
  sockaddr_in sa{};
  socklen_t n = sizeof sa;
  ssize_t got;
  do {
    got = recvfrom(sock, buf, (size_t)cap, 0, (sockaddr *)&sa, &n);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return -1;
  if (from_addr) *from_addr = sa.sin_family == AF_INET ? ntohl(sa.sin_addr.s_addr) : 0;
  if (from_port) *from_port = sa.sin_family == AF_INET ? ntohs(sa.sin_port) : 0;
  return (int)got;
}

bool plat_udp_send(int sock, uint32_t addr, int port, const void *data, int len) {
  if (sock < 0 || !data || len <= 0 || port < 1 || port > 65535) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons((uint16_t)port);
  sa.sin_addr.s_addr = htonl(addr);
  ssize_t w;
  do {
    w = sendto(sock, data, (size_t)len, MSG_NOSIGNAL, (const sockaddr *)&sa, sizeof sa);
  } while (w < 0 && errno == EINTR);
  return w == len;
}

// --- The kernel's socket tables --------------------------------------------------------------
// Lines of /proc/net/udp{,6}: "sl: LOCAL REMOTE st tx:rx tr:when retrnsmt uid timeout inode ...".
// LOCAL is the address as the kernel stores it (network order words printed as native hex) and
// the port in hex.

static const char *skip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

static const char *skip_field(const char *p) {
  while (*p && *p != ' ' && *p != '\t' && *p != '\n') p++;
  return skip_blanks(p);
}

static bool hex_word(const char *p, uint32_t *out) {
  uint32_t v = 0;
  for (int i = 0; i < 8; i++) {
    char c = p[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    v = v << 4 | (uint32_t)d;
  }
  *out = v;
  return true;
}

// Whether a table entry's local address can be the source addr (host order) of a datagram.
static bool local_matches(const char *p, bool v6, uint32_t addr, uint16_t port, const char **after) {
  uint32_t w[4] = {0, 0, 0, 0};
  int words = v6 ? 4 : 1;
  for (int i = 0; i < words; i++)
    if (!hex_word(p + 8 * i, &w[i])) return false;
  p += 8 * words;
  if (*p != ':') return false;
  char *end = nullptr;
  unsigned long lport = strtoul(p + 1, &end, 16);
  *after = end;
  if (lport != port) return false;
  if (!v6) return w[0] == 0 || ntohl(w[0]) == addr;
  bool wildcard = !w[0] && !w[1] && !w[2] && !w[3];
  bool mapped = !w[0] && !w[1] && w[2] == htonl(0xFFFFu) && (w[3] == 0 || ntohl(w[3]) == addr);
  return wildcard || mapped;
}

bool plat_udp_table_all_owned(const char *table, bool v6, uint32_t addr, uint16_t port, uint32_t uid,
                              int *matches) {
  if (!table) return true;
  const char *line = strchr(table, '\n');  // the heading
  while (line && *line) {
    line++;
    const char *p = skip_blanks(line);
    const char *next = strchr(line, '\n');
    if (*p && *p != '\n') {
      p = skip_field(p);  // "sl:"
      const char *after = p;
      if (local_matches(p, v6, addr, port, &after)) {
        p = skip_blanks(after);
        for (int i = 0; i < 5; i++) p = skip_field(p);  // remote, st, queues, timer, retransmits
        char *end = nullptr;
        unsigned long owner = strtoul(p, &end, 10);
        if (end == p) return false;  // unreadable entry: not trusted
        if (matches) (*matches)++;
        if (owner != uid) return false;
      }
    }
    line = next;
  }
  return true;
}

static bool read_proc(const char *path, std::string *out) {
  out->clear();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[16384];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(chunk, (size_t)n);
  }
  close(fd);
  return true;
}

bool plat_udp_peer_is_same_user(uint32_t addr, uint16_t port) {
  if (port == 0) return false;
  uint32_t uid = (uint32_t)geteuid();
  std::string table;
  int matches = 0;
  if (!read_proc("/proc/net/udp", &table)) return false;
  if (!plat_udp_table_all_owned(table.c_str(), false, addr, port, uid, &matches)) return false;
  // A kernel without IPv6 has no udp6 table; that is not a failure.
  if (read_proc("/proc/net/udp6", &table) &&
      !plat_udp_table_all_owned(table.c_str(), true, addr, port, uid, &matches))
    return false;
  return matches > 0;
}

// Two sockets may share an address and port (address reuse on both); the exact lookup of the
// checked receiver names only one of them, so a sender also needs no sharer of another user.
namespace {
struct sharers {
  bool v6;
  uint32_t addr;  // host order
  uint32_t uid;
  bool foreign;
};

// A socket that can receive from addr (its own address, the wildcard, or the v4-mapped form) and
// belongs to someone else.
void note_sharer(void *user, const uint8_t *local, uint32_t uid) {
  sharers *s = (sharers *)user;
  uint32_t w[4] = {0, 0, 0, 0};
  std::memcpy(w, local, s->v6 ? 16 : 4);
  bool matches;
  if (!s->v6) {
    matches = w[0] == 0 || ntohl(w[0]) == s->addr;
  } else {
    bool wildcard = !w[0] && !w[1] && !w[2] && !w[3];
    matches = wildcard || (!w[0] && !w[1] && w[2] == htonl(0xFFFFu) && (w[3] == 0 || ntohl(w[3]) == s->addr));
  }
  if (matches && uid != s->uid) s->foreign = true;
}
}  // namespace

// Bound IPv6 UDP sockets of this network namespace, as the kernel counts them; -1 when unknown.
// Reading the count costs a fraction of a dump, which walks every slot of the socket table.
static long udp6_in_use() {
  char buf[512];
  int fd = open("/proc/net/sockstat6", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return -1;
  buf[n] = 0;
  static const char key[] = "UDP6: inuse ";
  for (const char *line = buf; line && *line; line = strchr(line, '\n'), line = line ? line + 1 : nullptr) {
    if (strncmp(line, key, sizeof key - 1) != 0) continue;
    const char *d = line + sizeof key - 1;
    char *end = nullptr;
    long count = strtol(d, &end, 10);
    return end != d && (*end == '\n' || *end == ' ' || *end == 0) && count >= 0 ? count : -1;
  }
  return -1;
}

bool plat_udp_no_foreign_sharer(uint32_t addr, uint16_t port) {
  uint32_t uid = (uint32_t)geteuid();
  // The kernel's socket table filtered by port first; the /proc tables when netlink is not there.
  sharers v4{false, addr, uid, false}, v6{true, addr, uid, false};
  std::string table;
  if (plat_sockdiag_port_sockets(IPPROTO_UDP, false, port, note_sharer, &v4)) {
    if (v4.foreign) return false;
    if (udp6_in_use() == 0) return true;  // no IPv6 socket is bound anywhere, so none shares this port
    if (plat_sockdiag_port_sockets(IPPROTO_UDP, true, port, note_sharer, &v6)) return !v6.foreign;
    // A kernel without IPv6 has no udp6 table either: then no v6 sharer can exist.
    return !read_proc("/proc/net/udp6", &table) || plat_udp_table_all_owned(table.c_str(), true, addr, port, uid, nullptr);
  }
  if (!read_proc("/proc/net/udp", &table) || !plat_udp_table_all_owned(table.c_str(), false, addr, port, uid, nullptr))
    return false;
  return !read_proc("/proc/net/udp6", &table) ||
         plat_udp_table_all_owned(table.c_str(), true, addr, port, uid, nullptr);
}
