// Agent page actions. Index:
//   state and roads      the pending slots, and where an answer goes (MCP connection or control service)
//   scratch folder       page texts, pictures and long results, named by process and request id
//   arguments            members of the command's JSON object
//   starting             agent_page_tool / agent_mcp_tool / agent_mcp_eval
//   delivery             agent_deliver_results: the six answer kinds, and the 20 s limit
//   pointer and tag      the drawn agent pointer and the location bar's tag
#include "app/agent/agent.h"
#include "app/agent/agent_internal.h"

#include "app/agent/mcp.h"
#include "app/app_state.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

// Runs page commands as asynchronous requests to the page host and turns their results into JSON
// answers. A command's arguments are read, its road is moved into a free slot, and the slot's id
// goes out with a script, DevTools call or capture. agent_deliver_results later pops the results,
// finds the slot by that id, builds the answer the slot's kind asks for, sends it and frees the
// slot. A command that cannot start is answered at once on the same road. All state sits in the
// global g without locks, so callers must stay on one thread, and a host must be set before a
// command can start.
static const double ANSWER_SECONDS = 20.0;   // a page that never answers
static const double TAG_SECONDS = 1.6;
static const double POINTER_SECONDS = 0.9;
static const int ANSWER_CAP = 32768;
static const size_t TEXT_INLINE_MAX = 19999;  // page text larger than this is sent as its file only
static const size_t KEYED_INLINE_MAX = 23999; // keyed results larger than this go to "<key>-...json"
static const size_t SCRIPT_FILE_MAX = 4194303;
static const int SCRATCH_KEEP = 8;            // files kept per kind; older ones are deleted

// The kind is chosen at the start and tells answer_text how to read the raw result. Counting from
// 1 leaves 0 for a free slot.
enum { KIND_KEYED = 1, KIND_TEXT, KIND_CLICK, KIND_HOVER, KIND_SNAPSHOT, KIND_PLAIN };

// --- state and roads ---------------------------------------------------------------------------------

struct agent_slot {
  int id = 0;  // 0 = free
  int kind = 0;
  char name[64] = {};
  double started = 0;
  // The member name a keyed result is answered under, and the first part of its file name when it
  // is too long to send inline.
  char key[16] = {};
  std::string path;  // the picture file of a snapshot
  agent_road road;
};

namespace {
// A ring of the last paths written; once it is full, next points at the oldest one.
struct scratch_ring {
  std::string paths[SCRATCH_KEEP];
  int next = 0;
};

struct agent_globals {
  agent_slot slots[AGENT_SLOTS];
  // Given out upwards and left alone by agent_reset, so a result that arrives after a reset does
  // not match a newer request.
  int next_id = 1;
  agent_host host{};
  bool focus_sent = false;
  agent_pointer pointer{};
  double tag_until = 0;
  char tag[48] = {};
  std::string dir;
  bool dir_made = false;
  // All keyed results share one ring, whatever their key, so eight long results of mixed keys push
  // out the oldest.
  scratch_ring text_files, picture_files, result_files;
  agent_ctl_road ctl{};
};
agent_globals g;
}  // namespace

// Passing null leaves a host with no functions, which host_ready reports as no page.
void agent_set_host(const agent_host *host) { g.host = host ? *host : agent_host{}; }
void agent_set_ctl_road(const agent_ctl_road *road) { g.ctl = road ? *road : agent_ctl_road{}; }

// A host that reports ready must also have execute_script, call_cdp and capture_png bound, since
// start() calls them without checking each one.
static bool host_ready() { return g.host.ready && g.host.ready(g.host.user); }

// Only the MCP side can carry a picture; the control service gets the answer text alone. The road
// is not released here, because the command it holds is needed for the send: callers free it
// afterwards.
static void send_on_road(const agent_road &road, const char *answer, const char *png) {
  if (road.mcp) mcp_reply_tool(road.mcp, road.mcp_connection, road.rpc_id, answer, png);
  else if (road.ctl_cmd && g.ctl.send) g.ctl.send(g.ctl.user, road.ctl_cmd, answer);
}

