/*
 * Runs a reader thread that splits incoming bytes at NULs, offers each message to the hook and
 * queues what the hook leaves for the owner to pop; outgoing messages go through a send queue. An
 * SDL event tells the owner to look, and repeats are held back until it rearms. The end of input
 * or a lost send queue shows in cdp_link_ended, and closing stops the thread and frees the link.
 */
#include "platform/plat_cdp_link.h"

#include "platform/engine/cdp_send_queue.h"
#include "platform/engine/engine_wake.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

struct cdp_link {
  int rfd = -1, wfd = -1;
  uint32_t wake_event = 0;
  cdp_link_hook hook{};
  std::thread reader;
  std::mutex mu;                // guards queue and ended
  std::condition_variable cv;
  std::deque<std::string> queue;
  bool ended = false;
  std::mutex write_mu;
  cdp_send_queue *out = nullptr;  // writes never block the sender
  std::atomic<bool> wake_pending{false};
  bool is_socket = false;
  int stop_pipe[2] = {-1, -1};  // written by close so the reader leaves its wait
};

static void push_wake(cdp_link *l) {
  if (!l->wake_event || l->wake_pending.exchange(true)) return;
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event ev{};
  ev.type = l->wake_event;
  ev.user.data1 = l;
  SDL_PushEvent(&ev);
  engine_wake_signal();
}

static void reader_main(cdp_link *l) {
  std::string buf;
  char chunk[65536];
  size_t scan = 0;
  for (;;) {
    struct pollfd pf[2] = {{l->rfd, POLLIN, 0}, {l->stop_pipe[0], POLLIN, 0}};
    int pr = poll(pf, 2, -1);
    if (pr < 0 && errno == EINTR) continue;
    // rfd's revents need no test: the poll has no timeout, so getting past here means read has
    // data, an end or an error to return.
    if (pr < 0 || (pf[1].revents & POLLIN)) break;
    ssize_t n = read(l->rfd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buf.append(chunk, (size_t)n);
    size_t start = 0;
    bool queued = false;
    for (;;) {
      // scan skips bytes already searched: from "ab\0cd", "ab" is taken, "cd" stays, and the next
      // search starts at 2.
      size_t z = buf.find('\0', scan);
      if (z == std::string::npos) break;
      std::string msg = buf.substr(start, z - start);
      start = z + 1;
      scan = start;
      // The hook runs on this thread without mu held; returning true keeps the message out of the
      // queue.
      if (l->hook.on_message && l->hook.on_message(l->hook.user, msg)) continue;
      std::lock_guard<std::mutex> g(l->mu);
      l->queue.push_back(std::move(msg));
      queued = true;
    }
    if (start) {
      buf.erase(0, start);
      scan = 0;
    }
    scan = buf.size();
    if (queued) {
      l->cv.notify_all();
      push_wake(l);
    }
    if (buf.size() > kCdpMaxMessage) break;
  }
  {
    std::lock_guard<std::mutex> g(l->mu);
    l->ended = true;
  }
  l->cv.notify_all();
  // Clears a wake still pending so that the end gets an event of its own.
  l->wake_pending = false;
  push_wake(l);
}

// Takes over both descriptors, which may be the same one, and closes them on failure too. The
// thread starts last because it uses the fields set here.
cdp_link *cdp_link_open(int read_fd, int write_fd, uint32_t wake_event, cdp_link_hook hook) {
  auto *l = new cdp_link;
  l->rfd = read_fd;
  l->wfd = write_fd;
  l->wake_event = wake_event;
  l->hook = hook;
  struct stat st{};
  l->is_socket = fstat(write_fd, &st) == 0 && S_ISSOCK(st.st_mode);
  if (pipe2(l->stop_pipe, O_CLOEXEC) != 0) {
    close(read_fd);
    if (write_fd != read_fd) close(write_fd);
    delete l;
    return nullptr;
  }
  l->out = cdp_send_queue_open(write_fd);
  if (!l->out) {
    close(read_fd);
    if (write_fd != read_fd) close(write_fd);
    close(l->stop_pipe[0]);
    close(l->stop_pipe[1]);
    delete l;
    return nullptr;
  }
  l->reader = std::thread(reader_main, l);
  return l;
}

bool cdp_link_send(cdp_link *l, std::string_view msg) {
  if (!l) return false;
  std::lock_guard<std::mutex> g(l->write_mu);
  if (l->wfd < 0) return false;
  if (cdp_send_queue_push(l->out, msg)) return true;
  // The peer stopped reading for good: wake the owner so its pump sees the end.
  cdp_link_wake(l);
  return false;
}

bool cdp_link_pop(cdp_link *l, std::string *msg) {
  if (!l) return false;
  std::lock_guard<std::mutex> g(l->mu);
  if (l->queue.empty()) return false;
  *msg = std::move(l->queue.front());
  l->queue.pop_front();
  return true;
}

// Can be true while messages still wait in the queue, so pop those before giving up the link.
bool cdp_link_ended(cdp_link *l) {
  if (!l) return true;
  {
    std::lock_guard<std::mutex> g(l->mu);
    if (l->ended) return true;
  }
  return cdp_send_queue_lost(l->out);
}

// Call it before draining with cdp_link_pop: a message queued between the drain and a later rearm
// would push no event.
void cdp_link_rearm(cdp_link *l) {
  if (l) l->wake_pending = false;
}

// Returns at once when a message waits or the reader has ended; cdp_link_wake does not cut it
// short.
void cdp_link_wait(cdp_link *l, double seconds) {
  if (!l) return;
  std::unique_lock<std::mutex> g(l->mu);
  l->cv.wait_for(g, std::chrono::duration<double>(seconds), [&] { return !l->queue.empty() || l->ended; });
}

void cdp_link_wake(cdp_link *l) {
  if (!l) return;
  l->wake_pending = false;
  push_wake(l);
}

// Must not be called from the hook, which runs on the very thread joined here. Messages not yet
// popped are dropped.
void cdp_link_close(cdp_link *l) {
  if (!l) return;
  // What was sent last (closing the page, ending the engine) gets a moment to go out.
  cdp_send_queue_flush(l->out, 0.5);
  cdp_send_queue_close(l->out);
  {
    std::lock_guard<std::mutex> g(l->write_mu);
    // Shutting the socket (or closing our write end) makes the peer end; the reader then sees EOF.
    if (l->is_socket) shutdown(l->wfd, SHUT_RDWR);
    if (l->wfd != l->rfd) close(l->wfd);
    l->wfd = -1;
  }
  char one = 1;
  if (write(l->stop_pipe[1], &one, 1) < 0) {
  }
  // The reader has to be gone before rfd and the pipe are closed, or it could poll a descriptor
  // number already reused.
  if (l->reader.joinable()) l->reader.join();
  close(l->rfd);
  close(l->stop_pipe[0]);
  close(l->stop_pipe[1]);
  delete l;
}
