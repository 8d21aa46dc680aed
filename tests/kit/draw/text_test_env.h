// Shared set-up of the text tests: a fixed fontconfig configuration (set before fontconfig starts),
// the private fonts from resources/, and a software renderer on a surface whose pixels can be read.
#pragma once
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_text_internal.h"

inline void text_test_fixed_fonts(void) {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("FONTCONFIG_FILE", WICK_SOURCE_DIR "/tests/kit/draw/fonts.conf", 1);
  wick_text_set_base_dir(WICK_SOURCE_DIR "/resources");
}

inline bool text_test_have_micro5(void) {
  SDL_RWops *f = SDL_RWFromFile(WICK_SOURCE_DIR "/resources/fonts/Micro5-Regular.ttf", "rb");
  if (f) SDL_RWclose(f);
  return f != nullptr;
}

// A software renderer over an ARGB surface, a painter and a text system on it.
struct text_canvas {
  SDL_Surface *surface = nullptr;
  SDL_Renderer *renderer = nullptr;
  wick_painter *painter = nullptr;
  wick_text *text = nullptr;

  explicit text_canvas(int w = 640, int h = 120) {
    text_test_fixed_fonts();
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    painter = renderer ? wick_draw_create(renderer) : nullptr;
    text = renderer ? wick_text_create(renderer) : nullptr;
  }
  ~text_canvas() {
    wick_text_destroy(text);
    wick_draw_destroy(painter);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  void clear(void) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  // Green channel of a pixel (text is drawn white on black in the tests).
  int green(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
    const uint32_t *row = (const uint32_t *)((const uint8_t *)surface->pixels + (size_t)y * surface->pitch);
    return (row[x] >> 8) & 0xFF;
  }
  // Pixels in a rect whose green is above `floor` (any coverage by default).
  int lit(int x0, int y0, int x1, int y1, int floor = 0) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += green(x, y) > floor;
    return n;
  }
  text_canvas(const text_canvas &) = delete;
  text_canvas &operator=(const text_canvas &) = delete;
};
