// MCP server: listeners, connection slots, request framing and answers. The JSON-RPC methods are in
// mcp_rpc.cpp; the constant tool list in mcp_tools.cpp.
//
// A connection slot goes through these phases (one request per connection, then close):
//   READ     receiving the request; the limits below answer 408 / 413 / 431
//   PENDING  handed to the page actions; nothing more is read until mcp_reply_tool or 504 at 30 s
//   SEND     the answer goes out without blocking, across turns, until sent or 30 s pass
//   DRAIN    after a refusal that left input unread: read and drop it for up to 1 s, so the client
//            sees the status instead of a reset
#include "app/agent/mcp.h"
#include "app/agent/mcp_internal.h"

#include "app/agent/mcp_http.h"
#include "platform/plat_tcp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Time limits (seconds), each with its reason.
static const double RETRY_SECONDS = 3.0;     // a missing listener or shared listener is tried again
static const double SILENCE_SECONDS = 10.0;  // nothing received since the accept: 408
static const double REQUEST_SECONDS = 30.0;  // the whole request must arrive by then, however it trickles
static const double PENDING_SECONDS = 30.0;  // a page answer that never comes: 504
static const double SEND_SECONDS = 30.0;     // a client that never reads its answer is dropped
static const double DRAIN_SECONDS = 1.0;
static const double GRACE_SECONDS = 1.0;     // a connection this young may not have sent its request yet
static const double STALL_SECONDS = 2.0;     // an answer unread this long gives way to another stuck one

static const int ACCEPT_BUDGET = 16;         // connections taken per listener per turn
static const int RECV_BUDGET = 1 << 20;      // bytes read per connection per turn
static const int BUFFER_FIRST = 8192;

mcp_server *mcp_create(const mcp_options *options) {
  mcp_server *srv = new (std::nothrow) mcp_server();
  if (!srv) return nullptr;
  if (options) {
    srv->shared_port = options->port;
    srv->hooks = options->hooks;
    const char *id = options->instance_id;
    if (id && *id) snprintf(srv->instance_id, sizeof srv->instance_id, "%s", id);
  }
  srv->is_public = srv->instance_id[0] != 0;
  for (mcp_conn &c : srv->conns) c.sock = -1;
  return srv;
}

static void conn_free(mcp_conn *c) {
  plat_tcp_close(c->sock);
  free(c->buf);
  int serial = c->serial;
  *c = mcp_conn();
  c->sock = -1;
  c->serial = serial;
}

void mcp_destroy(mcp_server *srv) {
  if (!srv) return;
  for (mcp_conn &c : srv->conns)
    if (c.sock >= 0) conn_free(&c);
  plat_tcp_close(srv->listener);
  plat_tcp_close(srv->shared);
  delete srv;
}

int mcp_port(const mcp_server *srv) { return srv ? srv->port : 0; }
int mcp_shared_port(const mcp_server *srv) { return srv ? srv->shared_port : 0; }
bool mcp_has_shared_listener(const mcp_server *srv) { return srv && srv->shared >= 0; }

static void shared_port_busy(mcp_server *srv) {
  if (srv->hooks.shared_port_busy) srv->hooks.shared_port_busy(srv->hooks.user, srv->shared_port, srv->port);
}

bool mcp_listen(mcp_server *srv) {
  if (!srv || srv->listener >= 0) return srv && srv->listener >= 0;
  // A private window has no instance, so no path of its own and no instance file: it never listens,
  // and above all never takes the shared port from the public windows.
  if (!srv->is_public) return false;
  int s = plat_tcp_listen("127.0.0.1", srv->shared_port, MCP_SLOTS);
  bool shared_busy = s < 0 && srv->shared_port != 0;
  if (s < 0) s = plat_tcp_listen("127.0.0.1", 0, MCP_SLOTS);
  int port = s >= 0 ? plat_tcp_local_port(s) : 0;
  if (srv->shared_port == 0) srv->shared_port = port;  // tests: the picked port stands for 9158
  if (s >= 0 && (port <= 0 || (srv->hooks.record_port && !srv->hooks.record_port(srv->hooks.user, port)))) {
    plat_tcp_close(s);
    s = -1;
  }
  if (s >= 0) {
    srv->listener = s;
    srv->port = port;
  }
  if (shared_busy) shared_port_busy(srv);
  return s >= 0;
}

// --- Answers ---------------------------------------------------------------------------------------

static void conn_pump_send(mcp_conn *c, double now);