// Only a control service command is owned memory. Resetting the road afterwards means a second
// call finds nothing to release.
static void free_road(agent_road *road) {
  if (road->ctl_cmd && g.ctl.release) g.ctl.release(g.ctl.user, road->ctl_cmd);
  *road = agent_road();
}

static void answer_now(agent_road *road, const char *answer) {
  send_on_road(*road, answer, nullptr);
  free_road(road);
}

// The word is placed in the JSON without escaping, so it must be a short plain word with no quotes
// or backslashes.
static void answer_error(agent_road *road, const char *word) {
  char a[96];
  snprintf(a, sizeof a, "{\"ok\":false,\"error\":\"%s\"}", word);
  answer_now(road, a);
}

// Moves the road into a free slot. When all slots are taken it returns null and leaves the road
// with the caller, who still has to answer on it.
static agent_slot *pending_alloc(const char *name, int kind, const char *key, agent_road *road, double now) {
  for (agent_slot &s : g.slots) {
    if (s.id) continue;
    s = agent_slot();
    s.id = g.next_id++;
    if (g.next_id <= 0) g.next_id = 1;
    s.kind = kind;
    snprintf(s.name, sizeof s.name, "%s", name);
    snprintf(s.key, sizeof s.key, "%s", key && *key ? key : "result");
    s.started = now;
    s.road = *road;
    *road = agent_road();  // the slot owns it now
    return &s;
  }
  return nullptr;
}

static void slot_free(agent_slot *s) {
  free_road(&s->road);
  *s = agent_slot();
}

int agent_pending_count(void) {
  int n = 0;
  for (const agent_slot &s : g.slots) n += s.id != 0;
  return n;
}

// Releases the roads without sending anything. The host, the control service binding and the
// scratch rings stay as they are, while the cleared flag lets focus emulation be sent again.
void agent_reset(void) {
  for (agent_slot &s : g.slots)
    if (s.id) slot_free(&s);
  g.focus_sent = false;
  g.pointer = agent_pointer{};
  g.tag_until = 0;
}

// --- scratch folder ----------------------------------------------------------------------------------

// Scratch files are named "<kind>-<pid>-<id>.<ext>". Files of processes that have ended are removed
// when the folder is first used, so the folder never grows without bound.
static void sweep_dead_processes(const std::string &dir) {
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
    // For "text-4120-7.txt" the number read after the first dash is 4120 and must be followed by
    // another dash. Names of another shape are left alone, so kinds must not contain a dash
    // themselves.
    std::string name = entry.path().filename().string();
    size_t dash = name.find('-');
    if (dash == std::string::npos) continue;
    char *end = nullptr;
    long pid = strtol(name.c_str() + dash + 1, &end, 10);
    if (pid <= 0 || !end || *end != '-') continue;
    // Files under this process's own number go too: on first use it has written none yet, so they
    // come from an ended process that had the same number.
    if ((unsigned long)pid == plat_pid() || !plat_process_alive((int)pid)) {
      std::error_code rm;
      std::filesystem::remove(entry.path(), rm);
    }
  }
}

const std::string &agent_dir(void) {
  // The folder is made and swept before its first path is handed out. The sweep removes this
  // process's own files, so it must not run again while answers still name files in the folder.
  if (!g.dir_made) {
    if (g.dir.empty()) g.dir = plat_join(plat_local_dir(), "Quillmar/wickpane/agent");
    plat_make_dirs(g.dir);
    sweep_dead_processes(g.dir);
    g.dir_made = true;
  }
  return g.dir;
}

void agent_set_dir(const std::string &path) {
  g.dir = path;
  g.dir_made = false;
}

static std::string scratch_path(const char *kind, int id, const char *ext) {
  char name[96];
  snprintf(name, sizeof name, "%s-%lu-%d.%s", kind, plat_pid(), id, ext);
  return plat_join(agent_dir(), name);
}

// Scratch files are named by their request alone, so nothing else writes or reads them while they are
// written: a plain write, without the flushes to disk that keep shared files whole (they cost more
// than the page's own answer).
static bool scratch_write(const std::string &path, const std::string &data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), (std::streamsize)data.size());
  return bool(f);
}

