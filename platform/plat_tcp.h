// Loopback TCP for the polled local services (the MCP server): listeners and connections are
// non-blocking and close-on-exec, sends never raise SIGPIPE, and a peer can be checked to belong
// to this user through the kernel's socket table.
#pragma once
#include <cstddef>

// Listening. Binds an IPv4 address ("127.0.0.1") and port (0 = the system picks) with SO_REUSEADDR,
// listens with the backlog and makes the socket non-blocking. Returns the socket, or -1.
int plat_tcp_listen(const char *ip4, int port, int backlog);
// The local port a socket is bound to, or -1.
int plat_tcp_local_port(int sock);

enum { PLAT_TCP_NONE = -1, PLAT_TCP_ERROR = -2 };
// Takes one waiting connection (non-blocking, close-on-exec). PLAT_TCP_NONE when none waits.
int plat_tcp_accept(int listener);

// Receives into buf. Returns bytes (> 0), 0 when the peer closed, PLAT_TCP_NONE when nothing waits,
// PLAT_TCP_ERROR on a failure.
long plat_tcp_recv(int sock, void *buf, size_t cap);
// Sends what the kernel takes now. Returns bytes sent (0 when it takes nothing now), PLAT_TCP_ERROR
// when the peer is gone or the send failed. Never raises SIGPIPE.
long plat_tcp_send(int sock, const void *data, size_t len);
void plat_tcp_shutdown_write(int sock);
void plat_tcp_close(int sock);

// True when the peer of a connected loopback socket is a socket of this process's user: the
// kernel's socket table (/proc/net/tcp, /proc/net/tcp6) names the owner of the peer's end.
// False when the peer's end is not found (another network namespace, or it is gone).
bool plat_tcp_peer_same_user(int sock);
// The owner uid of the socket at the other end of a loopback connection, or -1 when not found:
// a lookup by its ends through sock_diag, else (no netlink here) the text tables.
long plat_tcp_peer_uid(int sock);
long plat_tcp_peer_uid_tables(int sock);  // the text tables alone
// The owner uid of the socket that accepts connections to ip4:port (a listener on that address or
// on every address): -1 when none listens, -2 when it cannot be told here. Never connects.
long plat_tcp_listener_uid(const char *ip4, int port);

// Waits until one of the sockets can be read (or written, where want_write[i] is set), at most
// timeout seconds (0 = just look). Returns the number that are ready, 0 on timeout, -1 on error.
int plat_tcp_wait(const int *socks, const bool *want_write, int count, double timeout);

// A blocking client connection to an IPv4 address and port (tests, tools). Returns the socket or -1.
int plat_tcp_connect(const char *ip4, int port);
