// One exact lookup in the kernel's socket table (sock_diag over netlink): the owner of the socket
// with the given ends, found by hash rather than by walking every socket.
#pragma once
#include <cstdint>

// protocol: IPPROTO_TCP or IPPROTO_UDP. Addresses are in network byte order (4 bytes for IPv4,
// 16 for IPv6), ports in host order. Returns the owner's uid, -1 when there is no such socket,
// -2 when netlink cannot be used here.
long plat_sockdiag_owner(int protocol, bool v6, const void *src, uint16_t sport, const void *dst, uint16_t dport);

// Every socket bound to a local port, by one dump the kernel filters by port: fn gets each one's
// local address (network order, 4 or 16 bytes) and owner. False when netlink cannot be used here
// (fn may then have seen part of the answer).
using plat_sockdiag_fn = void (*)(void *user, const uint8_t *local_addr, uint32_t uid);
bool plat_sockdiag_port_sockets(int protocol, bool v6, uint16_t port, plat_sockdiag_fn fn, void *user);