// Keeps the last few files of a kind; the oldest is deleted once no answer can still name it.
static void scratch_keep(scratch_ring *ring, const std::string &path) {
  // The ninth file of a kind deletes the first. Callers have already written the new file, so the
  // comparison keeps a reused path from being deleted right after it was written.
  std::string &old = ring->paths[ring->next];
  if (!old.empty() && old != path) plat_file_delete(old);
  old = path;
  ring->next = (ring->next + 1) % SCRATCH_KEEP;
}

// --- arguments ---------------------------------------------------------------------------------------

struct arg_object {
  std::string text;  // a JSON object; "{}" when the command's text was not one
  wick_json_value root{};
};

// Leaves text and root describing the same object. Both are used: arg_find reads root, while
// helper_call pastes text into a script, so text that did not parse as an object must not stay
// there.
static void args_read(arg_object *a, const char *args) {
  a->text = args ? args : "";
  if (!wick_json_parse(a->text.data(), a->text.size(), &a->root, nullptr, 0) || a->root.type != WICK_JSON_OBJECT) {
    a->text = "{}";
    wick_json_parse(a->text.data(), a->text.size(), &a->root, nullptr, 0);
  }
}

static bool arg_find(const wick_json_value *obj, const char *name, wick_json_value *out) {
  if (obj->type != WICK_JSON_OBJECT) return false;
  wick_json_iter it;
  wick_json_iter_init(&it, obj);
  wick_json_value k, v;
  // The first member of that name wins: {"x":1,"x":2} gives 1.
  while (wick_json_next_member(&it, &k, &v)) {
    if (wick_json_key_is(&k, name)) {
      *out = v;
      return true;
    }
  }
  return false;
}

// A number, or a string that reads in full as one (the control service's arguments may be text).
static bool arg_number(const wick_json_value *obj, const char *name, double *out) {
  wick_json_value v;
  if (!arg_find(obj, name, &v)) return false;
  if (v.type == WICK_JSON_NUMBER) return wick_json_get_double(&v, out);
  if (v.type == WICK_JSON_STRING) {
    char buf[64];
    uint32_t flags = 0;
    size_t n = wick_json_string_copy(&v, buf, sizeof buf, &flags);
    // An empty string is refused here because strtod would stop at its start, which the
    // full-length test below would accept as 0.
    if (n == 0 || (flags & WICK_JSON_TRUNCATED)) return false;
    char *end = nullptr;
    double d = strtod(buf, &end);
    // The whole string must be used up: "12" is taken, but "12px" stops after two of its four
    // characters and is refused.
    if (end != buf + n) return false;
    *out = d;
    return true;
  }
  return false;
}

// A string member decoded whole; false when absent or not a string.
static bool arg_string(const wick_json_value *obj, const char *name, std::string *out) {
  wick_json_value v;
  out->clear();
  if (!arg_find(obj, name, &v) || v.type != WICK_JSON_STRING) return false;
  out->resize(wick_json_string_capacity(&v));
  uint32_t flags = 0;
  out->resize(wick_json_string_copy(&v, out->data(), out->size(), &flags));
  if (flags & WICK_JSON_TRUNCATED) out->clear();
  return !(flags & WICK_JSON_TRUNCATED);
}

// Writes the string twice: the first pass has no buffer and only measures the length, the second
// fills a buffer of that length plus one for the end mark.
static std::string json_quote(const std::string &text) {
  wick_json_writer w;
  wick_json_writer_init(&w, nullptr, 0);
  wick_json_write_string(&w, text.data(), text.size());
  std::string out(w.len + 1, '\0');
  wick_json_writer_init(&w, out.data(), out.size());
  wick_json_write_string(&w, text.data(), text.size());
  out.resize(wick_json_writer_finish(&w));
  return out;
}

// --- starting ----------------------------------------------------------------------------------------

struct key_row {
  const char *name;
  int code;
  const char *text;  // as written into the JSON; none for keys without text
};