void mcp_send_http(mcp_server *srv, int slot, const char *status, const char *body, size_t body_len,
                   bool drain) {
  mcp_conn *c = &srv->conns[slot];
  if (c->sock < 0 || c->phase == MCP_PHASE_SEND || c->phase == MCP_PHASE_DRAIN) return;
  char head[256];
  int n = snprintf(head, sizeof head,
                   "HTTP/1.1 %s\r\nContent-Type: application/json\r\nContent-Length: %zu\r\n"
                   "Connection: close\r\n\r\n",
                   status, body_len);
  try {
    c->out.reserve((size_t)n + body_len);
    c->out.assign(head, (size_t)n);
    c->out.append(body, body_len);
  } catch (const std::bad_alloc &) {
    // No room for the answer: a short one that needs no memory beyond the head.
    static const char fail[] =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
        "Connection: close\r\n\r\n{}";
    c->out.clear();
    c->out.shrink_to_fit();
    plat_tcp_send(c->sock, fail, sizeof fail - 1);
    conn_free(c);
    return;
  }
  free(c->buf);
  c->buf = nullptr;
  c->len = c->cap = 0;
  c->answer_pending = false;
  c->drain = drain;
  c->phase = MCP_PHASE_SEND;
  c->phase_time = c->progress_time = srv->now;
  c->moved = 0;
  conn_pump_send(c, srv->now);
}

void mcp_send_status(mcp_server *srv, int slot, const char *status) {
  mcp_send_http(srv, slot, status, "{}", 2, false);
}

void mcp_reply_result(mcp_server *srv, int slot, const char *rpc_id, const char *result, size_t result_len) {
  std::string body;
  try {
    body.reserve(result_len + 64);
    body += "{\"jsonrpc\":\"2.0\",\"id\":";
    body += rpc_id;
    body += ",\"result\":";
    body.append(result, result_len);
    body += "}";
  } catch (const std::bad_alloc &) {
    mcp_send_status(srv, slot, "500 Internal Server Error");
    return;
  }
  mcp_send_http(srv, slot, "200 OK", body.data(), body.size(), false);
}

void mcp_reply_error(mcp_server *srv, int slot, const char *status, const char *rpc_id, int code,
                     const char *message) {
  char body[256];
  int n = snprintf(body, sizeof body, "{\"jsonrpc\":\"2.0\",\"id\":%s,\"error\":{\"code\":%d,\"message\":\"%s\"}}",
                   rpc_id && *rpc_id ? rpc_id : "null", code, message);
  mcp_send_http(srv, slot, status, body, (size_t)n, false);
}

int mcp_slot_of(const mcp_server *srv, int conn) {
  if (!srv || conn < 0) return -1;
  int slot = conn % MCP_SLOTS;
  const mcp_conn &c = srv->conns[slot];
  if (c.sock < 0 || c.serial != conn / MCP_SLOTS) return -1;
  return slot;
}

int mcp_conn_handle(const mcp_server *srv, int slot) { return slot + srv->conns[slot].serial * MCP_SLOTS; }

// --- One turn ----------------------------------------------------------------------------------------

static void conn_pump_send(mcp_conn *c, double now) {
  while (c->sent < c->out.size()) {
    long n = plat_tcp_send(c->sock, c->out.data() + c->sent, c->out.size() - c->sent);
    if (n < 0) {  // the client hung up
      conn_free(c);
      return;
    }
    if (n == 0) {
      if (now - c->phase_time > SEND_SECONDS) conn_free(c);
      return;
    }
    c->sent += (size_t)n;
    c->moved += (size_t)n;
    c->progress_time = now;
  }
  std::string().swap(c->out);
  c->sent = 0;
  plat_tcp_shutdown_write(c->sock);
  if (!c->drain) {
    conn_free(c);
    return;
  }
  c->phase = MCP_PHASE_DRAIN;
  c->phase_time = now;
}

static void conn_drain(mcp_conn *c, double now) {
  char sink[16384];
  for (int got = 0; got < RECV_BUDGET;) {
    long n = plat_tcp_recv(c->sock, sink, sizeof sink);
    if (n == PLAT_TCP_NONE) break;
    if (n <= 0) {  // the client closed: done
      conn_free(c);
      return;
    }
    got += (int)n;
  }
  if (now - c->phase_time > DRAIN_SECONDS) conn_free(c);
}

// The slot a newcomer takes when all are busy: the connection moving the fewest bytes per second
// (reading a request, sending an answer no one reads, or draining after one); connections younger
// than the grace only when every other is, the idlest of them. Those waiting for the page are
// kept: their requests are real calls. -1 when only those are left.
static int slot_to_give(const mcp_server *srv, double now) {
  int pick = -1;
  bool pick_young = true;
  double pick_rate = 0;
  for (int i = 0; i < MCP_SLOTS; i++) {
    const mcp_conn &c = srv->conns[i];
    if (c.sock < 0 || c.phase == MCP_PHASE_PENDING) continue;
    double age = now - (c.phase == MCP_PHASE_READ ? c.accepted : c.phase_time);
    bool young = c.phase == MCP_PHASE_READ && age < GRACE_SECONDS;
    double rate = c.phase == MCP_PHASE_DRAIN ? -1 : young ? 0 : (double)c.moved / (age > 0.001 ? age : 0.001);
    bool better = pick < 0 || (pick_young && !young) ||
                  (young == pick_young && (rate < pick_rate || (rate == pick_rate && c.progress_time <
                                                                                        srv->conns[pick].progress_time)));
    if (better) {
      pick = i;
      pick_young = young;
      pick_rate = rate;
    }
  }
  return pick;
}

