/*
 * Keeps, per session, whether the top frame is blank or still waits for its first picture. Commits
 * and decoded frames update that state under one mutex, and the drawing question reads it for the
 * session that last delivered a frame. Arrival numbers put the two in order, whichever is handled
 * first.
 */
#include "platform/engine/plat_engine_blank.h"

#include "platform/plat_cdp_json.h"

void plat_blank_gate_message(plat_blank_gate *g, const std::string &msg, uint64_t arrival) {
  if (msg.find("\"Page.frameNavigated\"") == std::string::npos) return;
  if (!cdp_json_valid(msg) || cdp_str(msg, "method") != "Page.frameNavigated") return;
  cdp_span frame = cdp_json_get(msg, "params.frame");
  // A frame with a parent is a subframe and leaves the state alone.
  if (!cdp_json_get(frame, "parentId").empty()) return;
  // An error page is a document: it stands for the address that failed.
  std::string url = cdp_str(frame, "unreachableUrl");
  if (url.empty()) url = cdp_str(frame, "url");
  bool blank = url.empty() || url.rfind("about:blank", 0) == 0;
  std::lock_guard<std::mutex> l(g->mu);
  plat_blank_gate::top_frame &t = g->sessions[cdp_str(msg, "sessionId")];
  t.commit = arrival;
  if (blank) {
    // A document replacing another document changes only commit, so drawing goes on without a gap.
    t.blank = true;
    t.waiting = false;
  } else if (t.blank) {
    t.blank = false;
    t.waiting = true;
  }
}

void plat_blank_gate_frame(plat_blank_gate *g, const std::string &session, uint64_t arrival) {
  std::lock_guard<std::mutex> l(g->mu);
  g->cast_session = session;
  plat_blank_gate::top_frame &t = g->sessions[session];
  // After a commit at 40, a frame that arrived at 38 keeps waiting set; one at 41 clears it.
  if (arrival > t.commit) t.waiting = false;  // a frame from before the commit shows the old page
}

bool plat_blank_gate_shows_document(plat_blank_gate *g) {
  std::lock_guard<std::mutex> l(g->mu);
  auto it = g->sessions.find(g->cast_session);
  return !g->cast_session.empty() && it != g->sessions.end() && !it->second.blank && !it->second.waiting;
}

void plat_blank_gate_forget(plat_blank_gate *g, const std::string &session) {
  std::lock_guard<std::mutex> l(g->mu);
  if (session != g->cast_session) g->sessions.erase(session);
}
