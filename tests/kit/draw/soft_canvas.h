// A painter on SDL's software renderer over a surface, for golden-pixel tests.
#pragma once

#include <SDL2/SDL.h>

#include "kit/draw/wick_draw.h"

struct soft_canvas {
  SDL_Surface *surface = nullptr;
  SDL_Renderer *renderer = nullptr;
  wick_painter *painter = nullptr;

  explicit soft_canvas(int w = 64, int h = 48) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    painter = wick_draw_create(renderer);
    clear(0, 0, 0);
  }
  ~soft_canvas() {
    wick_draw_destroy(painter);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  soft_canvas(const soft_canvas &) = delete;
  soft_canvas &operator=(const soft_canvas &) = delete;

  void clear(Uint8 r, Uint8 g, Uint8 b) {
    SDL_SetRenderDrawColor(renderer, r, g, b, 255);
    SDL_RenderClear(renderer);
    SDL_RenderFlush(renderer);
  }
  // ARGB of one pixel after everything queued has been drawn.
  Uint32 at(int x, int y) {
    SDL_RenderFlush(renderer);
    return static_cast<const Uint32 *>(surface->pixels)[y * (surface->pitch / 4) + x];
  }
  int red(int x, int y) { return static_cast<int>(at(x, y) >> 16 & 0xff); }
  // Columns (or rows) whose red channel is above the threshold along one row (column).
  int lit_count_row(int y, int threshold = 0) {
    int n = 0;
    for (int x = 0; x < surface->w; x++) n += red(x, y) > threshold;
    return n;
  }
  int lit_count_col(int x, int threshold = 0) {
    int n = 0;
    for (int y = 0; y < surface->h; y++) n += red(x, y) > threshold;
    return n;
  }
  long long total_red() {
    long long s = 0;
    for (int y = 0; y < surface->h; y++)
      for (int x = 0; x < surface->w; x++) s += red(x, y);
    return s;
  }
};

inline const wick_color WHITE = {1, 1, 1, 1};
