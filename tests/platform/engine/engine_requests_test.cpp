// Requests answered on the reader thread: the page's own document request is let go at once (it
// always passes) while still holding later requests back until the UI has seen it; another frame's
// document, and anything before the page is known, waits for the UI.
#include "platform/engine/engine_requests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string paused(const char *session, const char *frame, const char *type, const char *id) {
  return std::string("{\"method\":\"Fetch.requestPaused\",\"params\":{\"requestId\":\"") + id +
         "\",\"frameId\":\"" + frame + "\",\"resourceType\":\"" + type +
         "\",\"request\":{\"url\":\"http://127.0.0.1/x\"}},\"sessionId\":\"" + session + "\"}";
}

bool pass_all(void *, const char *, const char *, bool *block) {
  *block = false;
  return true;
}

}  // namespace

TEST(EngineRequests, ThePagesOwnDocumentGoesAtOnceAndStillHoldsLaterRequests) {
  engine_requests r;
  // Before the page is known, its document is the UI's to judge.
  EXPECT_EQ(engine_requests_on_message(&r, paused("S", "T", "Document", "1"), pass_all, nullptr, 10), "");
  r.barriers_done++;
  engine_requests_set_main(&r, "S", "T");

  std::string answer = engine_requests_on_message(&r, paused("S", "T", "Document", "2"), pass_all, nullptr, 11);
  EXPECT_NE(answer.find("\"Fetch.continueRequest\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"sessionId\":\"S\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"id\":11"), std::string::npos) << answer;
  // Until the UI has handled that document, a subresource waits for it too.
  EXPECT_EQ(engine_requests_on_message(&r, paused("S", "T", "Image", "3"), pass_all, nullptr, 12), "");
  bool block = true;
  EXPECT_TRUE(engine_requests_take(&r, "S", "2", &block));
  EXPECT_FALSE(block);
  EXPECT_FALSE(engine_requests_take(&r, "S", "2", &block)) << "taken once";
  r.barriers_done++;
  EXPECT_NE(engine_requests_on_message(&r, paused("S", "T", "Image", "4"), pass_all, nullptr, 13), "");

  struct {
    const char *what, *session, *frame;
  } others[] = {
      {"a frame's document in the page's session", "S", "F"},
      {"another session's own document", "C", "T"},
  };
  for (const auto &o : others) {
    EXPECT_EQ(engine_requests_on_message(&r, paused(o.session, o.frame, "Document", "5"), pass_all, nullptr, 14), "")
        << o.what;
    r.barriers_done++;
  }
  engine_requests_set_main(&r, "", "");
  EXPECT_EQ(engine_requests_on_message(&r, paused("S", "T", "Document", "6"), pass_all, nullptr, 15), "")
      << "the page is gone";
}