static const key_row KEYS[] = {
    {"Enter", 13, "\\r"},  {"Tab", 9, nullptr},        {"Escape", 27, nullptr},   {"Backspace", 8, nullptr},
    {"Delete", 46, nullptr}, {"Space", 32, " "},       {"ArrowLeft", 37, nullptr}, {"ArrowUp", 38, nullptr},
    {"ArrowRight", 39, nullptr}, {"ArrowDown", 40, nullptr}, {"PageUp", 33, nullptr}, {"PageDown", 34, nullptr},
    {"End", 35, nullptr},  {"Home", 36, nullptr},
};

static bool same_nocase(const char *a, const char *b) {
  for (; *a && *b; a++, b++)
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
  // Equal only if both strings ended together, so "Page" does not match "PageUp".
  return *a == *b;
}

static const key_row *key_find(const std::string &name) {
  for (const key_row &k : KEYS)
    if (same_nocase(k.name, name.c_str())) return &k;
  return nullptr;
}

static void agent_tag_started(const char *name, double now) { agent_tag_show(name, now); }

// Gives 0 by 0 when the host has no size to report, so callers need no error path but must not
// divide by the result unguarded.
static void viewport(double *w, double *h) {
  *w = *h = 0;
  if (!g.host.viewport || !g.host.viewport(g.host.user, w, h)) *w = *h = 0;
}

// A script that asks the page helper, with the arguments object inserted (it has been validated).
static std::string helper_call(const char *method, const std::string &args) {
  return std::string("window.__wickAgent?__wickAgent.") + method + "(" + args + "):{ok:false}";
}

// Reads a script file named by the peer; only files inside the scratch folder are taken, so a
// command can never make the browser read other files of the user.
static bool read_script_file(const std::string &name, std::string *out) {
  std::error_code ec;
  // Both paths are resolved before they are compared, so ".." parts and links are followed first.
  // With the folder /h/agent, the name "../agent2/a.js" becomes /h/agent2/a.js and fails the
  // prefix test.
  std::filesystem::path dir = std::filesystem::weakly_canonical(agent_dir(), ec);
  if (ec) return false;
  std::filesystem::path p = std::filesystem::path(name).is_absolute() ? std::filesystem::path(name) : dir / name;
  p = std::filesystem::weakly_canonical(p, ec);
  if (ec) return false;
  // The added slash ends the folder's name; without it /h/agent2/a.js would also begin with
  // /h/agent.
  std::string ds = dir.string() + "/", ps = p.string();
  if (ps.compare(0, ds.size(), ds) != 0) return false;
  if (plat_file_read(ps, out, SCRIPT_FILE_MAX) != PLAT_READ_OK || out->empty()) return false;
  return true;
}

