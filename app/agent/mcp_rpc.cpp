// The MCP server's JSON-RPC layer: initialize, ping, tools/list, tools/call, and the tool result.
#include "app/agent/mcp.h"
#include "app/agent/mcp_internal.h"

#include "kit/ui/wick_json.h"
#include "platform/plat_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// initialize falls back to entry 0, so the newest version has to stay first.
const char *const mcp_protocol_versions[] = {"2025-11-25", "2025-06-18", "2025-03-26"};
// The loops index the array by this count, so it must change together with the list.
const int mcp_protocol_version_count = 3;

static const char *const VERSION = "1.0.6";
// Size of the stack buffers lent to the command hooks for their answer text.
static const int ANSWER_CAP = 32768;
static const int ARGS_MAX = 2047;          // the command record's argument text
// Base64 makes 33554432 characters of a picture of this size. A larger file is left out of the
// result.
static const size_t PICTURE_MAX = 25165823;
static const double TAG_SECONDS = 1.6;

bool mcp_version_known(const char *version) {
  for (int i = 0; i < mcp_protocol_version_count; i++)
    if (strcmp(version, mcp_protocol_versions[i]) == 0) return true;
  return false;
}

// The members of one object that the server reads (first occurrence of each name).
struct members {
  // Room for four names; a longer name list passed to find_members would write past both arrays.
  // An entry of v means something only where has is true.
  wick_json_value v[4];
  bool has[4];
};

static void find_members(const wick_json_value *obj, const char *const *names, int count, members *out) {
  memset(out, 0, sizeof *out);
  // A value that is no object reads as one with no members, so callers need no type check of their
  // own.
  if (obj->type != WICK_JSON_OBJECT) return;
  wick_json_iter it;
  wick_json_iter_init(&it, obj);
  wick_json_value key, val;
  while (wick_json_next_member(&it, &key, &val)) {
    for (int i = 0; i < count; i++) {
      if (!out->has[i] && wick_json_key_is(&key, names[i])) {
        out->v[i] = val;
        out->has[i] = true;
      }
    }
  }
}

// A short string value (at most raw_max bytes as written) decoded into buf; "" otherwise or when it
// does not fit whole.
static void short_string(const members &m, int i, size_t raw_max, char *buf, size_t cap) {
  buf[0] = 0;
  if (!m.has[i] || m.v[i].type != WICK_JSON_STRING || m.v[i].len > raw_max) return;
  uint32_t flags = 0;
  wick_json_string_copy(&m.v[i], buf, cap, &flags);
  // A cut name or version could match something the client did not ask for, so it becomes "" and
  // matches nothing.
  if (flags & WICK_JSON_TRUNCATED) buf[0] = 0;
}

// A string value decoded whole; false when absent, not a string or (never expected) cut: a cut
// script or style is never handed on.
static bool long_string(const members &m, int i, std::string *out) {
  out->clear();
  if (!m.has[i] || m.v[i].type != WICK_JSON_STRING) return false;
  out->resize(wick_json_string_capacity(&m.v[i]));
  uint32_t flags = 0;
  size_t n = wick_json_string_copy(&m.v[i], out->data(), out->size(), &flags);
  out->resize(n);
  if (flags & WICK_JSON_TRUNCATED) {
    out->clear();
    return false;
  }
  return true;
}

static void reply_text(mcp_server *srv, int slot, const char *id, const char *text) {
  mcp_reply_result(srv, slot, id, text, strlen(text));
}

// Answers a tool at once, through the same path the page actions use later, so both kinds of
// result get the same wrapping and isError flag.
static void tool_answer(mcp_server *srv, int slot, const char *id, const char *answer) {
  mcp_reply_tool(srv, mcp_conn_handle(srv, slot), id, answer, nullptr);
}

