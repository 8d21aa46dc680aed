// The mascot at three sizes on the software renderer, beside an empty frame of the same painter:
// CPU per frame (raster and painter submission) and rects drawn.
#include "kit/draw/wick_mascot.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

namespace {

struct canvas {
  SDL_Surface *surface;
  SDL_Renderer *renderer;
  wick_painter *painter;
  canvas() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1024, 1024, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    painter = wick_draw_create(renderer);
  }
  ~canvas() {
    wick_draw_destroy(painter);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
};

void frame(canvas &c, float size, bool mascot, double t) {
  SDL_RenderClear(c.renderer);
  wick_draw_begin(c.painter, 0, 0, 1);
  if (mascot) {
    wick_mascot_params m{};
    m.x = 512;
    m.y = 512;
    m.size = size;
    m.scale = 1;
    m.angle = t;
    m.color = {0.4f, 0.8f, 1.0f, 1};
    m.glow = 1;
    m.glow_radius = 1;
    m.elapsed = 5;
    wick_mascot_draw(c.painter, &m);
  }
  wick_draw_end(c.painter);
  SDL_RenderFlush(c.renderer);
}

void BM_MascotFrame(benchmark::State &state) {
  canvas c;
  double t = 0;
  for (auto _ : state) frame(c, (float)state.range(0), true, t += 0.01);
}
BENCHMARK(BM_MascotFrame)->Arg(70)->Arg(140)->Arg(700)->Unit(benchmark::kMicrosecond);

void BM_EmptyFrame(benchmark::State &state) {
  canvas c;
  for (auto _ : state) frame(c, 0, false, 0);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
