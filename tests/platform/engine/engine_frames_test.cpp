// Screencast frames: decoded off the reader, newest first under load; the blank-page gate keeps
// telling frames from before a commit apart from the new document's own.
#include "platform/engine/engine_frames.h"
#include "platform/engine/plat_engine_blank.h"

#include "app/agent/mcp_internal.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// A w x h JPEG of one colour, as the engine sends it (base64).
std::string jpeg_base64(int w, int h) {
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 30, 30));
  std::vector<unsigned char> buf(1 << 20);
  SDL_RWops *rw = SDL_RWFromMem(buf.data(), (int)buf.size());
  IMG_SaveJPG_RW(s, rw, 0, 80);
  size_t n = (size_t)SDL_RWtell(rw);
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  std::string out;
  mcp_base64(buf.data(), n, &out);
  return out;
}

struct sink_state {
  std::mutex mu;
  std::condition_variable cv;
  bool hold = true;  // the first decode waits here until released
  std::vector<uint64_t> arrivals;
  std::vector<std::string> sessions;
  int w = 0;
};

void on_decoded(void *user, SDL_Surface *argb, float, float, uint64_t arrival, const std::string &session) {
  auto *s = (sink_state *)user;
  std::unique_lock<std::mutex> l(s->mu);
  s->cv.wait(l, [s] { return !s->hold; });
  s->arrivals.push_back(arrival);
  s->sessions.push_back(session);
  s->w = argb->w;
  SDL_FreeSurface(argb);
  s->cv.notify_all();
}

}  // namespace

TEST(EngineFrames, TheNewestFrameWinsWhileTheDecoderIsBusy) {
  sink_state s;
  engine_frames *f = engine_frames_start(engine_frame_sink{&s, on_decoded});
  ASSERT_NE(f, nullptr);
  std::string frame = jpeg_base64(64, 40);
  engine_frames_post(f, std::string(frame), 64, 40, 1, "S");
  // The first is being decoded (and held in the sink); of the next four only the last survives.
  while (engine_frames_decoded(f) < 1) SDL_Delay(1);
  for (uint64_t a = 2; a <= 5; ++a) engine_frames_post(f, std::string(frame), 64, 40, a, "S");
  {
    std::lock_guard<std::mutex> l(s.mu);
    s.hold = false;
  }
  s.cv.notify_all();
  {
    std::unique_lock<std::mutex> l(s.mu);
    s.cv.wait(l, [&] { return s.arrivals.size() >= 2; });
  }
  EXPECT_EQ(s.arrivals, (std::vector<uint64_t>{1, 5}));
  EXPECT_EQ(s.sessions[1], "S");
  EXPECT_EQ(s.w, 64);
  EXPECT_EQ(engine_frames_dropped(f), 3u);
  // A frame that is not a picture is never handed on; stopping with one waiting drops it.
  engine_frames_post(f, "bm90IGEgcGljdHVyZQ==", 1, 1, 6, "S");
  engine_frames_stop(f);
  EXPECT_EQ(s.arrivals.size(), 2u);
}

TEST(BlankGate, AFrameFromBeforeTheCommitNeverShowsTheNewDocument) {
  plat_blank_gate g;
  auto commit = [&](const char *url, uint64_t arrival) {
    plat_blank_gate_message(&g,
                            std::string("{\"method\":\"Page.frameNavigated\",\"sessionId\":\"S\",\"params\":{\"frame\":"
                                        "{\"id\":\"F\",\"url\":\"") + url + "\"}}}",
                            arrival);
  };
  commit("about:blank", 1);
  plat_blank_gate_frame(&g, "S", 2);
  EXPECT_FALSE(plat_blank_gate_shows_document(&g));  // the view's blank page
  commit("http://a.test/", 10);
  plat_blank_gate_frame(&g, "S", 9);  // arrived before the commit, decoded after it
  EXPECT_FALSE(plat_blank_gate_shows_document(&g));
  plat_blank_gate_frame(&g, "S", 11);
  EXPECT_TRUE(plat_blank_gate_shows_document(&g));
  commit("http://b.test/", 20);  // document to document: no wait
  EXPECT_TRUE(plat_blank_gate_shows_document(&g));
}
