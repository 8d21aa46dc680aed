// Paused requests judged on the reader thread: the host's fast judge decides a subresource request
// as it arrives and the answer is sent at once, so a busy UI never holds a page's loads up. The
// message still reaches the UI in order, which then only records what was decided.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// A judge that may run on any thread: false when it cannot decide (the UI judges then).
using engine_request_judge = bool (*)(void *user, const char *url, const char *type, bool *block);

struct engine_requests {
  std::mutex mu;
  std::map<std::string, bool> answered;  // session + "\n" + request id -> blocked, until the UI took it
  // Messages that may change which page the requests belong to (a document request, a frame that
  // navigated). Until the UI has handled every one it was given, the judge's view of the page may
  // be stale, so requests wait for the UI.
  std::atomic<uint64_t> barriers_queued{0}, barriers_done{0};
  // The page's own session and frame (under mu): its document requests always pass, so they are
  // continued at once while the UI still handles them in order as the start of a navigation.
  std::string main_session, main_frame;
};

// UI thread: the page's session and its top-level frame (empty when there is none).
void engine_requests_set_main(engine_requests *r, const std::string &session, const std::string &frame);

// True when msg is a document request or a frame navigation (any thread; cheap for other messages).
bool engine_requests_is_barrier(const std::string &msg);

// Reader thread, for every message off the link. Returns the answer to send now ("" when the UI
// must judge); the request is then noted as answered.
std::string engine_requests_on_message(engine_requests *r, const std::string &msg, engine_request_judge judge,
                                       void *user, int64_t answer_id);

// UI thread: true when the request was answered on the reader thread (and forgets it), with *block.
bool engine_requests_take(engine_requests *r, const std::string &session, const std::string &request_id, bool *block);
