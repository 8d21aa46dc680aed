// Which screencast frames show a document. The view's own blank page (about:blank) is no document:
// its frames are never drawn, so the window's dark colour shows instead of a white flash, while
// every real document keeps the engine's normal canvas. A document that replaces a blank page is
// drawn from its first frame after the commit.
//
// Messages are given in the order they arrive with their arrival number; frames are decoded on
// another thread and given with the number they arrived under, so a frame decoded after a later
// commit is still told apart from the new document's first. The UI thread only asks whether to
// draw. Thread-safe.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

struct plat_blank_gate {
  struct top_frame {
    bool blank = true;     // shows no document (before its first commit, or about:blank)
    bool waiting = false;  // a document committed over a blank page; its first frame has not come yet
    uint64_t commit = 0;   // arrival number of the last top-frame commit
  };
  std::mutex mu;
  // Per session, as commits arrive; the session whose frames come is the view's own (only it casts),
  // which the reader may see before the UI thread has the attach answer.
  std::map<std::string, top_frame> sessions;
  std::string cast_session;
};

// Every message off the link, in order, with its arrival number; cheap for all but a top-frame commit.
void plat_blank_gate_message(plat_blank_gate *g, const std::string &msg, uint64_t arrival);
// A screencast frame of `session` that arrived as message `arrival` was decoded.
void plat_blank_gate_frame(plat_blank_gate *g, const std::string &session, uint64_t arrival);
// Whether the latest frame shows a document.
bool plat_blank_gate_shows_document(plat_blank_gate *g);
// Forgets a session that went away.
void plat_blank_gate_forget(plat_blank_gate *g, const std::string &session);
