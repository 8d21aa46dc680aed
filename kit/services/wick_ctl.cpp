// Control service: the object, the socket and the receiving of datagrams.
#include "kit/services/wick_ctl_internal.h"
#include "kit/services/wick_flow.h"
#include "platform/plat_udp.h"

#include <cstdio>
#include <cstring>

static constexpr double kRetry = 5.0;

// Copies text cut to the capacity (the cut is intended; never a format).
static void copy_text(char *dst, size_t cap, const char *src) {
  size_t n = src ? strnlen(src, cap - 1) : 0;
  if (n) memcpy(dst, src, n);
  dst[n] = 0;
}

void wick_ctl_init(wick_ctl *ctl, const char *app, int port, const char *version,
                   const wick_ctl_route *routes, int route_count) {
  if (!ctl) return;
  memset(ctl, 0, sizeof *ctl);
  copy_text(ctl->app, sizeof ctl->app, app);
  copy_text(ctl->version, sizeof ctl->version, version);
  ctl->port = port;
  ctl->routes = routes;
  ctl->route_count = routes && route_count > 0 ? route_count : 0;
  ctl->sock = -1;
  ctl->feedback_port = port + 1;
  ctl->announce_port = WICK_CTL_ANNOUNCE_PORT;
  ctl->listener_port = WICK_CTL_LISTENER_PORT;
}

bool wick_ctl_is_open(const wick_ctl *ctl) { return ctl && ctl->sock >= 0; }

static void close_socket(wick_ctl *ctl) {
  if (ctl->sock >= 0) {
    plat_udp_stop_checking(ctl->sock);
    plat_udp_close(ctl->sock);
  }
  ctl->sock = -1;
  memset(ctl->peers, 0, sizeof ctl->peers);
}

void wick_ctl_close(wick_ctl *ctl) {
  if (!ctl) return;
  close_socket(ctl);
  ctl->net_started = 0;  // POSIX sockets need no start-up; kept for the object's life cycle
}

bool wick_ctl_tick(wick_ctl *ctl, double now, bool enabled, bool lan) {
  if (!ctl || ctl->port <= 0) return false;
  ctl->now = now;
  ctl->polled = 0;
  if (!enabled) {
    close_socket(ctl);
    ctl->open_failed = 0;
    return false;
  }
  if (ctl->sock >= 0 && (uint8_t)lan != ctl->lan) close_socket(ctl);
  ctl->lan = lan;
  if (ctl->sock < 0) {
    if (now < ctl->retry_at) return false;
    ctl->net_started = 1;
    int s = ctl->port <= 65535 ? plat_udp_open(lan ? PLAT_UDP_ANY : PLAT_UDP_LOOPBACK, ctl->port) : -1;
    if (s < 0) {
      ctl->open_failed = 1;
      ctl->retry_at = now + kRetry;
      return false;
    }
    plat_udp_check_peers(s);
    ctl->last_state[0] = 0;
    ctl->next_announce = now;
    ctl->sock = s;
    ctl->open_failed = 0;
    ctl->state_requested = 1;
  }
  if (now >= ctl->next_announce) {
    wick_ctl_send_announce(ctl);
    ctl->next_announce = now + 30.0;
  }
  if (ctl->state_requested || now >= ctl->next_publish) {
    ctl->next_publish = now + 1.0;
    return true;
  }
  return false;
}

// The recent-addresses ring: the application may show it; the service never reads it.
static void note_recent(wick_ctl *ctl, const char *address, const char *args) {
  if (!address[0]) return;
  wick_ctl_recent *last = &ctl->recent[(ctl->recent_next + WICK_CTL_RECENT - 1) % WICK_CTL_RECENT];
  // Compared as stored (cut to 95), so long addresses coalesce too.
  if (last->count > 0 && strncmp(last->address, address, sizeof last->address - 1) == 0) {
    last->count++;
  } else {
    last = &ctl->recent[ctl->recent_next];
    ctl->recent_next = (ctl->recent_next + 1) % WICK_CTL_RECENT;
    copy_text(last->address, sizeof last->address, address);
    last->count = 1;
  }
  last->seen = ctl->now;
  copy_text(last->args, sizeof last->args, args);
}

// Who sent a command, as the activity log names it.
static const char *sender_kind(const wick_ctl_cmd *cmd) {
  return (cmd->sender_addr >> 24) == 127 ? "agent" : "controller";
}

// The activity-log commands. Without a started log (the browser never starts one) flow.on answers
// that it is off and flow.mark that nothing was kept.
static void answer_flow(wick_ctl *ctl, const wick_ctl_cmd *cmd) {
  if (!strcmp(cmd->name, "flow.on")) {
    double v;
    if (wick_ctl_arg_number(cmd->args, "value", &v)) wick_flow_set_on(v != 0);
    ctl->flow_on = wick_flow_is_on();
    wick_ctl_reply(ctl, cmd, ctl->flow_on ? "{\"ok\":true,\"on\":true}" : "{\"ok\":true,\"on\":false}");
    return;
  }
  static char text[2048];
  if (!wick_ctl_arg_string(cmd->args, "text", text, sizeof text) &&
      !wick_ctl_arg_string(cmd->args, "value", text, sizeof text))
    text[0] = 0;
  bool on = wick_flow_is_on();
  if (on) wick_flow_mark(text, sender_kind(cmd));
  wick_ctl_reply(ctl, cmd, on ? "{\"ok\":true}" : "{\"ok\":false}");
}

bool wick_ctl_poll(wick_ctl *ctl, wick_ctl_cmd *cmd) {
  if (!ctl || ctl->sock < 0 || !cmd) return false;
  if (ctl->pending_set) {
    *cmd = ctl->pending;
    ctl->pending_set = 0;
    return true;
  }
  for (;;) {
    // NOTE: each datagram costs a read of the kernel's socket tables; what is left waits a frame.
    if (ctl->polled >= WICK_CTL_POLL_BUDGET) return false;
    ctl->polled++;
    uint32_t from = 0;
    uint16_t from_port = 0;
    bool same_user = false;
    int n = plat_udp_recv_checked(ctl->sock, ctl->buf, WICK_CTL_DATAGRAM, &from, &from_port, &same_user);
    if (n < 0) return false;
    // Only sockets of this user may drive the application; others are dropped without an answer.
    if (!same_user) {
      ctl->dropped_foreign++;
      continue;
    }
    int kind = wick_ctl_parse(ctl, ctl->buf, n, cmd, ctl->label);
    if (kind == WICK_CTL_NOTHING) continue;
    note_recent(ctl, ctl->label, kind == WICK_CTL_PING ? "" : cmd->args);
    wick_ctl_note_peer(ctl, from);
    if (kind == WICK_CTL_PING) {
      wick_ctl_send_pong(ctl, from, from_port);
      continue;
    }
    cmd->sender_addr = from;
    cmd->sender_port = from_port;
    if (kind == WICK_CTL_CONFIRM) {
      if (!wick_ctl_release_confirmed(ctl, cmd)) continue;
      wick_flow_log_call(cmd->name, cmd->args, sender_kind(cmd));
      return true;
    }
    if (!strcmp(cmd->name, "state")) ctl->state_requested = 1;
    if (!strcmp(cmd->name, "flow.on") || !strcmp(cmd->name, "flow.mark")) {
      answer_flow(ctl, cmd);
      continue;
    }
    if (wick_ctl_hold_destructive(ctl, cmd)) continue;
    wick_flow_log_call(cmd->name, cmd->args, sender_kind(cmd));
    return true;
  }
}