// Every way out either leaves the road in a slot or has answered on it, so the caller never has to
// release it. A new branch must keep to this, and must check its arguments before take(), since a
// slot taken without page work would be held until the time limit.
static void start(const char *name, const char *args_text, agent_road *road, double now) {
  if (!host_ready()) {
    answer_error(road, "no page");
    return;
  }
  arg_object args;
  args_read(&args, args_text);
  const wick_json_value *A = &args.root;
  const agent_host &h = g.host;
  agent_slot *s = nullptr;
  // Takes the slot, or answers "busy" on the caller's road. When it returns false the road is used
  // up, so the branch must return without another answer.
  auto take = [&](int kind, const char *key) {
    s = pending_alloc(name, kind, key, road, now);
    if (!s) answer_error(road, "busy");
    return s != nullptr;
  };

  if (strcmp(name, "page.info") == 0) {
    if (!take(KIND_KEYED, "page")) return;
    h.execute_script(h.user, s->id, "window.__wickAgent?__wickAgent.info():null");
  } else if (strcmp(name, "page.text") == 0) {
    if (!take(KIND_TEXT, nullptr)) return;
    h.execute_script(h.user, s->id, "window.__wickAgent?__wickAgent.text():document.body.innerText");
  } else if (strcmp(name, "page.elements") == 0) {
    if (!take(KIND_KEYED, "elements")) return;
    h.execute_script(h.user, s->id, "window.__wickAgent?__wickAgent.els():null");
  } else if (strcmp(name, "page.snapshot") == 0) {
    if (!take(KIND_SNAPSHOT, nullptr)) return;
    s->path = scratch_path("snap", s->id, "png");
    h.capture_png(h.user, s->id, s->path.c_str());
  } else if (strcmp(name, "page.click") == 0 || strcmp(name, "page.hover") == 0) {
    // "page." has five characters, so index 5 is the first letter of the action.
    bool click = name[5] == 'c';
    double x = 0, y = 0;
    // With both coordinates the position is known and the mouse events go out now. Otherwise the
    // arguments go to the page helper, and the events wait in answer_text for the x and y it
    // returns.
    if (arg_number(A, "x", &x) && arg_number(A, "y", &y)) {
      agent_pointer_input(x, y, click, now);
      if (!take(KIND_PLAIN, nullptr)) return;
      // The mouse events are sent without a result, so this trivial script gives the slot
      // something to be answered by.
      h.execute_script(h.user, s->id, "true");
    } else {
      if (!take(click ? KIND_CLICK : KIND_HOVER, nullptr)) return;
      h.execute_script(h.user, s->id, helper_call("at", args.text).c_str());
    }
  } else if (strcmp(name, "page.fill") == 0) {
    if (!take(KIND_KEYED, "filled")) return;
    h.execute_script(h.user, s->id, helper_call("fill", args.text).c_str());
  } else if (strcmp(name, "page.type") == 0) {
    std::string text;
    if (!arg_string(A, "text", &text) || text.empty() || text.size() > 2047) {
      answer_error(road, "text");
      return;
    }
    if (!take(KIND_PLAIN, nullptr)) return;
    std::string params = "{\"text\":" + json_quote(text) + "}";
    h.call_cdp(h.user, s->id, "Input.insertText", params.c_str());
  } else if (strcmp(name, "page.key") == 0) {
    std::string key;
    arg_string(A, "key", &key);
    const key_row *k = key_find(key);
    if (!k) {
      answer_error(road, "key");
      return;
    }
    if (!take(KIND_PLAIN, nullptr)) return;
    // The space key's DOM key value is the character itself, while its code stays "Space".
    const char *dom_key = k->code == 32 ? " " : k->name;
    char p[256];
    if (k->text)
      snprintf(p, sizeof p, "{\"type\":\"keyDown\",\"key\":\"%s\",\"code\":\"%s\",\"windowsVirtualKeyCode\":%d,\"text\":\"%s\"}",
               dom_key, k->name, k->code, k->text);
    else
      snprintf(p, sizeof p, "{\"type\":\"rawKeyDown\",\"key\":\"%s\",\"code\":\"%s\",\"windowsVirtualKeyCode\":%d}",
               dom_key, k->name, k->code);
    // The key press asks for no result and the release carries the slot's id, so the pair gives
    // one answer.
    h.call_cdp(h.user, -1, "Input.dispatchKeyEvent", p);
    snprintf(p, sizeof p, "{\"type\":\"keyUp\",\"key\":\"%s\",\"code\":\"%s\",\"windowsVirtualKeyCode\":%d}", dom_key,
             k->name, k->code);
    h.call_cdp(h.user, s->id, "Input.dispatchKeyEvent", p);
  } else if (strcmp(name, "page.scroll") == 0) {
    // A missing dx or dy stays 0.
    double dx = 0, dy = 0, w = 0, hgt = 0;
    arg_number(A, "dx", &dx);
    arg_number(A, "dy", &dy);
    if (!take(KIND_PLAIN, nullptr)) return;
    viewport(&w, &hgt);
    char p[256];
    // The wheel event is placed mid-page: a page of 1280 by 800 gives 640.0, 400.0.
    snprintf(p, sizeof p, "{\"type\":\"mouseWheel\",\"x\":%.1f,\"y\":%.1f,\"deltaX\":%.1f,\"deltaY\":%.1f}", w / 2,
             hgt / 2, dx, dy);
    h.call_cdp(h.user, s->id, "Input.dispatchMouseEvent", p);
  } else if (strcmp(name, "page.eval") == 0) {
    std::string file, js;
    // A named file wins over js and may be up to SCRIPT_FILE_MAX bytes, while script text in the
    // command stops at 2047.
    if (arg_string(A, "file", &file) && !file.empty()) {
      if (!read_script_file(file, &js)) {
        answer_error(road, "file");
        return;
      }
    } else if (!arg_string(A, "js", &js) || js.empty() || js.size() > 2047) {
      answer_error(road, "js");
      return;
    }
    if (!take(KIND_KEYED, "result")) return;
    h.execute_script(h.user, s->id, js.c_str());
  } else if (strcmp(name, "cdp") == 0) {
    std::string method, params;
    if (!arg_string(A, "method", &method) || method.empty() || method.size() > 127) {
      answer_error(road, "method");
      return;
    }
    // Parameters that do not fit are refused: sent as "{}", the method would still run.
    if (arg_string(A, "params", &params) && params.size() > 2047) {
      answer_error(road, "params");
      return;
    }
    if (!take(KIND_KEYED, "result")) return;
    h.call_cdp(h.user, s->id, method.c_str(), params.c_str());
  } else {
    answer_error(road, "unknown");
    return;
  }
  // Reached only when page work was started, so a refused command leaves the tag alone.
  agent_tag_started(name, now);
}

