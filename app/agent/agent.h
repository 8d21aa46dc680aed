// Agent page actions: the page.* and cdp commands as asynchronous page-host requests (script,
// DevTools call or capture) in 32 pending slots with a 20 s limit, answered on the road each came by
// (the control service or the MCP server). Also the agent pointer, the agent tag and the scratch folder.
#pragma once
#include <string>

struct mcp_server;
struct mcp_hooks;
struct wick_ctl;
struct wick_ctl_cmd;

enum { AGENT_SLOTS = 32 };

// What the page actions use of the page host. agent_use_webview binds the real one.
struct agent_host {
  void *user;
  bool (*ready)(void *user);                                            // the view exists
  void (*execute_script)(void *user, int id, const char *script);        // result: the value as JSON
  void (*call_cdp)(void *user, int id, const char *method, const char *params);  // id -1 = no result
  void (*capture_png)(void *user, int id, const char *path);             // result "true" / "false"
  bool (*pop_result)(void *user, int *id, std::string *text);            // oldest result; false when none
  bool (*viewport)(void *user, double *css_w, double *css_h);            // the page's size in CSS px
  // The engine wants DevTools focus emulation before it is driven while unfocused.
  bool wants_focus_emulation;
};

void agent_set_host(const agent_host *host);  // copied; none = no page
// Binds the page host of this process (app/host/webview.h).
void agent_use_webview(void);
// The page's size in CSS pixels (the view's size in device pixels / its scale), for the pointer and
// the scroll point; the main loop sets it with the view bounds.
void agent_set_page_size(double css_w, double css_h);

// The control service whose commands are answered with wick_ctl_reply (none: those answers are dropped).
void agent_set_ctl(wick_ctl *ctl);
// Runs a page.* or cdp command that came over the control service (the main loop's step for them):
// takes a slot and starts the page work, or answers at once. The command is copied.
void agent_page_tool(const wick_ctl_cmd *cmd, double now);

// Runs a page.* or cdp command for the MCP server: takes a slot and starts the page work, or answers
// at once; the answer goes to mcp_reply_tool(srv, conn, rpc_id, ...). args is a JSON object text.
void agent_mcp_tool(mcp_server *srv, int conn, const char *rpc_id, const char *name, const char *args, double now);
// page.eval over MCP: the script text whole, no length limit but the request's.
void agent_mcp_eval(mcp_server *srv, int conn, const char *rpc_id, const char *js, double now);

// Fills the page entries of the MCP server's hooks (page tools, page.eval, focus emulation, tag).
void agent_mcp_hooks(mcp_hooks *hooks);

// Once per main-loop turn: delivers finished results and requests older than 20 s.
void agent_deliver_results(double now);
// Before the first page action that finds the page ready: DevTools focus emulation on, once per process.
void agent_focus_emulation(void);

// The agent's pointer: DevTools mouse events at page CSS pixels, and the drawn pointer for 0.9 s.
void agent_pointer_input(double x, double y, bool click, double now);
struct agent_pointer {
  double until;      // drawn while the main-loop clock is before this
  float x, y;        // fractions of the page's width and height
  int cursor_kind;   // 1 after a click, 0 after a hover
};
const agent_pointer *agent_pointer_state(void);
// Shows the pointer at fractions of the page without any input (a test of where it is drawn).
void agent_pointer_show(float x, float y, double until);
bool agent_pointer_active(double now);

// The location bar's agent tag: a tool's name (at most 47 bytes) for 1.6 s.
void agent_tag_show(const char *text, double now);
const char *agent_tag_text(double now);  // none when the tag has run out

// The scratch folder for page texts, pictures and long results (made on first use).
const std::string &agent_dir(void);
void agent_set_dir(const std::string &path);  // tests

// Requests waiting for the page.
int agent_pending_count(void);
// Forgets every request without answering (tests; shut-down).
void agent_reset(void);
