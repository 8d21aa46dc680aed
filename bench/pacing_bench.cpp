// Frame pacing of an idle kit window against plain loops, on the X display (Xvfb):
//   kit_paced     a window made with vsync asked (the browser's main window): our own timer
//   kit_still     the same with still frames on and frame_due honoured (the media window's way)
//   kit_still_small  the same at 64 x 64
//   sdl_vsync     a plain renderer with SDL_RENDERER_PRESENTVSYNC
//   sdl_delay     a plain renderer and SDL_Delay(16) per frame
// Counters: interval_ms (mean frame interval), jitter_ms (its standard deviation) and cpu_pct
// (process CPU time over wall time, 100 = one core).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_clock.h"

namespace {

constexpr double RUN_SECONDS = 3.0;

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

struct meter {
  std::vector<double> stamps;
  double wall0 = 0, cpu0 = 0, wall1 = 0, cpu1 = 0;
  void start() {
    stamps.clear();
    wall0 = plat_seconds();
    cpu0 = cpu_seconds();
  }
  void frame() { stamps.push_back(plat_seconds()); }
  void stop() {
    wall1 = plat_seconds();
    cpu1 = cpu_seconds();
  }
  void report(benchmark::State &state) const {
    double sum = 0, sq = 0;
    size_t n = stamps.size() > 1 ? stamps.size() - 1 : 0;
    for (size_t i = 0; i < n; ++i) sum += stamps[i + 1] - stamps[i];
    double mean = n ? sum / (double)n : 0;
    for (size_t i = 0; i < n; ++i) {
      double d = stamps[i + 1] - stamps[i] - mean;
      sq += d * d;
    }
    state.counters["frames"] = (double)stamps.size();
    state.counters["interval_ms"] = mean * 1000;
    state.counters["jitter_ms"] = n ? std::sqrt(sq / (double)n) * 1000 : 0;
    state.counters["cpu_pct"] = wall1 > wall0 ? (cpu1 - cpu0) / (wall1 - wall0) * 100 : 0;
  }
};

void pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
}

void draw_scene(wick_painter *p, const wick_window &w) {
  wick_draw_begin(p, 0, 0, w.dpi_scale);
  wick_color bg = {0.05f, 0.05f, 0.06f, 1}, fg = {0.75f, 0.76f, 0.78f, 1};
  wick_draw_rect(p, 0, 0, w.width, w.height, &bg);
  for (int i = 0; i < 40; ++i) wick_draw_rect(p, 10.0f + (float)i * 12, 40, 8, 200, &fg);
  wick_draw_end(p);
}

void run_kit(benchmark::State &state, bool still, int side = 0) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no video");
    return;
  }
  for (auto _ : state) {
    wick_window w;
    if (!wick_win_create(&w, "bench", nullptr, 200, 200, !still)) {
      state.SkipWithError("no window");
      break;
    }
    w.still_enabled = still;
    if (side) SDL_SetWindowSize(w.sdl_window, side, side);
    wick_painter *p = wick_draw_create(w.renderer);
    wick_win_show_first(&w);
    // A still window first needs 1.25 s of quiet: measure once it is still.
    double settle_end = plat_seconds() + (still ? 2.0 : 0.5);
    while (plat_seconds() < settle_end) {
      pump();
      wick_win_refresh(&w);
      if (wick_win_frame_due(&w)) draw_scene(p, w);
      wick_win_present(&w);
    }
    meter m;
    m.start();
    int draws = 0;
    double end = plat_seconds() + RUN_SECONDS;
    while (plat_seconds() < end) {
      pump();
      wick_win_refresh(&w);
      if (wick_win_frame_due(&w)) {
        draw_scene(p, w);
        ++draws;
      }
      wick_win_present(&w);
      m.frame();
    }
    m.stop();
    m.report(state);
    state.counters["draws_per_s"] = draws / RUN_SECONDS;
    state.counters["still"] = w.still_active ? 1 : 0;
    state.counters["vsync_granted"] = w.vsync_granted ? 1 : 0;
    state.counters["pace_hz"] = w.pace_interval > 0 ? 1.0 / w.pace_interval : 0;
    wick_draw_destroy(p);
    wick_win_destroy(&w);
  }
}

void run_plain(benchmark::State &state, bool vsync) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no video");
    return;
  }
  for (auto _ : state) {
    SDL_Window *win = SDL_CreateWindow("bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1120, 720,
                                       SDL_WINDOW_BORDERLESS);
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer *r = win ? SDL_CreateRenderer(win, -1, flags) : nullptr;
    if (!r) {
      state.SkipWithError("no renderer");
      if (win) SDL_DestroyWindow(win);
      break;
    }
    wick_painter *p = wick_draw_create(r);
    wick_window shape = {};
    shape.dpi_scale = 1;
    shape.width = 1120;
    shape.height = 720;
    meter m;
    m.start();
    double end = plat_seconds() + RUN_SECONDS;
    while (plat_seconds() < end) {
      pump();
      draw_scene(p, shape);
      SDL_RenderPresent(r);
      if (!vsync) SDL_Delay(16);
      m.frame();
    }
    m.stop();
    m.report(state);
    SDL_RendererInfo info;
    state.counters["vsync_granted"] = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    wick_draw_destroy(p);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
  }
}

void BM_kit_paced(benchmark::State &state) { run_kit(state, false); }
void BM_kit_still(benchmark::State &state) { run_kit(state, true); }
// The same still window at 64 x 64: what the loop itself costs once the four redraws a second of
// a large window by the software GL driver are out of the picture.
void BM_kit_still_small(benchmark::State &state) { run_kit(state, true, 64); }
void BM_sdl_vsync(benchmark::State &state) { run_plain(state, true); }
void BM_sdl_delay(benchmark::State &state) { run_plain(state, false); }

}  // namespace

BENCHMARK(BM_kit_paced)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kit_still)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kit_still_small)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sdl_vsync)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sdl_delay)->Iterations(1)->Unit(benchmark::kMillisecond);