void agent_page_start(const char *name, const char *args, agent_road *road, double now) {
  start(name, args, road, now);
}

void agent_mcp_tool(mcp_server *srv, int conn, const char *rpc_id, const char *name, const char *args, double now) {
  agent_road road;
  road.mcp = srv;
  road.mcp_connection = conn;
  // The id is copied because the answer may be sent many turns after the caller's request text is
  // gone.
  snprintf(road.rpc_id, sizeof road.rpc_id, "%s", rpc_id);
  start(name, args, &road, now);
}

// Does the work of page.eval without start(), so the script is not held to its 2047 bytes.
void agent_mcp_eval(mcp_server *srv, int conn, const char *rpc_id, const char *js, double now) {
  agent_road road;
  road.mcp = srv;
  road.mcp_connection = conn;
  snprintf(road.rpc_id, sizeof road.rpc_id, "%s", rpc_id);
  if (!host_ready() || !js || !*js) {
    answer_error(&road, "js");
    return;
  }
  agent_slot *s = pending_alloc("page.eval", KIND_KEYED, "result", &road, now);
  if (!s) {
    answer_error(&road, "busy");
    return;
  }
  g.host.execute_script(g.host.user, s->id, js);
  agent_tag_started("page.eval", now);
}

void agent_focus_emulation(void) {
  // While the page is not ready the flag stays unset, so the next tool call tries again.
  if (g.focus_sent || !g.host.wants_focus_emulation || !host_ready() || !g.host.call_cdp) return;
  g.host.call_cdp(g.host.user, -1, "Emulation.setFocusEmulationEnabled", "{\"enabled\":true}");
  g.focus_sent = true;
}

// --- delivery ----------------------------------------------------------------------------------------

