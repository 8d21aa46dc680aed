/*
 * Runs one decoder thread fed through a single slot that a mutex guards. A post overwrites the
 * slot and wakes the thread, which swaps the contents out under the lock and decodes them
 * unlocked. The resulting surface goes to the sink's callback on that same thread. Stop joins the
 * thread before freeing the state, so no post may overlap or follow it.
 */
#include "platform/engine/engine_frames.h"

#include "platform/plat_cdp_json.h"
#include "platform/plat_jpeg.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct engine_frames {
  engine_frame_sink sink{};
  std::mutex mu;
  std::condition_variable cv;
  bool waiting = false;  // the slot holds a frame
  bool stopping = false;
  std::string text;
  float css_w = 0, css_h = 0;
  uint64_t arrival = 0;
  std::string session;
  std::atomic<uint64_t> decoded{0}, dropped{0};
  std::thread thread;
};

static SDL_Surface *decode(const std::string &base64) {
  std::string jpeg;
  if (!cdp_base64_decode(base64, jpeg) || jpeg.empty()) return nullptr;
  return plat_jpeg_decode_argb(reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size());
}

static void run(engine_frames *f) {
  std::string text, session;
  for (;;) {
    float css_w, css_h;
    uint64_t arrival;
    {
      std::unique_lock<std::mutex> l(f->mu);
      f->cv.wait(l, [f] { return f->waiting || f->stopping; });
      // Checked before the slot is read, so a stop wins over a waiting frame.
      if (f->stopping) break;
      text.swap(f->text);
      css_w = f->css_w;
      css_h = f->css_h;
      arrival = f->arrival;
      session.swap(f->session);
      f->waiting = false;
    }
    SDL_Surface *argb = decode(text);
    text.clear();
    // Undecodable text skips the sink and counts as neither decoded nor dropped.
    if (!argb) continue;
    f->decoded++;
    f->sink.decoded(f->sink.user, argb, css_w, css_h, arrival, session);
  }
  SDL_TLSCleanup();  // SDL's per-thread error text
}

engine_frames *engine_frames_start(const engine_frame_sink &sink) {
  if (!sink.decoded) return nullptr;
  auto *f = new engine_frames;
  // Set before the thread starts, because run() reads the sink without the lock.
  f->sink = sink;
  f->thread = std::thread(run, f);
  return f;
}

void engine_frames_post(engine_frames *f, std::string &&base64_jpeg, float css_w, float css_h, uint64_t arrival,
                        const std::string &session) {
  if (!f) return;
  {
    std::lock_guard<std::mutex> l(f->mu);
    // If B and then C arrive while A is being decoded, C replaces B and dropped rises by one; A
    // had already left the slot.
    if (f->waiting) f->dropped++;
    f->text = std::move(base64_jpeg);
    f->css_w = css_w;
    f->css_h = css_h;
    f->arrival = arrival;
    f->session = session;
    f->waiting = true;
  }
  f->cv.notify_one();
}

void engine_frames_stop(engine_frames *f) {
  if (!f) return;
  {
    std::lock_guard<std::mutex> l(f->mu);
    f->stopping = true;
  }
  f->cv.notify_one();
  f->thread.join();
  delete f;
}

uint64_t engine_frames_decoded(const engine_frames *f) { return f ? f->decoded.load() : 0; }
uint64_t engine_frames_dropped(const engine_frames *f) { return f ? f->dropped.load() : 0; }
