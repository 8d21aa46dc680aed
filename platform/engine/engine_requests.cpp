/*
 * Decides paused requests as messages come in, ahead of the UI thread. engine_requests_on_message
 * either returns an empty string, leaving the request to the UI, or builds the answer and records
 * it in answered, from which engine_requests_take later removes it. Barrier messages raise
 * barriers_queued, and while barriers_done differs from it the judge is not asked. The mutex
 * covers answered and the main session and frame; the two counters are atomic.
 */
#include "platform/engine/engine_requests.h"

#include "platform/plat_cdp_json.h"

static std::string key_of(const std::string &session, const std::string &request_id) {
  return session + "\n" + request_id;
}

bool engine_requests_is_barrier(const std::string &msg) {
  // The substring tests spare other messages a parse; a match may lie inside some other value, so
  // the method itself is checked below.
  bool paused = msg.find("\"Fetch.requestPaused\"") != std::string::npos;
  if (!paused && msg.find("\"Page.frameNavigated\"") == std::string::npos) return false;
  if (!cdp_json_valid(msg)) return false;
  std::string method = cdp_str(msg, "method");
  if (method == "Page.frameNavigated") return true;
  return method == "Fetch.requestPaused" && cdp_str(msg, "params.resourceType") == "Document";
}

void engine_requests_set_main(engine_requests *r, const std::string &session, const std::string &frame) {
  std::lock_guard<std::mutex> g(r->mu);
  r->main_session = session;
  r->main_frame = frame;
}

static bool is_main_document(engine_requests *r, const std::string &msg) {
  if (cdp_str(msg, "method") != "Fetch.requestPaused") return false;
  std::lock_guard<std::mutex> g(r->mu);
  // Without the empty test, a message with no sessionId would match while no page is set.
  return !r->main_session.empty() && cdp_str(msg, "sessionId") == r->main_session &&
         cdp_str(msg, "params.frameId") == r->main_frame;
}

std::string engine_requests_on_message(engine_requests *r, const std::string &msg, engine_request_judge judge,
                                       void *user, int64_t answer_id) {
  bool block = false;
  if (engine_requests_is_barrier(msg)) {
    // Counted even if it is answered below, since the UI still has to handle the message.
    r->barriers_queued++;
    // The page's own document goes on with block still false, so it is continued without the
    // judge.
    if (!is_main_document(r, msg)) return std::string();
  } else {
    if (!judge || msg.find("\"Fetch.requestPaused\"") == std::string::npos) return std::string();
    if (!cdp_json_valid(msg) || cdp_str(msg, "method") != "Fetch.requestPaused") return std::string();
    // With 3 barriers queued and 2 done, the request is left to the UI.
    if (r->barriers_done.load() != r->barriers_queued.load()) return std::string();
    std::string url = cdp_str(msg, "params.request.url");
    std::string type = cdp_str(msg, "params.resourceType");
    if (!judge(user, url.c_str(), type.c_str(), &block)) return std::string();
  }
  std::string session = cdp_str(msg, "sessionId");
  std::string rid = cdp_str(msg, "params.requestId");
  {
    std::lock_guard<std::mutex> g(r->mu);
    r->answered[key_of(session, rid)] = block;
  }
  std::string out = "{\"id\":" + std::to_string(answer_id) + ",\"method\":";
  if (block)
    out += "\"Fetch.fulfillRequest\",\"params\":{\"requestId\":" + cdp_json_quoted(rid) +
           ",\"responseCode\":403,\"responsePhrase\":\"Blocked\",\"responseHeaders\":[],\"body\":\"\"}";
  else
    out += "\"Fetch.continueRequest\",\"params\":{\"requestId\":" + cdp_json_quoted(rid) + "}";
  if (!session.empty()) out += ",\"sessionId\":" + cdp_json_quoted(session);
  return out + "}";
}

bool engine_requests_take(engine_requests *r, const std::string &session, const std::string &request_id, bool *block) {
  std::lock_guard<std::mutex> g(r->mu);
  auto it = r->answered.find(key_of(session, request_id));
  if (it == r->answered.end()) return false;
  *block = it->second;
  r->answered.erase(it);
  return true;
}
