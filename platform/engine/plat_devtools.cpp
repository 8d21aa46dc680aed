#include "platform/plat_devtools.h"

#include "platform/engine/plat_engine_tap.h"
#include "platform/engine/plat_websocket.h"
#include "platform/plat_cdp_json.h"
#include "platform/plat_tcp.h"

#include <map>
#include <memory>
#include <random>
#include <set>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kMaxClients = 4;
constexpr size_t kHeadMax = 8192;

struct client {
  int sock = -1;
  bool upgraded = false;
  bool closing = false;            // close once what waits is sent
  ws_reader reader;
  std::string out;                 // bytes waiting for the socket
  size_t sent = 0;                 // how much of out has gone
  int64_t attach_id = -1;          // the attach request; its answer names the root session
  std::string root;                // the session attached to the page
  std::set<std::string> sessions;  // the root and the frames and workers attached under it
  std::map<int64_t, int64_t> ids;  // our id -> the front end's id
  std::vector<std::string> early;  // front-end messages that came before the session
};

}  // namespace

struct plat_devtools {
  plat_engine *engine = nullptr;
  int listener = -1;
  int port = 0;
  std::string token;
  std::vector<std::unique_ptr<client>> clients;
  plat_devtools_stats stats{};
};

static std::string make_token(void) {
  std::random_device rd;
  static const char hex[] = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 32; i++) t.push_back(hex[rd() & 15]);
  return t;
}

static bool same_text(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  unsigned diff = 0;
  for (size_t i = 0; i < a.size(); i++) diff |= (unsigned char)(a[i] ^ b[i]);
  return diff == 0;
}

// A header's value in an HTTP head (the first of that name, any case), "" when absent.
static std::string header(const std::string &head, const char *name) {
  size_t n = strlen(name);
  for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    size_t line = at + 2;
    if (head.size() >= line + n + 1 && strncasecmp(head.c_str() + line, name, n) == 0 && head[line + n] == ':') {
      size_t v = head.find_first_not_of(" \t", line + n + 1);
      size_t end = head.find("\r\n", line);
      if (v == std::string::npos || v > end) return "";
      size_t last = head.find_last_not_of(" \t", end - 1);
      return head.substr(v, last + 1 - v);
    }
  }
  return "";
}

static void drop(plat_devtools *d, client *c) {
  if (!c->root.empty() && d->engine) {
    std::string m = "{\"id\":" + std::to_string(plat_engine_new_id(d->engine)) +
                    ",\"method\":\"Target.detachFromTarget\",\"params\":{\"sessionId\":" + cdp_json_quoted(c->root) + "}}";
    plat_engine_send_message(d->engine, m);
  }
  plat_tcp_close(c->sock);
  c->sock = -1;
}

// The opening handshake: the front end's GET on the secret path from this user's engine.
static bool handshake(plat_devtools *d, client *c) {
  size_t end = c->reader.in.find("\r\n\r\n");
  if (end == std::string::npos) return c->reader.in.size() <= kHeadMax;
  std::string head = c->reader.in.substr(0, end + 2);
  c->reader.in.erase(0, end + 4);
  std::string want = "GET /devtools/" + d->token + " HTTP/1.1\r\n";
  std::string line = head.substr(0, head.find("\r\n") + 2);
  std::string origin = header(head, "Origin"), key = header(head, "Sec-WebSocket-Key");
  // A web page that guessed the port still has neither the path nor the front end's origin.
  bool ok = same_text(line, want) && !key.empty() && (origin.empty() || origin == "devtools://devtools") &&
            strcasecmp(header(head, "Upgrade").c_str(), "websocket") == 0;
  if (!ok) {
    d->stats.refused++;
    return false;
  }
  c->out += "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
            ws_accept_key(key) + "\r\n\r\n";
  c->upgraded = true;
  std::string target = plat_engine_target(d->engine);
  if (target.empty()) return false;
  c->attach_id = plat_engine_new_id(d->engine);
  return plat_engine_send_message(d->engine, "{\"id\":" + std::to_string(c->attach_id) +
                                                 ",\"method\":\"Target.attachToTarget\",\"params\":{\"targetId\":" +
                                                 cdp_json_quoted(target) + ",\"flatten\":true}}");
}

