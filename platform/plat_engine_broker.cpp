#include "platform/plat_engine_broker.h"

#include "platform/engine/broker_ready.h"
#include "platform/plat_cdp_json.h"
#include "platform/plat_cdp_link.h"
#include "platform/plat_engine_proc.h"
#include "platform/engine/cdp_outbox.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A window that never connects, or a profile whose windows are all gone: how long the broker stays.
constexpr double kFirstClientWait = 20.0;
constexpr double kLastClientGrace = 1.5;
// A client that lets this much output pile up is stuck; it is dropped rather than stalling others.
constexpr size_t kMaxClientBacklog = 512u << 20;
// A peer (the engine or a window) that takes none of what waits for it this long has stopped; the
// broker never waits for it: a window is dropped, a stopped engine ends the broker like a lost one.
constexpr double kStuckPeer = 15.0;
constexpr size_t kMaxEngineBacklog = 256u << 20;

double now_s() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct client {
  int fd = -1;
  std::string in;
  cdp_outbox out;
  std::set<std::string> targets, contexts;
};

struct pending {
  int client;        // -1: the broker's own request
  int64_t orig_id;
  std::string method;
};

struct broker {
  plat_engine_process eng;
  std::string engine_in;
  cdp_outbox engine_out;
  int listen_fd = -1;
  std::map<int, client> clients;  // by fd
  std::map<int64_t, pending> waiting;
  std::map<std::string, int> session_owner;
  int64_t next_id = 1;
};

// Replaces the value text `old` (a view into msg) with `value`.
std::string splice(const std::string &msg, cdp_span old, const std::string &value) {
  size_t at = (size_t)(old.data() - msg.data());
  return msg.substr(0, at) + value + msg.substr(at + old.size());
}

// Queued; the poll loop writes it when the engine takes it, so a stopped engine blocks no one.
void engine_send(broker &b, const std::string &msg) { cdp_outbox_put(&b.engine_out, msg, now_s()); }

void own_request(broker &b, const char *method, const std::string &params) {
  int64_t id = b.next_id++;
  b.waiting[id] = pending{-1, 0, method};
  engine_send(b, "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params + "}");
}

void client_send(broker &b, int fd, const std::string &msg) {
  auto it = b.clients.find(fd);
  if (it == b.clients.end()) return;
  cdp_outbox_put(&it->second.out, msg, now_s());
}

void drop_client(broker &b, int fd) {
  auto it = b.clients.find(fd);
  if (it == b.clients.end()) return;
  // What the window made goes with it, so a crashed window leaves no page running.
  for (const std::string &t : it->second.targets) own_request(b, "Target.closeTarget", "{\"targetId\":" + cdp_json_quoted(t) + "}");
  for (const std::string &c : it->second.contexts)
    own_request(b, "Target.disposeBrowserContext", "{\"browserContextId\":" + cdp_json_quoted(c) + "}");
  for (auto s = b.session_owner.begin(); s != b.session_owner.end();)
    s = s->second == fd ? b.session_owner.erase(s) : std::next(s);
  for (auto &w : b.waiting)
    if (w.second.client == fd) w.second.client = -1;
  close(fd);
  b.clients.erase(it);
}

void from_client(broker &b, int fd, const std::string &msg) {
  if (!cdp_json_valid(msg)) return;
  cdp_span id = cdp_json_get(msg, "id");
  if (id.empty()) return;
  int64_t mine = b.next_id++;
  b.waiting[mine] = pending{fd, cdp_json_int(id), cdp_str(msg, "method")};
  engine_send(b, splice(msg, id, std::to_string(mine)));
}

void from_engine(broker &b, const std::string &msg) {
  if (!cdp_json_valid(msg)) return;
  cdp_span id = cdp_json_get(msg, "id");
  if (!id.empty()) {
    auto w = b.waiting.find(cdp_json_int(id));
    if (w == b.waiting.end()) return;
    pending p = w->second;
    b.waiting.erase(w);
    if (p.client < 0 || !b.clients.count(p.client)) return;
    client &c = b.clients[p.client];
    if (p.method == "Target.attachToTarget") {
      std::string s = cdp_str(msg, "result.sessionId");
      if (!s.empty()) b.session_owner[s] = p.client;
    } else if (p.method == "Target.createTarget") {
      std::string t = cdp_str(msg, "result.targetId");
      if (!t.empty()) c.targets.insert(t);
    } else if (p.method == "Target.createBrowserContext") {
      std::string t = cdp_str(msg, "result.browserContextId");
      if (!t.empty()) c.contexts.insert(t);
    }
    client_send(b, p.client, splice(msg, id, std::to_string(p.orig_id)));
    return;
  }
  std::string session = cdp_str(msg, "sessionId");
  std::string method = cdp_str(msg, "method");
  if (!session.empty()) {
    auto o = b.session_owner.find(session);
    if (o == b.session_owner.end()) return;
    // Frames and workers auto-attached under a window's session belong to that window.
    if (method == "Target.attachedToTarget") {
      std::string child = cdp_str(msg, "params.sessionId");
      if (!child.empty()) b.session_owner[child] = o->second;
    }
    client_send(b, o->second, msg);
    return;
  }
  if (method == "Target.detachedFromTarget") {
    std::string s = cdp_str(msg, "params.sessionId");
    auto o = b.session_owner.find(s);
    if (o != b.session_owner.end()) {
      client_send(b, o->second, msg);
      b.session_owner.erase(o);
    }
    return;
  }
  // Browser-wide events (targets appearing, changing, crashing) go to every window.
  for (auto &c : b.clients) client_send(b, c.first, msg);
}

