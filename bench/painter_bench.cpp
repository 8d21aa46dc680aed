// Painter batching against the raw geometry call: one frame of 10,000 rects and 1,000
// anti-aliased hexagons, drawn through the painter, or the very same vertices and indices sent
// straight to SDL_RenderGeometry in one call. OpenGL renderer on SDL's offscreen driver.
//
// Counters: vertices per frame, geometry calls per frame, and calls per 8,192 vertices.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_draw_internal.h"

namespace {

// Times one frame three ways on a shared hidden OpenGL target: built and drawn by the painter,
// replayed as ready-made geometry, and built by the painter with its batches thrown away. The
// shapes come from a fixed seed and are made once, so the three runs work from identical input.
// The raw geometry is recorded from the painter itself by emptying its pending arrays after every
// shape, which ties this code to the painter's internal counts. Each benchmark creates its own
// painter and skips with an error when the target could not be set up.
constexpr int W = 1280, H = 800;
constexpr int RECTS = 10000, POLYGONS = 1000;

struct gl_target {
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  bool ok = false;
};

gl_target &target() {
  static gl_target t;
  static bool tried = false;
  if (tried) return t;
  // Set before any step that can fail, so a failed setup is not retried and later callers get the
  // same target with ok still false.
  tried = true;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return t;
  t.window = SDL_CreateWindow("bench", 0, 0, W, H, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (t.window) t.renderer = SDL_CreateRenderer(t.window, -1, SDL_RENDERER_ACCELERATED);
  SDL_RendererInfo info{};
  // The driver hint is only a preference and SDL may pick another renderer, so the name is checked
  // before any figure is counted as OpenGL.
  t.ok = t.renderer && SDL_GetRendererInfo(t.renderer, &info) == 0 &&
         std::strcmp(info.name, "opengl") == 0;
  return t;
}

struct rect_item {
  float x, y, w, h;
  wick_color c;
};

struct shape_set {
  std::vector<rect_item> rects;
  std::vector<float> poly_x, poly_y;  // POLYGONS x 6 points
  std::vector<wick_color> poly_c;
};

const shape_set &shapes() {
  static shape_set s;
  // A filled rects vector marks the set as built; later calls return the same shapes.
  if (!s.rects.empty()) return s;
  uint32_t seed = 12345;
  auto rnd = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits over 2^24 give a value from 0 up to but not including 1, which a float holds
    // exactly.
    return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
  };
  // Left edges stay below 1240 and widths reach at most 32, so rects stay inside the 1280-wide
  // window. Alpha runs from 0.5 to 1. Braced lists evaluate left to right, which keeps the random
  // sequence fixed.
  for (int i = 0; i < RECTS; i++)
    s.rects.push_back({rnd() * (W - 40), rnd() * (H - 40), 2 + rnd() * 30, 2 + rnd() * 30,
                       {rnd(), rnd(), rnd(), 0.5f + 0.5f * rnd()}});
  for (int i = 0; i < POLYGONS; i++) {
    float cx = 20 + rnd() * (W - 40), cy = 20 + rnd() * (H - 40), r = 4 + rnd() * 14;
    // Corners are 60 degrees apart, turned by 0.3 radians. With the centre at least 20 from each
    // border and a radius of at most 18, every corner lies inside the window.
    for (int k = 0; k < 6; k++) {
      s.poly_x.push_back(cx + r * std::cos(k * 1.0471976f + 0.3f));
      s.poly_y.push_back(cy + r * std::sin(k * 1.0471976f + 0.3f));
    }
    s.poly_c.push_back({rnd(), rnd(), rnd(), 1});
  }
  return s;
}

void draw_frame(wick_painter *p, const shape_set &s) {
  wick_draw_begin(p, 0, 0, 1);
  for (const rect_item &r : s.rects) wick_draw_rect(p, r.x, r.y, r.w, r.h, &r.c);
  for (int i = 0; i < POLYGONS; i++)
    wick_draw_polygon(p, &s.poly_x[6 * i], &s.poly_y[6 * i], 6, &s.poly_c[i]);
  wick_draw_end(p);
}

// The painter's own output for one frame, captured batch by batch into one pair of arrays.
struct raw_geometry {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
};

void append_pending(wick_painter *p, raw_geometry &g) {
  // Taken before the insert, because the painter's indices count from its own batch start: with 4
  // vertices already stored, index 2 becomes 6.
  int base = static_cast<int>(g.vertices.size());
  g.vertices.insert(g.vertices.end(), p->vertices, p->vertices + p->vertex_count);
  for (int i = 0; i < p->index_count; i++) g.indices.push_back(p->indices[i] + base);
  // Emptying the batch makes the next shape start again at vertex 0 and keeps the copied geometry
  // from being appended twice.
  p->vertex_count = p->index_count = 0;
}

raw_geometry capture(wick_painter *p, const shape_set &s) {
  raw_geometry g;
  wick_draw_begin(p, 0, 0, 1);
  for (const rect_item &r : s.rects) {
    wick_draw_rect(p, r.x, r.y, r.w, r.h, &r.c);
    append_pending(p, g);
  }
  for (int i = 0; i < POLYGONS; i++) {
    wick_draw_polygon(p, &s.poly_x[6 * i], &s.poly_y[6 * i], 6, &s.poly_c[i]);
    append_pending(p, g);
  }
  wick_draw_end(p);
  return g;
}

void finish_frame(SDL_Renderer *r) {
  SDL_RenderPresent(r);
}

void BM_Painter(benchmark::State &state) {
  gl_target &t = target();
  if (!t.ok) {
    state.SkipWithError("no OpenGL renderer on the offscreen driver");
    return;
  }
  const shape_set &s = shapes();
  wick_painter *p = wick_draw_create(t.renderer);
  int calls0 = wick_draw_geometry_calls(p);
  int64_t frames = 0;
  for (auto _ : state) {
    SDL_SetRenderDrawColor(t.renderer, 0, 0, 0, 255);
    SDL_RenderClear(t.renderer);
    draw_frame(p, s);
    finish_frame(t.renderer);
    frames++;
  }
  // Recorded after the timed loop, only to learn how many vertices a frame holds.
  raw_geometry g = capture(p, s);
  double calls = static_cast<double>(wick_draw_geometry_calls(p) - calls0) / static_cast<double>(frames);
  state.counters["vertices"] = static_cast<double>(g.vertices.size());
  state.counters["calls"] = calls;
  // Scales the calls to a common batch size: 3 calls for 16,384 vertices would give 1.5.
  state.counters["calls_per_8192_vertices"] = calls * 8192.0 / static_cast<double>(g.vertices.size());
  wick_draw_destroy(p);
}

void BM_RawGeometry(benchmark::State &state) {
  gl_target &t = target();
  if (!t.ok) {
    state.SkipWithError("no OpenGL renderer on the offscreen driver");
    return;
  }
  wick_painter *p = wick_draw_create(t.renderer);
  raw_geometry g = capture(p, shapes());
  // Borrowed from the painter, which therefore has to outlive the loop.
  SDL_Texture *white = p->white;
  for (auto _ : state) {
    SDL_SetRenderDrawColor(t.renderer, 0, 0, 0, 255);
    SDL_RenderClear(t.renderer);
    SDL_RenderGeometry(t.renderer, white, g.vertices.data(), static_cast<int>(g.vertices.size()),
                       g.indices.data(), static_cast<int>(g.indices.size()));
    finish_frame(t.renderer);
  }
  state.counters["vertices"] = static_cast<double>(g.vertices.size());
  state.counters["calls"] = 1;
  wick_draw_destroy(p);
}

// The painter's CPU side alone: building the batch, with the renderer's own work left out.
void BM_PainterBuildOnly(benchmark::State &state) {
  gl_target &t = target();
  if (!t.ok) {
    state.SkipWithError("no OpenGL renderer on the offscreen driver");
    return;
  }
  const shape_set &s = shapes();
  wick_painter *p = wick_draw_create(t.renderer);
  for (auto _ : state) {
    wick_draw_begin(p, 0, 0, 1);
    for (const rect_item &r : s.rects) {
      wick_draw_rect(p, r.x, r.y, r.w, r.h, &r.c);
      // Dropping the batch past 8,000 vertices keeps it from growing on through the frame without
      // handing it to the renderer.
      if (p->vertex_count > 8000) p->vertex_count = p->index_count = 0;
    }
    for (int i = 0; i < POLYGONS; i++) {
      wick_draw_polygon(p, &s.poly_x[6 * i], &s.poly_y[6 * i], 6, &s.poly_c[i]);
      if (p->vertex_count > 8000) p->vertex_count = p->index_count = 0;
    }
    // Leaves nothing pending for wick_draw_end to send.
    p->vertex_count = p->index_count = 0;
    wick_draw_end(p);
    benchmark::ClobberMemory();
  }
  wick_draw_destroy(p);
}

}  // namespace

BENCHMARK(BM_Painter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PainterBuildOnly)->Unit(benchmark::kMillisecond);
