/*
 * Creates a window's SDL renderer, then asks the GL driver behind it for its name and falls back
 * to SDL's software renderer when that name matches a known CPU rasteriser or when creation
 * failed. The driver choice travels through SDL hints, which are process-wide, so one software
 * result also steers windows made later.
 */
#include "kit/draw/wick_renderer.h"

#include <SDL.h>

#include <cstring>

static constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

bool wick_renderer_gl_is_software(const char *name) {
  if (!name) return false;
  static const char *const kSoftware[] = {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader"};
  for (const char *s : kSoftware) {
    if (std::strstr(name, s)) return true;
  }
  return false;
}

void wick_renderer_prefer_software(bool software) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, software ? "software" : "opengl");
  // Without this SDL would present the software renderer's frame through OpenGL again.
  if (software)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  else
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
}

// The renderer's GL context is current right after it is made.
static bool on_software_gl(SDL_Renderer *r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using get_string_fn = const unsigned char *(*)(unsigned);
  auto get_string = (get_string_fn)SDL_GL_GetProcAddress("glGetString");
  return get_string && wick_renderer_gl_is_software((const char *)get_string(kGlRenderer));
}

SDL_Renderer *wick_renderer_create(SDL_Window *window, bool vsync) {
  Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
  if (vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
  SDL_Renderer *r = SDL_CreateRenderer(window, -1, flags);
  if (r && on_software_gl(r)) {
    // The first renderer has to go before the second is made, because SDL refuses a second
    // renderer on the same window. Clearing r then leads into the fallback below.
    SDL_DestroyRenderer(r);
    wick_renderer_prefer_software(true);
    r = nullptr;
  }
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  return r;
}
