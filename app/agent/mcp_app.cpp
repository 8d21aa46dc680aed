#include "app/agent/mcp_app.h"

#include "app/agent/agent.h"
#include "app/agent/mcp.h"
#include "app/app_ports.h"
#include "app/dispatch.h"
#include "app/host/imprints.h"
#include "app/session.h"
#include "app/settings.h"

static mcp_server *g_mcp = nullptr;

// The listener's port goes into the instance file with the window's friendly name.
static bool record_port(void *, int port) { return instance_write_file(g_session.friendly_name, (unsigned)port); }

// Another user's program on the shared port gets what agents send there: the window says so.
static void shared_port_busy(void *, int shared_port, int own_port) {
  app_port_check(APP_PORT_MCP, shared_port, own_port);
}

static const char *set_imprint(void *, const char *site, const char *css, const char *js, char *out, int cap) {
  imprint_set(site, css, js, false, out, (size_t)cap);
  return out;
}

static const char *run_command(void *, const char *name, const char *args, char *out, int cap) {
  return app_dispatch(name, args, out, (size_t)cap);
}

// The "agents.mcp" setting, read at every request so switching it off takes effect at once.
static bool agents_allowed(void *) { return g_settings.mcp != 0; }

mcp_server *mcp_app_start(void) {
  if (g_mcp) return g_mcp;
  agent_use_webview();  // the page actions drive this process's page host
  mcp_options o{};
  o.port = MCP_PORT;
  o.instance_id = g_session.instance_id;
  o.hooks.record_port = record_port;
  o.hooks.shared_port_busy = shared_port_busy;
  o.hooks.imprint_set = set_imprint;
  o.hooks.dispatch = run_command;
  o.hooks.enabled = agents_allowed;
  agent_mcp_hooks(&o.hooks);
  g_mcp = mcp_create(&o);
  mcp_listen(g_mcp);
  return g_mcp;
}

void mcp_app_stop(void) {
  // Requests still waiting for the page name this server: forget them before it goes.
  agent_reset();
  mcp_destroy(g_mcp);
  g_mcp = nullptr;
}

mcp_server *mcp_app_server(void) { return g_mcp; }

void mcp_app_poll(double now) {
  agent_deliver_results(now);
  mcp_poll(g_mcp, now);
}

int mcp_app_port(void) { return mcp_port(g_mcp); }
