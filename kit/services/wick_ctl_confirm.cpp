// Control service: destructive commands are held until their sender sends back a one-time number.
// Which commands are destructive is learned from the "destructive" marks of the describe answer.
#include "kit/services/wick_ctl_internal.h"
#include "platform/plat_debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static constexpr double kHoldLife = 5.0;
// Generator constants: one 32-bit LCG step, then time and port mixed in.
static constexpr uint32_t kLcgMul = 1664525u, kLcgAdd = 1013904223u, kNonceBound = 999999u;

bool wick_ctl_is_destructive(const wick_ctl *ctl, const char *name) {
  if (!ctl || !name) return false;
  for (int i = 0; i < ctl->destructive_count; i++)
    if (!strcmp(ctl->destructive[i], name)) return true;
  return false;
}

void wick_ctl_collect_destructive(wick_ctl *ctl, const char *id) {
  if (!ctl || !id || !id[0]) return;
  char name[64];
  snprintf(name, sizeof name, "%s", id);
  if (wick_ctl_is_destructive(ctl, name)) return;
  if (ctl->destructive_count >= WICK_CTL_DESTR) {
    if (ctl->destructive_overflow++ == 0) {
      char line[200];
      snprintf(line, sizeof line, "wick_ctl %s: destructive \"%.64s\" not held for confirm (%s)", ctl->app, name,
               "the list is full: raise WICK_CTL_DESTR");
      wick_debug_warn("%s", line);
    }
    return;
  }
  memcpy(ctl->destructive[ctl->destructive_count++], name, sizeof name);
}

bool wick_ctl_hold_destructive(wick_ctl *ctl, const wick_ctl_cmd *cmd) {
  if (!wick_ctl_is_destructive(ctl, cmd->name)) return false;
  double confirm = 0;
  if (wick_ctl_arg_number(cmd->args, "confirm", &confirm) && confirm != 0) return false;
  int pick = -1;
  for (int i = 0; i < WICK_CTL_HELD && pick < 0; i++)
    if (!ctl->held[i].nonce || ctl->now - ctl->held[i].held_at > kHoldLife) pick = i;
  if (pick < 0) {
    pick = 0;
    for (int i = 1; i < WICK_CTL_HELD; i++)
      if (ctl->held[i].held_at < ctl->held[pick].held_at) pick = i;
  }
  ctl->confirm_state = ctl->confirm_state * kLcgMul + kLcgAdd + (uint32_t)(long long)(ctl->now * 1000.0) +
                       cmd->sender_port;
  wick_ctl_held *h = &ctl->held[pick];
  h->cmd = *cmd;
  h->nonce = ctl->confirm_state % kNonceBound + 1;
  h->held_at = ctl->now;

  char address[96], number[16];
  snprintf(address, sizeof address, "/quillmar/%s/confirm", ctl->app);
  snprintf(number, sizeof number, "%u", h->nonce);
  wick_ctl_msg m;
  wick_ctl_msg_begin(&m, ctl->buf, WICK_CTL_DATAGRAM, address, ",ss");
  wick_ctl_msg_string(&m, ctl->label[0] ? ctl->label : cmd->name);
  wick_ctl_msg_string(&m, number);
  wick_ctl_send_msg(ctl, &m, cmd->sender_addr, cmd->sender_port);
  return true;
}

bool wick_ctl_release_confirmed(wick_ctl *ctl, wick_ctl_cmd *cmd) {
  double v = 0;
  uint32_t nonce = 0;
  if (wick_ctl_arg_number(cmd->args, "nonce", &v)) {
    nonce = v >= 1 && v <= 4294967295.0 ? (uint32_t)v : 0;
  } else {
    char text[24];
    if (wick_ctl_arg_string(cmd->args, "nonce", text, sizeof text)) nonce = (uint32_t)strtoul(text, nullptr, 10);
  }
  if (!nonce) return false;
  for (int i = 0; i < WICK_CTL_HELD; i++) {
    wick_ctl_held *h = &ctl->held[i];
    // Only the sender's address can release it: a number seen by another peer is useless there,
    // while a controller may confirm from another socket (another port) of its own.
    if (h->nonce != nonce || h->cmd.sender_addr != cmd->sender_addr) continue;
    h->nonce = 0;
    if (ctl->now - h->held_at > kHoldLife) return false;
    *cmd = h->cmd;
    size_t n = strlen(cmd->args);
    if (n >= 1 && cmd->args[n - 1] == '}') {
      bool empty = !strcmp(cmd->args, "{}");
      const char *add = empty ? "\"confirm\":true}" : ",\"confirm\":true}";
      if (n - 1 + strlen(add) < sizeof cmd->args) memcpy(cmd->args + n - 1, add, strlen(add) + 1);
    }
    return true;
  }
  return false;
}