// A front-end message goes to the engine on the front end's session: its own id replaced by one of
// the link's, its root messages on the root session. Nothing it sends reaches the browser itself.
static void to_engine(plat_devtools *d, client *c, const std::string &text) {
  if (!cdp_json_valid(text)) return;
  cdp_span id = cdp_json_get(text, "id");
  std::string method = cdp_str(text, "method");
  if (id.empty() || method.empty()) return;
  std::string session = cdp_str(text, "sessionId");
  if (session.empty()) session = c->root;
  if (!c->sessions.count(session)) return;
  if (d->stats.methods.size() < 64) d->stats.methods.push_back(method);
  // The window draws the page from its own screencast, whose frames the link takes for the window
  // whatever session sent them: the front end's screencast stays off (answered, never started).
  if (method.rfind("Page.", 0) == 0 && method.find("creencast") != std::string::npos) {
    ws_frame_text(&c->out, "{\"id\":" + std::string(id) + ",\"result\":{}" +
                               (cdp_str(text, "sessionId").empty() ? "" : ",\"sessionId\":" + cdp_json_quoted(session)) + "}");
    return;
  }
  int64_t ours = plat_engine_new_id(d->engine);
  c->ids[ours] = cdp_json_int(id);
  std::string m = "{\"id\":" + std::to_string(ours) + ",\"method\":" + cdp_json_quoted(method);
  cdp_span params = cdp_json_get(text, "params");
  if (!params.empty()) m += ",\"params\":" + std::string(params);
  m += ",\"sessionId\":" + cdp_json_quoted(session) + "}";
  plat_engine_send_message(d->engine, m);
}

static void to_frontend(client *c, std::string m) {
  if (c->sock >= 0) ws_frame_text(&c->out, m);
}

// What the front end gets: the same message with its own id, and no session on root messages.
static std::string for_frontend(const client *c, const std::string &msg, const int64_t *id) {
  std::string m = "{";
  if (id) m += "\"id\":" + std::to_string(*id) + ",";
  for (const char *k : {"method", "params", "result", "error"}) {
    cdp_span v = cdp_json_get(msg, k);
    if (!v.empty()) m += "\"" + std::string(k) + "\":" + std::string(v) + ",";
  }
  std::string session = cdp_str(msg, "sessionId");
  if (!session.empty() && session != c->root) m += "\"sessionId\":" + cdp_json_quoted(session) + ",";
  m.back() = '}';
  return m;
}

static bool take(void *user, const std::string &msg) {
  auto *d = (plat_devtools *)user;
  cdp_span id = cdp_json_get(msg, "id");
  std::string session = cdp_str(msg, "sessionId");
  for (auto &cp : d->clients) {
    client *c = cp.get();
    if (!id.empty()) {
      int64_t n = cdp_json_int(id);
      if (n == c->attach_id) {
        c->attach_id = -1;
        c->root = cdp_str(msg, "result.sessionId");
        if (c->root.empty()) {
          c->closing = true;
          return true;
        }
        c->sessions.insert(c->root);
        d->stats.connected++;
        std::vector<std::string> early;
        early.swap(c->early);
        for (const std::string &t : early) to_engine(d, c, t);
        return true;
      }
      auto it = c->ids.find(n);
      if (it == c->ids.end()) continue;
      int64_t theirs = it->second;
      c->ids.erase(it);
      d->stats.answers++;
      to_frontend(c, for_frontend(c, msg, &theirs));
      return true;
    }
    std::string method = cdp_str(msg, "method");
    if (session.empty()) {
      // The root session's end is a browser event naming it.
      if (method == "Target.detachedFromTarget" && c->sessions.count(cdp_str(msg, "params.sessionId"))) {
        std::string gone = cdp_str(msg, "params.sessionId");
        c->sessions.erase(gone);
        if (gone == c->root) {
          c->root.clear();
          c->closing = true;
        }
        return true;
      }
      continue;
    }
    if (!c->sessions.count(session)) continue;
    if (method == "Target.attachedToTarget") c->sessions.insert(cdp_str(msg, "params.sessionId"));
    if (method == "Target.detachedFromTarget") c->sessions.erase(cdp_str(msg, "params.sessionId"));
    to_frontend(c, for_frontend(c, msg, nullptr));
    return true;
  }
  return false;
}

