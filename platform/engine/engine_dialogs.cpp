// JavaScript dialogs and HTTP sign-in, shown to the person one at a time.
//
// Every question (Page.javascriptDialogOpening of any frame, Fetch.authRequired of any request)
// joins one queue; only its head is offered to the host, and only its answer is sent. A frame's
// dialog closed by the engine itself (navigation, a closed frame) leaves the queue, and the host
// hears that the shown one is gone.
#include "platform/engine/engine_internal.h"
#include "platform/engine/plat_engine_ui.h"

#include <deque>
#include <map>
#include <string.h>

namespace {

// Sign-in requests beyond this are cancelled at once: a page that asks for hundreds of protected
// resources gets one question per resource only up to here.
constexpr size_t kMaxWaiting = 64;

struct question {
  int kind = 0;
  std::string session, request_id;  // request_id: sign-in only
  std::string message, default_text, url, realm, scheme;
  bool proxy = false;
};

}  // namespace

struct engine_page_ui {
  plat_engine *e = nullptr;
  plat_engine_ui_events ev{};
  std::deque<question> queue;
  bool offered = false;                    // the head was given to the host
  std::map<std::string, int> own_closes;   // per session: dialogs we answered whose closing is still to come
  engine_world world;
};

static void offer(engine_page_ui *u) {
  if (u->offered || u->queue.empty() || !u->ev.prompt) return;
  const question &q = u->queue.front();
  plat_prompt p{q.kind, q.message.c_str(), q.default_text.c_str(), q.url.c_str(), q.realm.c_str(), q.scheme.c_str(),
                q.proxy};
  u->offered = true;
  u->ev.prompt(u->ev.user, &p);
}

static void pop_head(engine_page_ui *u) {
  u->queue.pop_front();
  u->offered = false;
  offer(u);
}

static int dialog_kind(const std::string &type) {
  if (type == "alert") return PLAT_PROMPT_ALERT;
  if (type == "confirm") return PLAT_PROMPT_CONFIRM;
  if (type == "prompt") return PLAT_PROMPT_PROMPT;
  if (type == "beforeunload") return PLAT_PROMPT_LEAVE;
  return 0;
}

static void cancel_auth(plat_engine *e, const std::string &session, const std::string &request_id) {
  engine_send(e, session, "Fetch.continueWithAuth",
              "{\"requestId\":" + cdp_json_quoted(request_id) + ",\"authChallengeResponse\":{\"response\":\"CancelAuth\"}}");
}

static void on_dialog_opening(engine_page_ui *u, const std::string &s, cdp_span p) {
  question q;
  q.kind = dialog_kind(cdp_str(p, "type"));
  q.session = s;
  q.message = cdp_str(p, "message");
  q.default_text = cdp_str(p, "defaultPrompt");
  q.url = cdp_str(p, "url");
  if (!q.kind) {
    // A kind this build does not know: refusing it is the answer that lets the page go on.
    engine_send(u->e, s, "Page.handleJavaScriptDialog", "{\"accept\":false}");
    ++u->own_closes[s];
    return;
  }
  u->queue.push_back(std::move(q));
  offer(u);
}

// A dialog closed without our answer (the frame navigated or went away): it leaves the queue.
static void on_dialog_closed(engine_page_ui *u, const std::string &s) {
  auto own = u->own_closes.find(s);
  if (own != u->own_closes.end() && own->second > 0) {
    if (--own->second == 0) u->own_closes.erase(own);
    return;
  }
  for (auto it = u->queue.begin(); it != u->queue.end(); ++it) {
    if (it->kind == PLAT_PROMPT_SIGN_IN || it->session != s) continue;
    bool head = it == u->queue.begin();
    u->queue.erase(it);
    if (head && u->offered) {
      u->offered = false;
      if (u->ev.prompt_gone) u->ev.prompt_gone(u->ev.user);
      offer(u);
    }
    return;
  }
}

static void on_auth_required(engine_page_ui *u, const std::string &s, cdp_span p) {
  std::string rid = cdp_str(p, "requestId");
  if (u->queue.size() >= kMaxWaiting || !u->ev.prompt) return cancel_auth(u->e, s, rid);
  question q;
  q.kind = PLAT_PROMPT_SIGN_IN;
  q.session = s;
  q.request_id = rid;
  cdp_span c = cdp_json_get(p, "authChallenge");
  q.url = cdp_str(c, "origin");
  q.realm = cdp_str(c, "realm");
  q.scheme = cdp_str(c, "scheme");
  q.proxy = cdp_str(c, "source") == "Proxy";
  u->queue.push_back(std::move(q));
  offer(u);
}