// Has to run before the page hook is called. The hook may answer at once, which moves the
// connection on to sending; marking it afterwards would put an answered connection back to
// waiting.
static void mark_pending(mcp_server *srv, int slot) {
  srv->conns[slot].answer_pending = true;
  srv->conns[slot].phase = MCP_PHASE_PENDING;
}

static bool allowed_command(const char *name) {
  static const char *const prefixes[] = {"instance.", "block.", "imprint.", "bookmark."};
  for (const char *p : prefixes)
    if (strncmp(name, p, strlen(p)) == 0) return true;
  static const char *const names[] = {"state",        "navigate",      "back",         "forward",
                                      "reload",       "stop",          "vantrel.close", "history.list",
                                      "fizzet.say",   "update.state"};
  for (const char *n : names)
    if (strcmp(name, n) == 0) return true;
  return false;
}

// Runs one tools/call. Page tools are marked as waiting and handed to a hook that answers through
// mcp_reply_tool; the other branches answer before this returns. The branch order matters:
// page.eval and imprint.set come before the length limit because scripts and styles may exceed it,
// so a script of 5000 bytes is accepted while page_click with 5000 bytes of arguments is refused.
static void tool_call(mcp_server *srv, int slot, const char *id, const wick_json_value *params) {
  static const char *const pnames[] = {"name", "arguments"};
  members p;
  find_members(params, pnames, 2, &p);
  char name[64];
  short_string(p, 0, 79, name, sizeof name);
  // Missing arguments, or arguments that are no object, become "{}", so the hooks receive the text
  // of an object in every case.
  std::string args = "{}";
  if (p.has[1] && p.v[1].type == WICK_JSON_OBJECT) args.assign(p.v[1].start, p.v[1].len);
  // Tool names use _ where the browser's commands use the first full stop: page_click is page.click.
  if (char *u = strchr(name, '_')) *u = '.';

  int conn = mcp_conn_handle(srv, slot);
  // Names the running call for the length of this function. Every branch must fall through to the
  // reset at the end; an early return would leave a finished call marked as current.
  srv->current_conn = conn;
  snprintf(srv->current_rpc_id, sizeof srv->current_rpc_id, "%s", id);
  const mcp_hooks &h = srv->hooks;
  if (h.before_tool) h.before_tool(h.user);
  double now = srv->now;

  wick_json_value argv;
  bool args_ok = wick_json_parse(args.data(), args.size(), &argv, nullptr, 0);
  if (strcmp(name, "page.eval") == 0) {
    static const char *const anames[] = {"js"};
    members a;
    if (args_ok) find_members(&argv, anames, 1, &a);
    else memset(&a, 0, sizeof a);
    std::string js;
    long_string(a, 0, &js);
    // An absent, non-string or empty script gets the same answer as a missing hook.
    if (js.empty() || !h.page_eval) {
      tool_answer(srv, slot, id, "{\"ok\":false,\"error\":\"js\"}");
    } else {
      mark_pending(srv, slot);
      h.page_eval(h.user, srv, conn, id, js.c_str(), now);
    }
  } else if (strcmp(name, "imprint.set") == 0) {
    static const char *const anames[] = {"site", "css", "js"};
    members a;
    if (args_ok) find_members(&argv, anames, 3, &a);
    else memset(&a, 0, sizeof a);
    char site[80];
    short_string(a, 0, 79, site, sizeof site);
    std::string css, js;
    // Absent and empty differ: an absent part reaches the hook as a null pointer, an empty string
    // as "".
    bool has_css = long_string(a, 1, &css), has_js = long_string(a, 2, &js);
    char tag[64];
    snprintf(tag, sizeof tag, "imprint %.40s", site);
    if (h.show_tag) h.show_tag(h.user, tag, now);
    char out[ANSWER_CAP];
    const char *answer = "{\"ok\":false,\"error\":\"not available\"}";
    // A part that is present but did not decode is refused, not treated as absent: {"css":null}
    // gets this error and the hook is not called.
    if ((a.has[1] && !has_css) || (a.has[2] && !has_js))
      answer = "{\"ok\":false,\"error\":\"css and js: strings\"}";
    else if (srv->hooks.imprint_set)
      answer = srv->hooks.imprint_set(srv->hooks.user, site, has_css ? css.c_str() : nullptr,
                                      has_js ? js.c_str() : nullptr, out, sizeof out);
    tool_answer(srv, slot, id, answer);
  } else if (args.size() > ARGS_MAX) {
    // The limit counts the arguments as the client wrote them, escapes and blanks included: 2047
    // bytes pass, 2048 are refused whole, since cut JSON would be useless to a command.
    tool_answer(srv, slot, id, "{\"ok\":false,\"error\":\"arguments too long\"}");
  } else if (strncmp(name, "page.", 5) == 0 || strncmp(name, "cdp", 3) == 0) {
    if (!h.page_tool) {
      tool_answer(srv, slot, id, "{\"ok\":false,\"error\":\"no page\"}");
    } else {
      mark_pending(srv, slot);
      h.page_tool(h.user, srv, conn, id, name, args.c_str(), now);
    }
  } else if (allowed_command(name)) {
    if (strcmp(name, "state") != 0 && h.show_tag) h.show_tag(h.user, name, now);
    // The answer may point into this buffer, so it has to be used before the block ends;
    // tool_answer builds the result from it right here.
    char out[ANSWER_CAP];
    const char *answer = "{\"ok\":false,\"error\":\"not available\"}";
    if (srv->hooks.dispatch) answer = srv->hooks.dispatch(srv->hooks.user, name, args.c_str(), out, sizeof out);
    tool_answer(srv, slot, id, answer ? answer : "{\"ok\":false,\"error\":\"not available\"}");
  } else {
    tool_answer(srv, slot, id, "{\"ok\":false,\"error\":\"unknown tool\"}");
  }
  srv->current_conn = -1;
  srv->current_rpc_id[0] = 0;
}

