// Internal to the engine layer: bytes waiting for a non-blocking peer, for a single-threaded poll
// loop (the engine broker). Nothing here blocks; a peer that stops taking bytes is noticed by how
// long its data has waited without progress.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

struct cdp_outbox {
  std::string data;
  double stuck_since = 0;  // when the peer last took bytes (or data arrived in an empty box)
};

// Queues one message and its NUL.
void cdp_outbox_put(cdp_outbox *box, std::string_view msg, double now);
// Writes what the peer takes now (a socket or a pipe in non-blocking mode). False when it is gone.
bool cdp_outbox_flush(cdp_outbox *box, int fd, double now);
// Data has waited longer than `limit` seconds without the peer taking any, or exceeds max_bytes.
bool cdp_outbox_stuck(const cdp_outbox *box, double now, double limit, size_t max_bytes);
