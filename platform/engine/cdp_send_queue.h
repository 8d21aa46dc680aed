// Internal to the engine layer: the writing half of a protocol link. Messages are queued and
// written by a thread of their own, so a peer that stops reading never blocks the caller (the UI
// thread, or the reader thread acknowledging frames). The queue is bounded: when it is full, or its
// oldest bytes have waited too long without the peer taking any, the link is treated as lost.
#pragma once
#include <cstddef>
#include <string_view>

struct cdp_send_queue;

struct cdp_send_limits {
  size_t max_bytes = 64u << 20;  // queued and not yet written
  double stall_seconds = 15;     // data waiting and not one byte taken for this long
};

// fd: the write end (a pipe or a socket); it is switched to non-blocking and stays the caller's.
cdp_send_queue *cdp_send_queue_open(int fd, cdp_send_limits limits = {});
// Appends one message and its NUL. False when the queue is lost (full, stalled or the peer gone).
bool cdp_send_queue_push(cdp_send_queue *q, std::string_view msg);
// The queue gave up: the peer is gone, stopped reading for too long, or the bound was reached.
bool cdp_send_queue_lost(cdp_send_queue *q);
// Waits up to `seconds` for what is queued to be written (before a close).
void cdp_send_queue_flush(cdp_send_queue *q, double seconds);
size_t cdp_send_queue_bytes(cdp_send_queue *q);  // queued and not yet written
// Stops the writer (what is still queued is dropped, wiped like every message once written); the
// descriptor is not closed.
void cdp_send_queue_close(cdp_send_queue *q);
