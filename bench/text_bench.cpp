// Text drawing of 200 distinct labels per frame: the kit's run cache (cached frames and first draws)
// against SDL2_ttf rendering each label (TTF_RenderUTF8_Blended) into a new texture.
// Both draw with the same face (DejaVu Sans, the interface kind's first family) at 16 pixels on one
// renderer (SDL's offscreen driver), flushing the renderer every frame.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_text.h"

namespace {

// Compares ways of putting the same 200 labels on one renderer: the kit with a warm cache, its
// lookups alone, the kit with an emptied cache, copies of ready textures, and SDL_ttf rendering
// each label anew. A single environment, built on first use, holds the window, painter, text
// cache, font and labels for all of them. Because the cache is shared too, benchmarks that need it
// warm draw a frame first and do not depend on the order they run in.
constexpr int k_labels = 200;
const char *k_face_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct bench_env {
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  wick_painter *painter = nullptr;
  wick_text *text = nullptr;
  TTF_Font *font = nullptr;
  std::vector<std::string> labels;
  // Stays false on every early return, so the benchmarks skip instead of using a null renderer or
  // font.
  bool ok = false;

  bench_env() {
    // The final 0 keeps a value already present in the environment, so a caller can choose another
    // driver or font configuration. Both are set before SDL and the text cache start.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("FONTCONFIG_FILE", WICK_SOURCE_DIR "/tests/kit/draw/fonts.conf", 0);
    wick_text_set_base_dir(WICK_SOURCE_DIR "/resources");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return;
    window = SDL_CreateWindow("text bench", 0, 0, 1280, 800, SDL_WINDOW_HIDDEN);
    renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer) return;
    painter = wick_draw_create(renderer);
    text = wick_text_create(renderer);
    font = TTF_OpenFont(k_face_file, 16);
    for (int i = 0; i < k_labels; i++) labels.push_back("Label " + std::to_string(i) + ": the quick brown fox");
    ok = painter && text && font;
  }
};

bench_env &env() {
  static bench_env e;
  return e;
}

const wick_color k_white = {1, 1, 1, 1};

void kit_frame(bench_env &e) {
  wick_draw_begin(e.painter, 0, 0, 1);
  // Four columns 320 apart and rows 16 apart: label 199 lands at x 964, y 788, still within the
  // 1280 by 800 window. The SDL benchmarks use the same positions.
  for (int i = 0; i < k_labels; i++)
    wick_text_draw(e.text, e.painter, 0, e.labels[i].c_str(), 4 + (i % 4) * 320, 4 + (i / 4) * 16, 16, 400, &k_white, 0);
  wick_draw_end(e.painter);
  wick_text_tick(e.text);
  // No frame is presented here, so the flush is what makes SDL carry out its queued commands
  // within the measured time.
  SDL_RenderFlush(e.renderer);
}

void BM_KitCached(benchmark::State &state) {
  bench_env &e = env();
  if (!e.ok) return state.SkipWithError("no renderer or font");
  // An untimed frame puts the labels in the cache, so the loop does not pay for first draws.
  kit_frame(e);
  for (auto _ : state) kit_frame(e);
  state.SetItemsProcessed(state.iterations() * k_labels);
}

// The cache alone: the lookups a cached frame makes, without drawing.
void BM_KitCachedLookupOnly(benchmark::State &state) {
  bench_env &e = env();
  if (!e.ok) return state.SkipWithError("no renderer or font");
  kit_frame(e);
  for (auto _ : state) {
    for (int i = 0; i < k_labels; i++) {
      float w, h;
      // Passes the same text, size and other font arguments as kit_frame, so it looks up what the
      // frame before the loop drew.
      wick_text_measure(e.text, e.painter, 0, e.labels[i].c_str(), 16, 400, &w, &h);
      benchmark::DoNotOptimize(w);
    }
  }
  state.SetItemsProcessed(state.iterations() * k_labels);
}

void BM_KitFirstDraw(benchmark::State &state) {
  bench_env &e = env();
  if (!e.ok) return state.SkipWithError("no renderer or font");
  for (auto _ : state) {
    // The clearing itself is inside the timed loop and counts towards the result.
    wick_text_clear(e.text);  // every label is shaped, rendered and uploaded again
    kit_frame(e);
  }
  state.SetItemsProcessed(state.iterations() * k_labels);
}

// The floor of any cached text: 200 plain copies of prepared label textures (SDL_ttf's, made once).
void BM_SdlCopyPreparedTextures(benchmark::State &state) {
  bench_env &e = env();
  if (!e.ok) return state.SkipWithError("no renderer or font");
  const SDL_Color white = {255, 255, 255, 255};
  std::vector<SDL_Texture *> textures;
  std::vector<SDL_Rect> rects;
  for (int i = 0; i < k_labels; i++) {
    SDL_Surface *s = TTF_RenderUTF8_Blended(e.font, e.labels[i].c_str(), white);
    // A failed label still adds a null texture and an empty rect, which keeps both vectors in step
    // with the label index.
    textures.push_back(s ? SDL_CreateTextureFromSurface(e.renderer, s) : nullptr);
    rects.push_back(SDL_Rect{4 + (i % 4) * 320, 4 + (i / 4) * 16, s ? s->w : 0, s ? s->h : 0});
    if (s) SDL_FreeSurface(s);
  }
  for (auto _ : state) {
    for (int i = 0; i < k_labels; i++)
      if (textures[i]) SDL_RenderCopy(e.renderer, textures[i], nullptr, &rects[i]);
    SDL_RenderFlush(e.renderer);
  }
  for (SDL_Texture *t : textures)
    if (t) SDL_DestroyTexture(t);
  state.SetItemsProcessed(state.iterations() * k_labels);
}

void BM_SdlTtfRenderEachFrame(benchmark::State &state) {
  bench_env &e = env();
  if (!e.ok) return state.SkipWithError("no renderer or font");
  const SDL_Color white = {255, 255, 255, 255};
  for (auto _ : state) {
    for (int i = 0; i < k_labels; i++) {
      SDL_Surface *s = TTF_RenderUTF8_Blended(e.font, e.labels[i].c_str(), white);
      SDL_Texture *t = s ? SDL_CreateTextureFromSurface(e.renderer, s) : nullptr;
      if (t) {
        SDL_Rect d{4 + (i % 4) * 320, 4 + (i / 4) * 16, s->w, s->h};
        SDL_RenderCopy(e.renderer, t, nullptr, &d);
      }
      // The texture can go right after its copy because SDL first runs queued commands that still
      // use it. The surface is freed last, as its size is read for the target rect.
      if (t) SDL_DestroyTexture(t);
      if (s) SDL_FreeSurface(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * k_labels);
}

}  // namespace

BENCHMARK(BM_KitCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitCachedLookupOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitFirstDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlCopyPreparedTextures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlTtfRenderEachFrame)->Unit(benchmark::kMicrosecond);
