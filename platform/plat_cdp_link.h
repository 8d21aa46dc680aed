// Internal to the engine layer: one channel of NUL-framed JSON messages (the engine's pipe pair, or
// the broker's socket). A reader thread splits incoming messages, queues them and wakes the UI
// thread with an SDL user event; the UI thread pops them. Sending is safe from any thread and never
// blocks: messages wait in a bounded queue (platform/engine/cdp_send_queue.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct cdp_link;

// Called on the reader thread for every message before it is queued; returning true consumes it
// (the screencast decodes its frames there, off the UI thread).
struct cdp_link_hook {
  void *user;
  bool (*on_message)(void *user, std::string &msg);
};

// Takes ownership of both descriptors (they may be the same socket). wake_event 0 = no SDL event.
cdp_link *cdp_link_open(int read_fd, int write_fd, uint32_t wake_event, cdp_link_hook hook);
bool cdp_link_send(cdp_link *link, std::string_view msg);
bool cdp_link_pop(cdp_link *link, std::string *msg);
// The reader saw the other end close (or an error), or the peer stopped taking what is sent (the
// send queue gave up); queued messages may still be waiting.
bool cdp_link_ended(cdp_link *link);
// Clears the wake-pending mark so the next message pushes a new SDL event (call before draining).
void cdp_link_rearm(cdp_link *link);
// Blocks up to `seconds` for a message or the end (for callers without an event loop).
void cdp_link_wait(cdp_link *link, double seconds);
void cdp_link_wake(cdp_link *link);  // pushes one wake event now (for answers made on the UI thread)
void cdp_link_close(cdp_link *link);

// Longest message accepted; a longer one ends the link (the engine never sends one that large).
constexpr size_t kCdpMaxMessage = 256u << 20;