static void initialize(mcp_server *srv, int slot, const char *id, const wick_json_value *params, bool has_params) {
  // Answer the client's version when this server speaks it, else the newest it speaks.
  const char *version = mcp_protocol_versions[0];
  // A client that asks for "2025-06-18" gets it back; one that asks for an unlisted version, or
  // sends no params, gets "2025-11-25".
  if (has_params) {
    static const char *const names[] = {"protocolVersion"};
    members m;
    find_members(params, names, 1, &m);
    char asked[40];
    short_string(m, 0, 39, asked, sizeof asked);
    for (int i = 0; i < mcp_protocol_version_count; i++)
      if (strcmp(asked, mcp_protocol_versions[i]) == 0) version = mcp_protocol_versions[i];
  }
  char result[1024];
  // snprintf returns the full length even when it cuts the text, and that length is passed on.
  // Whoever extends the instructions must keep the whole result under 1024 bytes.
  int n = snprintf(result, sizeof result,
                   "{\"protocolVersion\":\"%s\",\"capabilities\":{\"tools\":{}},\"serverInfo\":{\"name\":\"wickpane\","
                   "\"version\":\"%s\"},\"instructions\":\"Wickpane: a real Chromium window on this machine, signed in "
                   "as its user. page_elements then page_click by ref is the sure way to press things; page_snapshot "
                   "to see. One window, one page: navigate replaces it.\"}",
                   version, VERSION);
  mcp_reply_result(srv, slot, id, result, (size_t)n);
}