static std::string answer_text(agent_slot *s, const std::string &raw, double now) {
  char head[160];
  std::string path;
  switch (s->kind) {
    case KIND_TEXT: {
      std::string text;
      wick_json_value v;
      // A result that is not a string, such as null, gives an empty file and 0 chars, with the raw
      // value still sent as text.
      if (wick_json_parse(raw.data(), raw.size(), &v, nullptr, 0) && v.type == WICK_JSON_STRING) {
        text.resize(wick_json_string_capacity(&v));
        text.resize(wick_json_string_copy(&v, text.data(), text.size(), nullptr));
      }
      path = scratch_path("text", s->id, "txt");
      scratch_write(path, text);
      scratch_keep(&g.text_files, path);
      snprintf(head, sizeof head, "{\"ok\":true,\"chars\":%zu,\"file\":", text.size());
      std::string a = head + json_quote(path);
      // The raw result is already a quoted JSON string, so it goes in as it is. The limit is
      // measured on this escaped form, which can be longer than the decoded text in the file.
      if (raw.size() <= TEXT_INLINE_MAX) a += ",\"text\":" + raw;
      return a + "}";
    }
    case KIND_CLICK:
    case KIND_HOVER: {
      wick_json_value v;
      double x = 0, y = 0;
      // The position found by the page helper is used for the real mouse events, so the click
      // happens here, at delivery, and not when the command was started.
      if (wick_json_parse(raw.data(), raw.size(), &v, nullptr, 0) && arg_number(&v, "x", &x) &&
          arg_number(&v, "y", &y)) {
        agent_pointer_input(x, y, s->kind == KIND_CLICK, now);
        snprintf(head, sizeof head, "{\"ok\":true,\"x\":%.0f,\"y\":%.0f}", x, y);
        return head;
      }
      return "{\"ok\":false,\"error\":\"not found\"}";
    }
    case KIND_SNAPSHOT:
      // The path enters the ring even when the capture failed, so whatever was left there is still
      // deleted in its turn.
      scratch_keep(&g.picture_files, s->path);
      return std::string(raw == "true" ? "{\"ok\":true,\"file\":" : "{\"ok\":false,\"file\":") + json_quote(s->path) + "}";
    case KIND_PLAIN:
      // Looks for a quoted "error" anywhere in the raw result; the result's value is otherwise
      // dropped.
      return raw.find("\"error\"") != std::string::npos ? "{\"ok\":false,\"error\":\"refused\"}" : "{\"ok\":true}";
    default:
      if (raw.size() > KEYED_INLINE_MAX) {
        path = scratch_path(s->key, s->id, "json");
        scratch_write(path, raw);
        scratch_keep(&g.result_files, path);
        snprintf(head, sizeof head, "{\"ok\":true,\"bytes\":%zu,\"file\":", raw.size());
        return head + json_quote(path) + "}";
      }
      // The raw JSON becomes the member's value without quoting: key "page" and result {"a":1}
      // give {"ok":true,"page":{"a":1}}. An empty result becomes null, which keeps the answer
      // valid JSON.
      return std::string("{\"ok\":true,\"") + s->key + "\":" + (raw.empty() ? "null" : raw) + "}";
  }
}

void agent_deliver_results(double now) {
  int id = 0;
  std::string raw;
  // Results are taken before the time limit is checked, so one that arrives in the same turn as
  // its limit is still delivered.
  while (g.host.pop_result && g.host.pop_result(g.host.user, &id, &raw)) {
    agent_slot *s = nullptr;
    for (agent_slot &c : g.slots)
      if (c.id && c.id == id) s = &c;
    if (!s) continue;  // late: its request already had its answer
    std::string answer = answer_text(s, raw, now);
    bool picture = s->kind == KIND_SNAPSHOT && answer.find("\"ok\":true") != std::string::npos;
    send_on_road(s->road, answer.c_str(), picture ? s->path.c_str() : nullptr);
    slot_free(s);
  }
  for (agent_slot &s : g.slots) {
    // A request aged exactly 20 s still waits. The MCP server gives up on a connection after 30 s,
    // so this answer normally comes before its 504.
    if (!s.id || now - s.started <= ANSWER_SECONDS) continue;
    send_on_road(s.road, "{\"ok\":false,\"error\":\"no answer\"}", nullptr);
    slot_free(&s);
  }
}

// --- pointer and tag ---------------------------------------------------------------------------------