plat_devtools *plat_devtools_open(plat_engine *e) {
  if (!e) return nullptr;
  int s = plat_tcp_listen("127.0.0.1", 0, kMaxClients);
  if (s < 0) return nullptr;
  auto *d = new plat_devtools();
  d->engine = e;
  d->listener = s;
  d->port = plat_tcp_local_port(s);
  d->token = make_token();
  plat_engine_tap tap{d, take};
  plat_engine_set_tap(e, &tap);
  return d;
}

void plat_devtools_close(plat_devtools *d, bool engine_gone) {
  if (!d) return;
  if (engine_gone) d->engine = nullptr;
  for (auto &c : d->clients)
    if (c->sock >= 0) drop(d, c.get());
  plat_engine_set_tap(d->engine, nullptr);
  plat_tcp_close(d->listener);
  delete d;
}

std::string plat_devtools_frontend_url(const plat_devtools *d) {
  if (!d) return "";
  return "devtools://devtools/bundled/inspector.html?ws=127.0.0.1:" + std::to_string(d->port) + "/devtools/" + d->token;
}

static void accept_new(plat_devtools *d) {
  for (int i = 0; i < kMaxClients; i++) {
    int s = plat_tcp_accept(d->listener);
    if (s < 0) return;
    // Only this user's programs (its engine's front end) may inspect its pages.
    if (!plat_tcp_peer_same_user(s) || (int)d->clients.size() >= kMaxClients) {
      d->stats.refused++;
      plat_tcp_close(s);
      continue;
    }
    auto c = std::make_unique<client>();
    c->sock = s;
    d->clients.push_back(std::move(c));
  }
}

static void read_client(plat_devtools *d, client *c) {
  char buf[65536];
  for (int got = 0; got < (4 << 20);) {
    long n = plat_tcp_recv(c->sock, buf, sizeof buf);
    if (n == PLAT_TCP_NONE) break;
    if (n <= 0) {
      drop(d, c);
      return;
    }
    c->reader.in.append(buf, (size_t)n);
    got += (int)n;
  }
  if (!c->upgraded) {
    if (!handshake(d, c)) {
      drop(d, c);
      return;
    }
    if (!c->upgraded) return;
  }
  std::string message, reply;
  for (;;) {
    ws_take t = ws_read(&c->reader, &message, &reply);
    if (t == WS_NEED_MORE) break;
    if (t == WS_CLOSED) {
      ws_frame_close(&c->out);
      c->closing = true;
      break;
    }
    if (t == WS_MESSAGE) {
      if (c->root.empty()) c->early.push_back(message);
      else to_engine(d, c, message);
    }
  }
  c->out += reply;
}

static void send_client(plat_devtools *d, client *c) {
  while (c->sent < c->out.size()) {
    long n = plat_tcp_send(c->sock, c->out.data() + c->sent, c->out.size() - c->sent);
    if (n < 0) {
      drop(d, c);
      return;
    }
    if (n == 0) return;
    c->sent += (size_t)n;
  }
  c->out.clear();
  c->sent = 0;
  if (c->closing) drop(d, c);
}

void plat_devtools_poll(plat_devtools *d) {
  if (!d) return;
  accept_new(d);
  for (auto &c : d->clients) {
    if (c->sock >= 0) read_client(d, c.get());
    if (c->sock >= 0) send_client(d, c.get());
  }
  for (size_t i = 0; i < d->clients.size();) {
    if (d->clients[i]->sock < 0) {
      if (!d->clients[i]->root.empty() && d->stats.connected > 0) d->stats.connected--;
      d->clients.erase(d->clients.begin() + (long)i);
    } else {
      i++;
    }
  }
}

plat_devtools_stats plat_devtools_get_stats(const plat_devtools *d) { return d ? d->stats : plat_devtools_stats{}; }
