// The control-service road of the page actions: a command keeps a copy of itself (its sender is
// where the answer goes) until its page answer is sent with wick_ctl_reply.
#include "app/agent/agent.h"
#include "app/agent/agent_internal.h"

#include "kit/services/wick_ctl.h"

#include <new>

static void ctl_send(void *user, const void *cmd, const char *answer) {
  wick_ctl_reply((wick_ctl *)user, (const wick_ctl_cmd *)cmd, answer);
}

static void ctl_release(void *, void *cmd) { delete (wick_ctl_cmd *)cmd; }

void agent_set_ctl(wick_ctl *ctl) {
  agent_ctl_road road{};
  road.user = ctl;
  road.send = ctl_send;
  road.release = ctl_release;
  agent_set_ctl_road(ctl ? &road : nullptr);
}

void agent_page_tool(const wick_ctl_cmd *cmd, double now) {
  if (!cmd) return;
  agent_road road;
  road.ctl_cmd = new (std::nothrow) wick_ctl_cmd(*cmd);
  if (!road.ctl_cmd) return;
  agent_page_start(cmd->name, cmd->args, &road, now);
}
