#include "platform/engine/cdp_send_queue.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Messages may carry secrets (typed passwords, sign-in answers): no copy stays in freed memory.
void wipe(std::string &s) {
  if (!s.empty()) explicit_bzero(&s[0], s.size());
}

double now_s() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct cdp_send_queue {
  int fd = -1;
  bool is_socket = false;
  cdp_send_limits limits;
  std::mutex mu;  // guards everything below
  std::condition_variable cv;
  std::deque<std::string> queue;
  size_t bytes = 0;
  size_t front_done = 0;  // bytes of the front message already written
  bool stop = false, lost = false;
  std::thread writer;
  int stop_pipe[2] = {-1, -1};
};

// Writes what it can of the front message; false when the peer is gone.
static bool write_some(cdp_send_queue *q, const std::string &m, size_t *done) {
  for (;;) {
    const char *p = m.data() + *done;
    size_t left = m.size() - *done;
    if (!left) return true;
    ssize_t n = q->is_socket ? send(q->fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT) : write(q->fd, p, left);
    if (n > 0) {
      *done += (size_t)n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

static void writer_main(cdp_send_queue *q) {
  std::unique_lock<std::mutex> g(q->mu);
  double waiting_since = 0;  // when the peer last took bytes, while bytes wait
  for (;;) {
    q->cv.wait(g, [&] { return q->stop || q->lost || !q->queue.empty(); });
    if (q->stop || q->lost) return;
    // The front message is only ever taken by this thread, so it can be written unlocked.
    std::string &m = q->queue.front();
    size_t done = q->front_done;
    g.unlock();
    bool alive = write_some(q, m, &done);
    g.lock();
    size_t wrote = done - q->front_done;
    q->front_done = done;
    q->bytes -= wrote;
    if (!alive) {
      q->lost = true;
      q->cv.notify_all();
      return;
    }
    if (done == m.size()) {
      wipe(q->queue.front());
      q->queue.pop_front();
      q->front_done = 0;
      waiting_since = 0;
      q->cv.notify_all();
      continue;
    }
    double t = now_s();
    if (wrote || waiting_since == 0) waiting_since = t;
    if (t - waiting_since > q->limits.stall_seconds) {
      q->lost = true;
      q->cv.notify_all();
      return;
    }
    // The peer is not taking bytes: wait until it can, or until stopped, checking the stall now and then.
    g.unlock();
    struct pollfd pf[2] = {{q->fd, POLLOUT, 0}, {q->stop_pipe[0], POLLIN, 0}};
    int pr = poll(pf, 2, 250);
    g.lock();
    if (pr > 0 && (pf[0].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(pf[0].revents & POLLOUT)) {
      q->lost = true;
      q->cv.notify_all();
      return;
    }
  }
}

cdp_send_queue *cdp_send_queue_open(int fd, cdp_send_limits limits) {
  auto *q = new cdp_send_queue;
  q->fd = fd;
  q->limits = limits;
  struct stat st{};
  q->is_socket = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  if (pipe2(q->stop_pipe, O_CLOEXEC) != 0) {
    delete q;
    return nullptr;
  }
  // A socket is shared with the reader, which polls before it reads; MSG_DONTWAIT covers it.
  if (!q->is_socket) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  q->writer = std::thread(writer_main, q);
  return q;
}

bool cdp_send_queue_push(cdp_send_queue *q, std::string_view msg) {
  if (!q) return false;
  std::lock_guard<std::mutex> g(q->mu);
  if (q->lost || q->stop) return false;
  if (q->bytes + msg.size() + 1 > q->limits.max_bytes) {
    // A peer this far behind is not coming back; the owner starts over.
    q->lost = true;
    q->cv.notify_all();
    return false;
  }
  std::string framed;
  framed.reserve(msg.size() + 1);
  framed.append(msg);
  framed += '\0';
  q->bytes += framed.size();
  q->queue.push_back(std::move(framed));
  q->cv.notify_all();
  return true;
}

bool cdp_send_queue_lost(cdp_send_queue *q) {
  if (!q) return true;
  std::lock_guard<std::mutex> g(q->mu);
  return q->lost;
}

size_t cdp_send_queue_bytes(cdp_send_queue *q) {
  if (!q) return 0;
  std::lock_guard<std::mutex> g(q->mu);
  return q->bytes;
}

void cdp_send_queue_flush(cdp_send_queue *q, double seconds) {
  if (!q) return;
  std::unique_lock<std::mutex> g(q->mu);
  q->cv.wait_for(g, std::chrono::duration<double>(seconds), [&] { return q->queue.empty() || q->lost; });
}

void cdp_send_queue_close(cdp_send_queue *q) {
  if (!q) return;
  {
    std::lock_guard<std::mutex> g(q->mu);
    q->stop = true;
  }
  q->cv.notify_all();
  char one = 1;
  (void)!write(q->stop_pipe[1], &one, 1);
  if (q->writer.joinable()) q->writer.join();
  for (std::string &m : q->queue) wipe(m);
  close(q->stop_pipe[0]);
  close(q->stop_pipe[1]);
  delete q;
}