// A session that went away takes its questions with it (its requests and dialogs are gone).
static void on_detached(engine_page_ui *u, const std::string &gone) {
  u->own_closes.erase(gone);
  bool head_gone = !u->queue.empty() && u->queue.front().session == gone && u->offered;
  for (auto it = u->queue.begin(); it != u->queue.end();) it = it->session == gone ? u->queue.erase(it) : it + 1;
  if (head_gone) {
    u->offered = false;
    if (u->ev.prompt_gone) u->ev.prompt_gone(u->ev.user);
  }
  offer(u);
}

void engine_page_ui_reset(engine_page_ui *u) {
  if (!u) return;
  bool was_offered = u->offered && !u->queue.empty();
  u->queue.clear();
  u->own_closes.clear();
  u->offered = false;
  u->world = engine_world{};
  if (was_offered && u->ev.prompt_gone) u->ev.prompt_gone(u->ev.user);
}

engine_page_ui *engine_page_ui_create(plat_engine *e) {
  auto *u = new engine_page_ui;
  u->e = e;
  return u;
}

void engine_page_ui_destroy(engine_page_ui *u) { delete u; }

void engine_page_ui_setup(engine_page_ui *u, const std::string &session) {
  u->world = engine_world{};
  engine_world_setup(u->e, session);
}

engine_world *engine_page_ui_world(engine_page_ui *u) { return u ? &u->world : nullptr; }

void engine_page_ui_fullscreen(engine_page_ui *u, bool on) {
  if (u && u->ev.fullscreen) u->ev.fullscreen(u->ev.user, on);
}

bool engine_page_ui_event(engine_page_ui *u, const std::string &method, const std::string &s, cdp_span p) {
  // An agent that turns on dialogs or sign-in on its own session answers them itself; the same
  // dialog seen there must not be asked twice.
  if (!u || (!s.empty() && s == engine_agent_session(u->e))) return false;
  if (method == "Page.javascriptDialogOpening") {
    on_dialog_opening(u, s, p);
    return true;
  }
  if (method == "Page.javascriptDialogClosed") {
    on_dialog_closed(u, s);
    return true;
  }
  if (method == "Fetch.authRequired") {
    on_auth_required(u, s, p);
    return true;
  }
  if (method == "Target.detachedFromTarget") on_detached(u, cdp_str(p, "sessionId"));  // the core goes on with it
  return engine_world_event(u->e, &u->world, method, s, p);
}

// ---------------------------------------------------------------------------------------------
// The public calls

void plat_engine_set_ui_events(plat_engine *e, const plat_engine_ui_events *events) {
  engine_page_ui *u = e ? engine_ui(e) : nullptr;
  if (!u) return;
  u->ev = events ? *events : plat_engine_ui_events{};
  offer(u);
}

void plat_engine_answer_prompt(plat_engine *e, bool accept, const char *text) {
  engine_page_ui *u = e ? engine_ui(e) : nullptr;
  if (!u || !u->offered || u->queue.front().kind == PLAT_PROMPT_SIGN_IN) return;
  const question &q = u->queue.front();
  std::string p = std::string("{\"accept\":") + (accept ? "true" : "false");
  if (q.kind == PLAT_PROMPT_PROMPT && accept) p += ",\"promptText\":" + cdp_json_quoted(text ? text : "");
  if (engine_send(e, q.session, "Page.handleJavaScriptDialog", p + "}") > 0) ++u->own_closes[q.session];
  pop_head(u);
}

void plat_engine_answer_sign_in(plat_engine *e, const char *user, const char *password) {
  engine_page_ui *u = e ? engine_ui(e) : nullptr;
  if (!u || !u->offered || u->queue.front().kind != PLAT_PROMPT_SIGN_IN) return;
  question head = u->queue.front();
  u->queue.pop_front();
  u->offered = false;
  // The same challenge asked again for other requests (frames, images) takes the same answer.
  std::deque<question> same{head};
  for (auto it = u->queue.begin(); it != u->queue.end();) {
    bool match = it->kind == PLAT_PROMPT_SIGN_IN && it->url == head.url && it->realm == head.realm &&
                 it->scheme == head.scheme && it->proxy == head.proxy;
    if (match) {
      same.push_back(*it);
      it = u->queue.erase(it);
    } else {
      ++it;
    }
  }
  for (const question &q : same) {
    if (!user) {
      cancel_auth(e, q.session, q.request_id);
      continue;
    }
    // Room for the worst escaping up front, so no growth leaves a copy of the secret behind.
    std::string p;
    p.reserve(q.request_id.size() + 6 * (strlen(user) + strlen(password ? password : "")) + 160);
    p += "{\"requestId\":";
    cdp_json_quote(p, q.request_id);
    p += ",\"authChallengeResponse\":{\"response\":\"ProvideCredentials\",\"username\":";
    cdp_json_quote(p, user);
    p += ",\"password\":";
    cdp_json_quote(p, password ? password : "");
    p += "}}";
    engine_send_secret(e, q.session, "Fetch.continueWithAuth", p);
  }
  offer(u);
}
