// UDP sockets for the loopback services: IPv4, non-blocking, close-on-exec, polled by the caller.
// Addresses are IPv4 in host byte order (0x7F000001 is 127.0.0.1); ports are 1 to 65535.
#pragma once
#include <cstdint>

constexpr uint32_t PLAT_UDP_LOOPBACK = 0x7F000001u;   // 127.0.0.1
constexpr uint32_t PLAT_UDP_ANY = 0u;                 // every local address
constexpr uint32_t PLAT_UDP_LOOPBACK_BCAST = 0x7FFFFFFFu;  // 127.255.255.255
constexpr uint32_t PLAT_UDP_BCAST = 0xFFFFFFFFu;      // 255.255.255.255

// Sockets. Open binds to addr:port (port 0 picks a free one) with broadcast sending allowed; no
// address reuse, so a port already taken fails. Returns the descriptor, or -1.
int plat_udp_open(uint32_t addr, int port);
void plat_udp_close(int sock);
int plat_udp_local_port(int sock);   // the bound port, or -1

// Receives one datagram without waiting: its length (0 is a valid empty datagram), or -1 when
// nothing is waiting or on an error. A longer datagram is cut to cap.
int plat_udp_recv(int sock, void *buf, int cap, uint32_t *from_addr, uint16_t *from_port);
// Sends one datagram; false when it was not sent (a full queue included).
bool plat_udp_send(int sock, uint32_t addr, int port, const void *data, int len);

// Checked receiving: from plat_udp_check_peers on, a thread of the layer reads the socket and
// checks each sender the moment its datagram arrives (before a short-lived sender has closed its
// socket); plat_udp_recv_checked hands the datagrams over without waiting, with the verdict.
// Without checking started it receives and checks in the caller. Stop before closing the socket.
bool plat_udp_check_peers(int sock);
void plat_udp_stop_checking(int sock);
int plat_udp_recv_checked(int sock, void *buf, int cap, uint32_t *from_addr, uint16_t *from_port, bool *same_user);

// Peer check: true when every socket of the kernel's UDP tables (IPv4 and IPv6) that can be the
// sender addr:port is owned by this process's user, and there is at least one. A sender on another
// host, or one owned by another user, gives false.
bool plat_udp_peer_is_same_user(uint32_t addr, uint16_t port);
// No socket of another user is bound to the sender's address and port (a zero count is fine).
bool plat_udp_no_foreign_sharer(uint32_t addr, uint16_t port);
// Receiver check for what this socket sends: true when the socket that receives a datagram sent
// from sock to addr:port is this user's and no socket of another user shares that address and
// port. The loopback broadcast is checked over every socket bound to the port; the LAN broadcast
// and addresses of other hosts are never this user's.
bool plat_udp_receiver_is_same_user(int sock, uint32_t addr, int port);
// The owner uid of the socket that receives what is sent to addr:port from this host: -1 when
// none is bound there, -2 when it cannot be told here.
long plat_udp_port_uid(uint32_t addr, int port);
// The parsing behind it, for tests: the table text, the sender and the uid to compare with.
bool plat_udp_table_all_owned(const char *table, bool v6, uint32_t addr, uint16_t port, uint32_t uid,
                              int *matches);