// Answers no one reads: one may wait out its time, every other one stuck as long gives its slot up,
// so a client that never reads holds one slot, not all of them.
static void drop_stalled_answers(mcp_server *srv, double now) {
  int keep = -1;
  auto stalled = [&](const mcp_conn &c) {
    return c.sock >= 0 && c.phase == MCP_PHASE_SEND && now - c.progress_time >= STALL_SECONDS;
  };
  for (int i = 0; i < MCP_SLOTS; i++)
    if (stalled(srv->conns[i]) && (keep < 0 || srv->conns[i].progress_time > srv->conns[keep].progress_time)) keep = i;
  for (int i = 0; i < MCP_SLOTS; i++)
    if (i != keep && stalled(srv->conns[i])) {
      conn_free(&srv->conns[i]);
      srv->gave_way++;
    }
}

static void take_connection(mcp_server *srv, int sock, bool from_main, double now) {
  // Only this user's programs may drive the window: its pages are signed in as this user.
  if (!plat_tcp_peer_same_user(sock)) {
    plat_tcp_close(sock);
    srv->refused_foreign++;
    return;
  }
  int slot = -1;
  for (int i = 0; i < MCP_SLOTS && slot < 0; i++)
    if (srv->conns[i].sock < 0) slot = i;
  if (slot < 0) slot = slot_to_give(srv, now);
  if (slot < 0) {
    plat_tcp_close(sock);  // every slot waits for the page: refused, not queued
    return;
  }
  mcp_conn &c = srv->conns[slot];
  if (c.sock >= 0) {
    conn_free(&c);
    srv->gave_way++;
  }
  c.sock = sock;
  c.serial = (c.serial + 1) & 0x00ffffff;  // the handle (serial * slots + slot) stays an int
  c.own_port = from_main && srv->port != srv->shared_port;
  c.time = c.accepted = c.progress_time = now;
  c.phase = MCP_PHASE_READ;
}

static void accept_from(mcp_server *srv, int listener, bool from_main, double now) {
  if (listener < 0) return;
  for (int i = 0; i < ACCEPT_BUDGET; i++) {
    int s = plat_tcp_accept(listener);
    if (s < 0) return;
    take_connection(srv, s, from_main, now);
  }
}

// Receives what waits. False when the slot was freed (the peer closed before a whole request, or an error).
static bool conn_receive(mcp_server *srv, int slot) {
  mcp_conn *c = &srv->conns[slot];
  for (int got = 0; got < RECV_BUDGET;) {
    if (c->cap - c->len < 4096) {
      int cap = c->cap ? c->cap * 2 : BUFFER_FIRST;
      char *grown = (char *)realloc(c->buf, (size_t)cap);
      if (!grown) {
        mcp_send_status(srv, slot, "500 Internal Server Error");
        return false;
      }
      c->buf = grown;
      c->cap = cap;
    }
    long n = plat_tcp_recv(c->sock, c->buf + c->len, (size_t)(c->cap - c->len - 1));
    if (n == PLAT_TCP_NONE) break;
    if (n <= 0) {
      c->peer_closed = true;
      break;
    }
    c->len += (int)n;
    c->buf[c->len] = 0;
    got += (int)n;
    c->moved += (size_t)n;
    c->progress_time = srv->now;
  }
  return true;
}

static bool path_is(const char *buf, int len, const char *method_path) {
  return mcp_http_starts(buf, len, method_path);
}

