// One frame of each procedural painter of the file browser at the largest size it is used at, on
// the software renderer: the blob painter over a 1024-value envelope, the bar painter with 240
// springs, the scenery across a 1920-unit player strip, and the navigator over 1024 values.
// Counters: geometry calls per frame (goal: each painter under 2 ms of CPU a frame).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_draw_internal.h"
#include "kit/files/wick_blob.h"
#include "kit/files/wick_nav.h"
#include "kit/files/wick_scene.h"
#include "kit/files/wick_wave.h"

namespace {

constexpr int W = 1920, H = 188;

struct soft_target {
  SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(surface);
  wick_painter *painter = wick_draw_create(renderer);
};

soft_target &target() {
  static soft_target t;
  return t;
}

std::vector<float> levels(int n) {
  std::vector<float> v((size_t)n);
  for (int i = 0; i < n; ++i) v[(size_t)i] = 0.5f + 0.5f * (float)std::sin(i * 0.05) * (float)std::cos(i * 0.013);
  return v;
}

// The software renderer fills each geometry call as it is submitted, so the time includes the fill.
template <typename Draw>
void run_frames(benchmark::State &state, Draw draw) {
  soft_target &t = target();
  int calls = 0, vertices = 0;
  for (auto _ : state) {
    SDL_RenderClear(t.renderer);
    SDL_RenderFlush(t.renderer);
    int before = t.painter->geometry_calls;
    wick_draw_begin(t.painter, 0, 0, 1);
    draw(t.painter);
    vertices = t.painter->vertex_count;
    wick_draw_end(t.painter);
    calls = t.painter->geometry_calls - before;
    SDL_RenderFlush(t.renderer);
  }
  state.counters["geometry_calls"] = calls;
  state.counters["last_batch_vertices"] = vertices;
}

void BM_blob_1024(benchmark::State &state) {
  static std::vector<float> v = levels(1024);
  wick_blob_style style;
  wick_blob_style_init(&style);
  style.secondary_opacity = 1;
  style.no_hit_region = true;
  double time = 0;
  run_frames(state, [&](wick_painter *p) {
    wick_blob_strip s{};
    s.values = v.data();
    s.count = (int)v.size();
    s.rect = {0, 0, (float)W, (float)H};
    s.time = time += 1.0 / 60;
    s.pluck_on = true;
    s.playhead_x = 700;
    s.pluck_amount = 1;
    wick_blob_draw(p, &s, &style);
  });
}
BENCHMARK(BM_blob_1024)->Unit(benchmark::kMicrosecond);

void BM_wave_bars_240_springs(benchmark::State &state) {
  static std::vector<float> v = levels(240);
  static wick_bar_springs springs;
  wick_bar_springs_init(&springs, 240, 3, 0.8f);
  wick_wave_style style;
  wick_wave_style_preset(WICK_WAVE_BARS, &style);
  const wick_color c = {0.9f, 0.4f, 0.2f, 1};
  double time = 0;
  run_frames(state, [&](wick_painter *p) {
    time += 1.0 / 60;
    wick_bar_springs_step(&springs, (float)std::fmod(time * 0.05, 1.0), v.data(), time);
    wick_rect r = {0, 0, (float)W, (float)H};
    wick_wave_draw(p, &r, v.data(), (int)v.size(), &c, 80, &style, 700, &springs, time, false);
  });
}
BENCHMARK(BM_wave_bars_240_springs)->Unit(benchmark::kMicrosecond);

void BM_scene_strip(benchmark::State &state) {
  static wick_star stars[wick_scene_star_count];
  wick_scene_stars_init(stars);
  float bands[6] = {0.5f, 0.4f, 0.3f, 0.6f, 0.2f, 0.7f};
  float t = 0;
  run_frames(state, [&](wick_painter *p) {
    wick_rect r = {0, 0, (float)W, (float)H};
    // Inside a flight, so the birds, links and streaks are in the frame too.
    wick_scene s{t = std::fmod(t + 1.0f / 60, 10.0f), 0, 0.6f, 0.4f, true, 6, bands, 0.5f};
    for (float probe = 45; probe < 900; probe += 0.5f)
      if (wick_scene_flight_at(probe, nullptr, nullptr)) {
        s.time = probe + 4 + t / 10;
        break;
      }
    s.scroll = 0.05f * s.time;
    wick_scene_draw_stars(p, stars, &r, -s.scroll, 0, 1);
    wick_scene_draw(p, &r, &s);
  });
}
BENCHMARK(BM_scene_strip)->Unit(benchmark::kMicrosecond);

void BM_nav_1024(benchmark::State &state) {
  static std::vector<float> v = levels(1024);
  wick_nav_lane lane{0, 1, {1, 0.5f, 0.2f, 1}, v.data(), (int)v.size(), nullptr, 0, 0};
  wick_nav nav{&lane, 1, {0.3f, 0.45f, 0, true, 0.2f, 0.7f, true, 0.4f}, {}};
  wick_nav_style_default(&nav.style);
  run_frames(state, [&](wick_painter *p) {
    wick_rect r = {0, 0, (float)W, 24};
    wick_nav_draw(p, nullptr, &r, &nav);
  });
}
BENCHMARK(BM_nav_1024)->Unit(benchmark::kMicrosecond);

}  // namespace