// Handles one JSON-RPC message. Malformed input is answered with HTTP 400 and a null id; messages
// that expect no reply get 202 with an empty body; the rest goes to the method's handler, with the
// id carried along for the answer.
void mcp_handle_rpc(mcp_server *srv, int slot, const char *body, size_t len) {
  wick_json_value root;
  if (!wick_json_parse(body, len, &root, nullptr, 0)) {
    mcp_reply_error(srv, slot, "400 Bad Request", "null", -32700, "parse error");
    return;
  }
  if (root.type != WICK_JSON_OBJECT) {  // batches are not taken
    mcp_reply_error(srv, slot, "400 Bad Request", "null", -32600, "invalid request");
    return;
  }
  static const char *const names[] = {"id", "method", "params"};
  members m;
  find_members(&root, names, 3, &m);
  static const char *const reply_names[] = {"result", "error"};
  members r;
  find_members(&root, reply_names, 2, &r);
  // An id alone does not make a request: with no method but a result or error, the message is a
  // client's reply. A message that has both id and method is treated as a request, whatever else
  // it holds.
  if (!m.has[0] || (!m.has[1] && (r.has[0] || r.has[1]))) {
    // A notification, or the client's answer to a request: nothing to answer.
    mcp_send_http(srv, slot, "202 Accepted", "", 0, false);
    return;
  }
  const wick_json_value &idv = m.v[0];
  // A null or boolean id is refused as invalid. The length limit of 63 leaves room for the NUL in
  // the buffers of 64 that hold the id.
  if ((idv.type != WICK_JSON_STRING && idv.type != WICK_JSON_NUMBER) || idv.len >= 64) {
    mcp_reply_error(srv, slot, "400 Bad Request", "null", -32600, idv.len >= 64 ? "id too long" : "invalid id");
    return;
  }
  char id[64];
  // Copied as it stands in the request, not decoded, so the answer can repeat it in the same form.
  memcpy(id, idv.start, idv.len);
  id[idv.len] = 0;
  char method[64];
  short_string(m, 1, 79, method, sizeof method);

  if (strcmp(method, "initialize") == 0) {
    initialize(srv, slot, id, &m.v[2], m.has[2]);
  } else if (strcmp(method, "ping") == 0) {
    reply_text(srv, slot, id, "{}");
  } else if (strcmp(method, "tools/list") == 0) {
    size_t n = 0;
    const char *list = mcp_tool_list(&n);
    mcp_reply_result(srv, slot, id, list, n);
  } else if (strcmp(method, "tools/call") == 0 && m.has[2]) {
    tool_call(srv, slot, id, &m.v[2]);
  } else {
    // Also reached when the method is missing or not a string, and by tools/call without params.
    // The HTTP exchange itself worked, so the status is 200 and the error is in the body.
    mcp_reply_error(srv, slot, "200 OK", id, -32601, "method not found");
  }
}

// Sends the describe command's answer as the plain HTTP body, with no JSON-RPC wrapping. It calls
// the dispatcher directly, so describe need not be in the list of allowed commands.
void mcp_send_describe(mcp_server *srv, int slot) {
  char out[ANSWER_CAP];
  const char *answer = "{\"ok\":false,\"error\":\"not available\"}";
  if (srv->hooks.dispatch) {
    const char *a = srv->hooks.dispatch(srv->hooks.user, "describe", "{}", out, sizeof out);
    if (a) answer = a;
  }
  mcp_send_http(srv, slot, "200 OK", answer, strlen(answer), false);
}

// --- Tool results ------------------------------------------------------------------------------------

