// The offscreen driver's OpenGL renderer, made once and kept for the whole test program:
// destroying it unloads the GL driver before the leak check, which then cannot name (or
// suppress) the driver's own allocations. NULL when there is none here.
#pragma once

#include <SDL2/SDL.h>

#include <cstring>

inline SDL_Renderer *test_gl_renderer(int w = 64, int h = 48) {
  static SDL_Window *window = nullptr;
  static SDL_Renderer *renderer = nullptr;
  static bool tried = false;
  if (tried) return renderer;
  tried = true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  window = SDL_CreateWindow("t", 0, 0, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  SDL_RendererInfo info{};
  if (renderer && (SDL_GetRendererInfo(renderer, &info) != 0 || std::strcmp(info.name, "opengl") != 0)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  return renderer;
}

// ARGB pixels of the whole output.
inline bool test_read_pixels(SDL_Renderer *r, Uint32 *out, int w, int h) {
  SDL_Rect all = {0, 0, w, h};
  return SDL_RenderReadPixels(r, &all, SDL_PIXELFORMAT_ARGB8888, out, w * 4) == 0;
}
