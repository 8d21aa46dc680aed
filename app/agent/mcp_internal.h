// Internal to the MCP server (mcp.cpp, mcp_rpc.cpp, mcp_tools.cpp): the server object and the
// answer functions the JSON-RPC layer uses.
#pragma once
#include "app/agent/mcp.h"

#include <cstddef>
#include <string>

enum mcp_phase { MCP_PHASE_READ, MCP_PHASE_PENDING, MCP_PHASE_SEND, MCP_PHASE_DRAIN };

struct mcp_conn {
  int sock = -1;              // -1 = the slot is free
  int serial = 0;             // raised per accept; part of the connection handle
  char *buf = nullptr;        // received bytes, NUL-terminated
  int len = 0;
  int cap = 0;
  bool answer_pending = false;  // handed to the page actions
  bool own_port = false;        // accepted on this window's own port while that is not the shared one
  bool peer_closed = false;
  bool continue_sent = false;
  bool drain = false;
  double time = 0;            // accepted, then when the request was handed on
  double accepted = 0;
  int phase = MCP_PHASE_READ;
  double phase_time = 0;      // when sending or draining began
  std::string out;            // the answer being sent
  size_t sent = 0;
  size_t moved = 0;           // bytes received while reading, sent while answering
  double progress_time = 0;   // when bytes last moved (or the phase began)
};

struct mcp_server {
  mcp_hooks hooks{};
  char instance_id[40] = {};
  bool is_public = false;
  int shared_port = MCP_PORT;
  int listener = -1;
  int port = 0;               // the main listener's port
  double retry_at = 0;
  int shared = -1;            // the takeover listener on the shared port
  double shared_retry_at = 0;
  mcp_conn conns[MCP_SLOTS];
  double now = 0;
  int current_conn = -1;      // the connection whose tool call runs (-1 outside a call)
  char current_rpc_id[64] = {};
  int refused_foreign = 0;    // connections refused because another user's socket made them
  int gave_way = 0;           // connections dropped to make room for a newcomer or a reader
};

// Queues an answer (HTTP head + body) and starts sending; the request buffer is freed. drain: input
// may still come, read and drop it after the answer so the client sees the status.
void mcp_send_http(mcp_server *srv, int slot, const char *status, const char *body, size_t body_len, bool drain);
void mcp_send_status(mcp_server *srv, int slot, const char *status);  // body "{}"
// {"jsonrpc":"2.0","id":<id>,"result":<result>} with "200 OK".
void mcp_reply_result(mcp_server *srv, int slot, const char *rpc_id, const char *result, size_t result_len);
// {"jsonrpc":"2.0","id":<id or null>,"error":{"code":..,"message":".."}} with the status given.
void mcp_reply_error(mcp_server *srv, int slot, const char *status, const char *rpc_id, int code, const char *message);

void mcp_handle_rpc(mcp_server *srv, int slot, const char *body, size_t len);
void mcp_send_describe(mcp_server *srv, int slot);
bool mcp_version_known(const char *version);

// Connection handles carry the slot's serial, so a late answer never reaches a newer connection.
int mcp_conn_handle(const mcp_server *srv, int slot);
int mcp_slot_of(const mcp_server *srv, int conn);  // -1 when the connection is gone

// Standard Base64 with = padding, appended to out.
void mcp_base64(const unsigned char *data, size_t n, std::string *out);

// The constant {"tools":[..]} text of tools/list.
const char *mcp_tool_list(size_t *len);
