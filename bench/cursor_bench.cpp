// The kit pointer with the most motes its pool holds (16,384 path motes alive at once, plus the
// crystal), drawn onto the OpenGL renderer of SDL's offscreen driver, beside a frame without the
// pointer. Counters: rects and geometry calls per frame (the goal: at most 2 calls, under 1 ms).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "kit/draw/wick_cursor.h"

namespace {

constexpr int W = 1280, H = 800;

SDL_Renderer *renderer() {
  static SDL_Renderer *r = [] {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");  // geometry is queued, drawn at the flush
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return (SDL_Renderer *)nullptr;
    SDL_Window *w = SDL_CreateWindow("bench", 0, 0, W, H, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    return w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  }();
  return r;
}

// A pointer that hides the cursor with a full pool of young motes spread over the window.
std::unique_ptr<wick_cursor_fx> full_pointer(double now) {
  auto fx = std::make_unique<wick_cursor_fx>();
  wick_cursor_init(fx.get());
  wick_cursor_update(fx.get(), 1.0f / 60, 2, 1, 1, 1, 640, 400, now, false);
  for (int i = 0; i < WICK_CURSOR_MOTES; i++) {
    wick_cursor_particle &m = fx->motes[i];
    m = wick_cursor_particle{};
    m.x = (float)(i % W);
    m.y = (float)(i * 7 % H);
    m.phase = i * 2.399963f;
    m.birth = now - 0.1 - (i % 32) * 0.01;
    m.speed = i % 20 == 0 ? 100.0f : 0.0f;
  }
  fx->mote_count = WICK_CURSOR_MOTES;
  return fx;
}

// flush: the whole frame (the pointer's CPU work and the GL drawing of its rects, here Mesa's
// software rasteriser); otherwise only the pointer's own work, up to the queued batch.
void frame(benchmark::State &state, bool with_pointer, bool flush = true) {
  SDL_Renderer *r = renderer();
  if (!r) {
    state.SkipWithError("no OpenGL renderer");
    return;
  }
  double now = 100;
  auto fx = full_pointer(now);
  long long calls0 = wick_cursor_geometry_calls();
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 20, 20, 20, 255);
    SDL_RenderClear(r);
    if (with_pointer) wick_cursor_draw(r, fx.get(), 640, 400, 1, now);
    if (!flush) state.PauseTiming();
    SDL_RenderFlush(r);
    if (!flush) state.ResumeTiming();
  }
  state.counters["geometry_calls_per_frame"] =
      benchmark::Counter((double)(wick_cursor_geometry_calls() - calls0) / state.iterations());
  state.counters["rects_per_frame"] = with_pointer ? wick_cursor_last_rects() : 0;
}

void BM_FrameWithoutPointer(benchmark::State &s) { frame(s, false); }
void BM_FrameWithFullPointer(benchmark::State &s) { frame(s, true); }
void BM_PointerBatchOnly(benchmark::State &s) { frame(s, true, false); }
BENCHMARK(BM_PointerBatchOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithoutPointer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithFullPointer)->Unit(benchmark::kMicrosecond);

}  // namespace