static void conn_read(mcp_server *srv, int slot, double now) {
  mcp_conn *c = &srv->conns[slot];
  if (!conn_receive(srv, slot)) return;
  if (c->sock < 0) return;

  if (c->len == 0) {
    if (c->peer_closed) conn_free(c);
    else if (now - c->accepted > SILENCE_SECONDS) mcp_send_status(srv, slot, "408 Request Timeout");
    return;
  }
  int head_len = mcp_http_head_end(c->buf, c->len);
  if (head_len < 0 || head_len > MCP_HEAD_MAX) {
    if (c->len > MCP_HEAD_MAX || head_len > MCP_HEAD_MAX)
      mcp_send_http(srv, slot, "431 Request Header Fields Too Large", "{}", 2, true);
    else if (c->peer_closed) conn_free(c);
    else if (now - c->accepted > REQUEST_SECONDS) mcp_send_status(srv, slot, "408 Request Timeout");
    return;
  }
  mcp_http_head head;
  mcp_http_parse_head(c->buf, head_len, &head);
  if (head.length_negative || head.content_length > MCP_BODY_MAX) {
    mcp_send_http(srv, slot, "413 Payload Too Large", "{}", 2, true);
    return;
  }
  if (head.length_bad) {
    mcp_send_http(srv, slot, "400 Bad Request", "{}", 2, true);
    return;
  }
  long long whole = head_len + head.content_length;
  if (c->len < whole) {
    if (c->peer_closed) conn_free(c);
    else if (now - c->accepted > REQUEST_SECONDS) mcp_send_http(srv, slot, "408 Request Timeout", "{}", 2, true);
    else if (head.expect_continue && !c->continue_sent) {
      static const char go_on[] = "HTTP/1.1 100 Continue\r\n\r\n";
      plat_tcp_send(c->sock, go_on, sizeof go_on - 1);
      c->continue_sent = true;
    }
    return;
  }

  bool enabled = !srv->hooks.enabled || srv->hooks.enabled(srv->hooks.user);
  if (head.has_origin || !head.host_loopback || !enabled) {
    static const char body[] = "{\"error\":\"not from a page\"}";
    mcp_send_http(srv, slot, "403 Forbidden", body, sizeof body - 1, false);
    return;
  }
  if (path_is(c->buf, c->len, "GET /discover") || path_is(c->buf, c->len, "GET / ")) {
    mcp_send_describe(srv, slot);
    return;
  }
  char own_path[64];
  snprintf(own_path, sizeof own_path, "POST /mcp/%s ", srv->instance_id);
  bool accepted = (path_is(c->buf, c->len, "POST /mcp ") && !c->own_port) ||
                  (srv->is_public && path_is(c->buf, c->len, own_path));
  if (!accepted) {
    mcp_send_status(srv, slot, "405 Method Not Allowed");
    return;
  }
  if (!head.json_type) {
    mcp_send_status(srv, slot, "415 Unsupported Media Type");
    return;
  }
  if (head.has_protocol_version && !mcp_version_known(head.protocol_version)) {
    mcp_reply_error(srv, slot, "400 Bad Request", "null", -32600, "unsupported protocol version");
    return;
  }
  c->time = now;
  c->buf[whole] = 0;
  mcp_handle_rpc(srv, slot, c->buf + head_len, (size_t)head.content_length);
}

void mcp_poll(mcp_server *srv, double now) {
  if (!srv) return;
  srv->now = now;
  if (srv->listener < 0) {
    if (now < srv->retry_at) return;
    srv->retry_at = now + RETRY_SECONDS;
    if (!mcp_listen(srv)) return;
  }
  // A window on a port of its own keeps trying to take the shared port over, so agents that know
  // only the shared port reach it once the window that held it has gone.
  if (srv->port != 0 && srv->port != srv->shared_port && srv->shared < 0 && now >= srv->shared_retry_at) {
    srv->shared_retry_at = now + RETRY_SECONDS;
    srv->shared = plat_tcp_listen("127.0.0.1", srv->shared_port, MCP_SLOTS);
    if (srv->shared < 0) shared_port_busy(srv);
  }
  accept_from(srv, srv->listener, true, now);
  accept_from(srv, srv->shared, false, now);

  for (int i = 0; i < MCP_SLOTS; i++) {
    mcp_conn *c = &srv->conns[i];
    if (c->sock < 0) continue;
    switch (c->phase) {
      case MCP_PHASE_PENDING:
        if (now - c->time > PENDING_SECONDS) mcp_send_status(srv, i, "504 Gateway Timeout");
        break;
      case MCP_PHASE_SEND: conn_pump_send(c, now); break;
      case MCP_PHASE_DRAIN: conn_drain(c, now); break;
      default: conn_read(srv, i, now); break;
    }
  }
  drop_stalled_answers(srv, now);
}

int mcp_wait_sockets(const mcp_server *srv, int *socks, bool *want_write, int cap) {
  if (!srv) return 0;
  int n = 0;
  auto add = [&](int s, bool w) {
    if (s < 0 || n >= cap) return;
    socks[n] = s;
    if (want_write) want_write[n] = w;
    n++;
  };
  add(srv->listener, false);
  add(srv->shared, false);
  for (const mcp_conn &c : srv->conns) {
    if (c.sock < 0 || c.phase == MCP_PHASE_PENDING) continue;
    add(c.sock, c.phase == MCP_PHASE_SEND);
  }
  return n;
}

bool mcp_busy(const mcp_server *srv) {
  if (!srv) return false;
  for (const mcp_conn &c : srv->conns)
    if (c.sock >= 0) return true;
  return false;
}
