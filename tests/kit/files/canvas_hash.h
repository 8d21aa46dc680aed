// The hash of a software canvas's picture, for golden-picture checks of the painters.
#pragma once
#include "kit/draw/wick_fingerprint.h"
#include "tests/kit/draw/soft_canvas.h"

inline uint64_t canvas_hash(soft_canvas &c) {
  SDL_RenderFlush(c.renderer);
  return wick_hash_bytes(c.surface->pixels, (size_t)c.surface->pitch * c.surface->h);
}
