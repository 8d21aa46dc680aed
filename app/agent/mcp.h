// The MCP server: JSON-RPC 2.0 in single HTTP/1.1 POST requests on 127.0.0.1, polled once per
// main-loop turn (no thread). Every connection is answered once and closed. Page tools go to the
// page actions and are answered later; the page actions and the browser's commands come in as hooks.
#pragma once

struct mcp_server;

// What the server asks of the rest of the browser. Every entry may be missing.
struct mcp_hooks {
  void *user;
  // The "agents.mcp" setting; missing = on.
  bool (*enabled)(void *user);
  // Records the listening port in the window's instance file; false closes the listener.
  bool (*record_port)(void *user, int port);
  // The shared port could not be taken (at the start and at each retry); own_port is where this
  // window listens (0: nowhere yet). Who holds it is for the hook to find out.
  void (*shared_port_busy)(void *user, int shared_port, int own_port);
  // Runs a browser command (the command dispatcher) and returns its answer text, which may be
  // `out` or a constant. Missing: the tool answers {"ok":false,"error":"not available"}.
  const char *(*dispatch)(void *user, const char *name, const char *args, char *out, int cap);
  // Writes a site's imprint parts (css / js none = absent) and answers into out. Missing: "not available".
  const char *(*imprint_set)(void *user, const char *site, const char *css, const char *js, char *out, int cap);
  // Starts a page action (page.*, cdp) whose answer comes through mcp_reply_tool, later or at once.
  // Missing: {"ok":false,"error":"no page"}.
  void (*page_tool)(void *user, mcp_server *srv, int conn, const char *rpc_id, const char *name,
                    const char *args, double now);
  // page.eval with the script whole (no limit but the request's).
  void (*page_eval)(void *user, mcp_server *srv, int conn, const char *rpc_id, const char *js, double now);
  // Runs before every tool call (the page's focus emulation goes on once).
  void (*before_tool)(void *user);
  // Shows a tool's name as the location bar's agent tag for 1.6 s.
  void (*show_tag)(void *user, const char *text, double now);
};

struct mcp_options {
  int port;                 // the shared MCP port, 9158; 0 = one the system picks (tests)
  const char *instance_id;  // the window's 36-character instance id; none or "" = a private window
  mcp_hooks hooks;
};

// Connection slots. When every slot is taken, a newcomer takes the slot of the slowest or idlest
// connection that is not waiting for the page, so slow clients cannot lock agents out.
enum { MCP_PORT = 9158, MCP_SLOTS = 32 };

mcp_server *mcp_create(const mcp_options *options);
// Closes every socket and frees the server; none is ignored.
void mcp_destroy(mcp_server *srv);

// Opens the main listener: the shared port, else (public window) one the system picks and records.
// A private window never listens. False when no listener is open afterwards.
bool mcp_listen(mcp_server *srv);
// One turn of the server with the main-loop clock in seconds: listeners, accepts, reads, answers.
void mcp_poll(mcp_server *srv, double now);

// The port of the main listener, 0 while there is none (what the instance file records).
int mcp_port(const mcp_server *srv);
// The port the server treats as shared (MCP_PORT, or the picked port of a server made with port 0).
int mcp_shared_port(const mcp_server *srv);
// True while the shared listener (the takeover of the shared port by a window on its own port) is open.
bool mcp_has_shared_listener(const mcp_server *srv);

// Answers a request that waits for the page actions: the MCP tool result around a command answer,
// with the PNG file as an image item when given. Ignored when the connection no longer waits.
void mcp_reply_tool(mcp_server *srv, int conn, const char *rpc_id, const char *answer, const char *png_path);

// Sockets worth waking for: fills up to cap entries and returns the count. want_write marks sockets
// whose answer is still being sent. The main loop may wait on them (plat_tcp_wait) between frames.
int mcp_wait_sockets(const mcp_server *srv, int *socks, bool *want_write, int cap);
// True while a connection is open (being read, waiting for the page, or being answered).
bool mcp_busy(const mcp_server *srv);

// The protocol versions this server speaks, newest first, and the one it answers by default.
extern const char *const mcp_protocol_versions[];
extern const int mcp_protocol_version_count;
