// The browser's MCP server: its options and hooks bound to this window (instance, page actions,
// command dispatcher, settings) and the calls the main loop makes.
#pragma once

struct mcp_server;

// Binds the page actions to this process's page host, creates the window's server (MCP_PORT, this
// window's instance id, every hook bound) and opens its
// listener. A private window gets a server that never listens. Returns the server (never none
// unless memory ran out); free it with mcp_destroy at shut-down.
mcp_server *mcp_app_start(void);
// Closes the listeners and connections and frees the server (shut-down).
void mcp_app_stop(void);
// The window's server, none before mcp_app_start.
mcp_server *mcp_app_server(void);
// One turn: agent_deliver_results, then mcp_poll (the main loop's step 15).
void mcp_app_poll(double now);
// The MCP port this window listens on, 0 when none: what the instance file records.
int mcp_app_port(void);