static const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void mcp_base64(const unsigned char *data, size_t n, std::string *out) {
  size_t start = out->size();
  // Every started group of three bytes takes four characters: 1 byte gives 4, 4 bytes give 8. The
  // write pointer is taken after this resize because growing may move the string.
  out->resize(start + (n + 2) / 3 * 4);
  char *o = out->data() + start;
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t)data[i] << 16 | (uint32_t)data[i + 1] << 8 | data[i + 2];
    *o++ = B64[v >> 18];
    *o++ = B64[(v >> 12) & 63];
    *o++ = B64[(v >> 6) & 63];
    *o++ = B64[v & 63];
  }
  // One or two bytes are left over. The missing ones count as zero bits and are shown by padding:
  // "M" becomes "TQ==", "Ma" becomes "TWE=".
  if (i < n) {
    uint32_t v = (uint32_t)data[i] << 16 | (i + 1 < n ? (uint32_t)data[i + 1] << 8 : 0);
    *o++ = B64[v >> 18];
    *o++ = B64[(v >> 12) & 63];
    *o++ = i + 1 < n ? B64[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
}

// A tool failed when its answer's own "ok" member is false. Only the top level counts: a page.eval
// whose script returned {"ok":false} succeeded.
static bool answer_failed(const char *answer) {
  wick_json_value root;
  if (wick_json_parse(answer, strlen(answer), &root, nullptr, 0) && root.type == WICK_JSON_OBJECT) {
    static const char *const names[] = {"ok"};
    members m;
    find_members(&root, names, 1, &m);
    bool ok = false;
    // A boolean "ok" at the top decides alone: {"ok":true,"value":{"ok":false}} is a success,
    // although the text searched for below occurs in it.
    if (m.has[0] && wick_json_get_bool(&m.v[0], &ok)) return !ok;
  }
  // Reached when the answer does not parse as an object with a boolean "ok", for example when it
  // was cut short.
  return strstr(answer, "\"ok\":false") != nullptr;
}

void mcp_reply_tool(mcp_server *srv, int conn, const char *rpc_id, const char *answer, const char *png_path) {
  int slot = mcp_slot_of(srv, conn);
  // The client may have gone while the page was working; the handle then no longer leads to a slot
  // and the answer is dropped.
  if (slot < 0) return;
  mcp_conn *c = &srv->conns[slot];
  // READ is a tool answered within its own request, PENDING one that waited for the page. In the
  // other phases an answer is already on its way, so a second one is dropped.
  if (c->phase != MCP_PHASE_READ && c->phase != MCP_PHASE_PENDING) return;
  if (!answer) answer = "{\"ok\":false,\"error\":\"no answer\"}";
  try {
    std::string picture;
    if (png_path && *png_path) {
      // The size is checked before anything is read. A picture that is missing, empty, too large
      // or unreadable is left out and the text answer still goes out.
      plat_file_id fid = plat_file_identity(png_path);
      if (fid.exists && fid.size >= 1 && (size_t)fid.size <= PICTURE_MAX &&
          plat_file_read(png_path, &picture, PICTURE_MAX) != PLAT_READ_OK)
        picture.clear();
    }
    size_t alen = strlen(answer);
    wick_json_writer w;
    // First pass without a buffer, just to learn the escaped length. {"ok":true} is 11 characters
    // and needs 15: two escaped quotes and the pair around the string.
    wick_json_writer_init(&w, nullptr, 0);
    wick_json_write_string(&w, answer, alen);
    std::string result;
    // Reserves the text, the Base64 and the fixed parts together, so the result is not moved and
    // copied again while a large picture is appended.
    result.reserve(w.len + 64 + (picture.size() + 2) / 3 * 4 + 64);
    result += "{\"content\":[{\"type\":\"text\",\"text\":";
    size_t at = result.size();
    result.resize(at + w.len + 1);
    wick_json_writer_init(&w, result.data() + at, w.len + 1);
    wick_json_write_string(&w, answer, alen);
    // Trims the spare byte given to the writer, so the closing brace follows the string directly.
    result.resize(at + wick_json_writer_finish(&w));
    result += "}";
    if (!picture.empty()) {
      result += ",{\"type\":\"image\",\"mimeType\":\"image/png\",\"data\":\"";
      mcp_base64((const unsigned char *)picture.data(), picture.size(), &result);
      result += "\"}";
    }
    result += answer_failed(answer) ? "],\"isError\":true}" : "],\"isError\":false}";
    mcp_reply_result(srv, slot, rpc_id, result.data(), result.size());
  } catch (const std::bad_alloc &) {
    // The picture and its Base64 can take tens of megabytes. When memory runs out the client still
    // gets a status, and the connection is not left waiting for an answer.
    mcp_send_status(srv, slot, "500 Internal Server Error");
  }
}
