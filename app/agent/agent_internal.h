// Internal to the page actions: the road an answer takes, and the control service's side of it.
#pragma once

struct mcp_server;

// Where one request's answer goes: an MCP connection, or a command of the control service.
struct agent_road {
  mcp_server *mcp = nullptr;
  int mcp_connection = -1;
  char rpc_id[64] = {};
  void *ctl_cmd = nullptr;  // the control service's command, copied; owned by the road
};

// How answers reach the control service (set where the service is known).
struct agent_ctl_road {
  void *user;
  void (*send)(void *user, const void *ctl_cmd, const char *answer);
  void (*release)(void *user, void *ctl_cmd);
};
void agent_set_ctl_road(const agent_ctl_road *road);

// Starts a page action on a road; the road is taken over (answered now or kept in a slot).
void agent_page_start(const char *name, const char *args, agent_road *road, double now);