void agent_pointer_input(double x, double y, bool click, double now) {
  // The events go out in the order move, press, release, so the page sees the pointer arrive
  // before the button goes down. They carry id -1 because no slot waits for them.
  const agent_host &h = g.host;
  char p[160];
  if (h.call_cdp) {
    snprintf(p, sizeof p, "{\"type\":\"mouseMoved\",\"x\":%.1f,\"y\":%.1f}", x, y);
    h.call_cdp(h.user, -1, "Input.dispatchMouseEvent", p);
    if (click) {
      snprintf(p, sizeof p, "{\"type\":\"mousePressed\",\"x\":%.1f,\"y\":%.1f,\"button\":\"left\",\"clickCount\":1}", x, y);
      h.call_cdp(h.user, -1, "Input.dispatchMouseEvent", p);
      snprintf(p, sizeof p, "{\"type\":\"mouseReleased\",\"x\":%.1f,\"y\":%.1f,\"button\":\"left\",\"clickCount\":1}", x, y);
      h.call_cdp(h.user, -1, "Input.dispatchMouseEvent", p);
    }
  }
  // The pointer is drawn over the page at the same place: a fraction of the page's CSS size, which
  // the window shows whole whatever its scale or zoom.
  double w = 0, hgt = 0;
  viewport(&w, &hgt);
  auto frac = [](double v, double size) {
    // x 640 on a page 1280 wide gives 0.5, and points outside the page are held to its edge. An
    // unknown size of 0 counts as 1, which avoids a division by zero.
    double f = v / (size < 1 ? 1 : size);
    return (float)(f < 0 ? 0 : f > 1 ? 1 : f);
  };
  g.pointer.x = frac(x, w);
  g.pointer.y = frac(y, hgt);
  g.pointer.cursor_kind = click ? 1 : 0;
  g.pointer.until = now + POINTER_SECONDS;
}

const agent_pointer *agent_pointer_state(void) { return &g.pointer; }

// Takes fractions, not CSS pixels, and holds them to 0 to 1; until is a point on the main-loop
// clock, not a duration.
void agent_pointer_show(float x, float y, double until) {
  g.pointer.x = x < 0 ? 0 : x > 1 ? 1 : x;
  g.pointer.y = y < 0 ? 0 : y > 1 ? 1 : y;
  g.pointer.cursor_kind = 0;
  g.pointer.until = until;
}
bool agent_pointer_active(double now) { return now < g.pointer.until; }

void agent_tag_show(const char *text, double now) {
  snprintf(g.tag, sizeof g.tag, "%s", text ? text : "");
  // Never end the tag inside a UTF-8 character.
  size_t n = strlen(g.tag);
  // Steps back over continuation bytes, so that cut - 1 lands on the lead byte of the last
  // character.
  size_t cut = n;
  while (cut > 0 && ((unsigned char)g.tag[cut - 1] & 0xC0) == 0x80) cut--;
  if (cut > 0 && (unsigned char)g.tag[cut - 1] >= 0xC0) {
    unsigned char lead = (unsigned char)g.tag[cut - 1];
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // After 46 ASCII bytes, a two-byte character has only its lead byte kept in the 47 that fit:
    // one byte is there, two are needed, so the text ends before it. A whole character has all its
    // bytes and stays.
    if (n - (cut - 1) < need) g.tag[cut - 1] = 0;
  }
  g.tag_until = now + TAG_SECONDS;
}

// Points into the shared buffer, so the text changes with the next agent_tag_show.
const char *agent_tag_text(double now) { return now < g.tag_until ? g.tag : nullptr; }

// --- the MCP server's page hooks -----------------------------------------------------------------------

static void hook_page_tool(void *, mcp_server *srv, int conn, const char *rpc_id, const char *name, const char *args,
                           double now) {
  agent_mcp_tool(srv, conn, rpc_id, name, args, now);
}
static void hook_page_eval(void *, mcp_server *srv, int conn, const char *rpc_id, const char *js, double now) {
  agent_mcp_eval(srv, conn, rpc_id, js, now);
}
static void hook_before_tool(void *) { agent_focus_emulation(); }
static void hook_show_tag(void *, const char *text, double now) { agent_tag_show(text, now); }

// Sets these four entries and leaves the rest, including the user pointer, to the caller; the
// hooks ignore that pointer because their state is in g.
void agent_mcp_hooks(mcp_hooks *hooks) {
  hooks->page_tool = hook_page_tool;
  hooks->page_eval = hook_page_eval;
  hooks->before_tool = hook_before_tool;
  hooks->show_tag = hook_show_tag;
}