// Splits NUL-framed messages off buf; returns false when a message is too large.
template <typename F>
bool split(std::string &buf, F &&each) {
  size_t start = 0;
  for (;;) {
    size_t z = buf.find('\0', start);
    if (z == std::string::npos) break;
    each(buf.substr(start, z - start));
    start = z + 1;
  }
  buf.erase(0, start);
  return buf.size() <= kCdpMaxMessage;
}

int listen_on(const std::string &path) {
  struct sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  unlink(path.c_str());
  mode_t old = umask(077);
  int rc = bind(fd, (struct sockaddr *)&addr, sizeof addr);
  umask(old);
  if (rc != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int plat_engine_broker_run(const std::string &udd, const std::string &binary, const std::vector<std::string> &args) {
  std::string sock = plat_engine_socket_path(udd);
  std::string lock_path = sock + ".lock";
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return 2;
  // One broker per profile: a second one waits for the first to end (it may be closing down).
  double until = now_s() + kFirstClientWait;
  while (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (now_s() > until) {
      close(lock_fd);
      return 3;
    }
    usleep(50000);
  }
  broker b;
  unsigned long code = 0;
  if (!plat_engine_launch(binary, udd, args, &b.eng, &code)) {
    close(lock_fd);
    return 4;
  }
  fcntl(b.eng.to_engine, F_SETFL, fcntl(b.eng.to_engine, F_GETFL) | O_NONBLOCK);
  b.listen_fd = listen_on(sock);
  if (b.listen_fd < 0) {
    plat_engine_kill(&b.eng, 2.0);
    close(lock_fd);
    return 5;
  }
  broker_ready_signal();
  double idle_since = now_s();
  double idle_limit = kFirstClientWait;
  bool engine_open = true;
  while (engine_open) {
    std::vector<struct pollfd> pf;
    pf.push_back({b.listen_fd, POLLIN, 0});
    pf.push_back({b.eng.from_engine, POLLIN, 0});
    pf.push_back({b.eng.to_engine, (short)(b.engine_out.data.empty() ? 0 : POLLOUT), 0});
    for (auto &c : b.clients) pf.push_back({c.first, (short)(POLLIN | (c.second.out.data.empty() ? 0 : POLLOUT)), 0});
    int rc = poll(pf.data(), pf.size(), 200);
    if (rc < 0 && errno != EINTR) break;
    if (pf[0].revents & POLLIN) {
      int fd = accept4(b.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        if (plat_engine_peer_is_me(fd)) b.clients[fd].fd = fd;
        else close(fd);
      }
    }
    if (pf[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char chunk[65536];
      ssize_t n = read(b.eng.from_engine, chunk, sizeof chunk);
      if (n <= 0 && !(n < 0 && errno == EINTR)) {
        engine_open = false;
      } else if (n > 0) {
        b.engine_in.append(chunk, (size_t)n);
        if (!split(b.engine_in, [&](const std::string &m) { from_engine(b, m); })) engine_open = false;
      }
    }
    std::vector<int> gone;
    for (size_t i = 3; i < pf.size(); ++i) {
      int fd = pf[i].fd;
      auto it = b.clients.find(fd);
      if (it == b.clients.end()) continue;
      client &c = it->second;
      if (pf[i].revents & POLLIN) {
        char chunk[65536];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
          gone.push_back(fd);
          continue;
        }
        if (n > 0) {
          c.in.append(chunk, (size_t)n);
          if (!split(c.in, [&](const std::string &m) { from_client(b, fd, m); })) gone.push_back(fd);
        }
      } else if (pf[i].revents & (POLLHUP | POLLERR)) {
        gone.push_back(fd);
        continue;
      }
    }
    double t = now_s();
    for (auto &[fd, c] : b.clients)
      if (!cdp_outbox_flush(&c.out, fd, t) || cdp_outbox_stuck(&c.out, t, kStuckPeer, kMaxClientBacklog)) gone.push_back(fd);
    if (!cdp_outbox_flush(&b.engine_out, b.eng.to_engine, t) ||
        cdp_outbox_stuck(&b.engine_out, t, kStuckPeer, kMaxEngineBacklog))
      break;
    for (int fd : gone) drop_client(b, fd);
    if (!b.clients.empty()) {
      idle_since = now_s();
      idle_limit = kLastClientGrace;
    } else if (now_s() - idle_since > idle_limit) {
      break;
    }
  }
  // Stop taking windows before the engine goes, so a new window starts a fresh broker.
  unlink(sock.c_str());
  close(b.listen_fd);
  for (auto &c : b.clients) close(c.first);
  b.clients.clear();
  if (engine_open) {
    engine_send(b, "{\"id\":" + std::to_string(b.next_id++) + ",\"method\":\"Browser.close\"}");
    cdp_outbox_flush(&b.engine_out, b.eng.to_engine, now_s());
  }
  plat_engine_kill(&b.eng, 3.0);
  close(b.eng.to_engine);
  close(b.eng.from_engine);
  close(lock_fd);
  return 0;
}

int plat_engine_broker_main(int argc, char **argv) {
  if (argc < 4 || strcmp(argv[1], PLAT_ENGINE_BROKER_ARG) != 0) return 2;
  // The broker has no terminal of its own; it must not die with the window that started it.
  setsid();
  broker_ready_take();
  std::vector<std::string> args(argv + 4, argv + argc);
  return plat_engine_broker_run(argv[2], argv[3], args);
}
