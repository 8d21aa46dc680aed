/*
 * Rasterises a small table of rounded rectangles into an ARGB surface of the requested size and
 * hands it to SDL as a window's icon. Each pixel is sampled on a grid, every sample takes the
 * colour of the frontmost shape covering it, and the samples are then merged into one colour and
 * alpha.
 */
#include "app/app_icon.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace {

struct shape {
  float x0, y0, x1, y1, radius;  // in units of a 64-unit square
  uint32_t rgb;
};

// Back to front.
const shape kShapes[] = {
    {2, 2, 62, 62, 13, 0x1B2330},     // tile
    {10, 10, 54, 19, 3, 0x3D8BFD},    // location bar
    {10, 22, 54, 54, 4, 0xE9EEF4},    // page
    {15, 28, 40, 31, 1.5f, 0x9AA7B8}, // lines of text on the page
    {15, 35, 48, 38, 1.5f, 0x9AA7B8},
    {15, 42, 34, 45, 1.5f, 0x9AA7B8},
};

// Clamping finds the nearest point of the rectangle shrunk by the radius, so only corners are cut.
// The radius must not exceed half the shorter side, or clamp's bounds cross; the text lines, 3
// high with radius 1.5, just meet.
bool inside(const shape &s, float x, float y) {
  if (x < s.x0 || y < s.y0 || x > s.x1 || y > s.y1) return false;
  float cx = std::clamp(x, s.x0 + s.radius, s.x1 - s.radius);
  float cy = std::clamp(y, s.y0 + s.radius, s.y1 - s.radius);
  float dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= s.radius * s.radius;
}

}  // namespace

SDL_Surface *app_icon_picture(int size) {
  if (size <= 0) return nullptr;
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  const int kSub = 4;  // 4 x 4 samples a pixel: smooth edges at any size
  float unit = 64.0f / (float)size;
  for (int py = 0; py < size; ++py) {
    auto *row = (uint32_t *)((uint8_t *)s->pixels + py * s->pitch);
    for (int px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          float x = ((float)px + ((float)sx + 0.5f) / kSub) * unit, y = ((float)py + ((float)sy + 0.5f) / kSub) * unit;
          const shape *top = nullptr;
          // No early exit: the last match is the frontmost.
          for (const shape &sh : kShapes)
            if (inside(sh, x, y)) top = &sh;
          if (!top) continue;
          r += (float)((top->rgb >> 16) & 0xFF);
          g += (float)((top->rgb >> 8) & 0xFF);
          b += (float)(top->rgb & 0xFF);
          a += 1;
        }
      // Also keeps ch from dividing by zero.
      if (a == 0) {
        row[px] = 0;
        continue;
      }
      // Colour averaged over the covered samples, alpha by coverage (straight alpha).
      auto ch = [&](float v) { return (uint32_t)std::lround(v / a); };
      // 8 of 16 samples covered give 127.5, rounded to 128.
      uint32_t alpha = (uint32_t)std::lround(255.0f * a / (kSub * kSub));
      row[px] = alpha << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
    }
  }
  return s;
}

void app_icon_apply(SDL_Window *window) {
  if (!window) return;
  SDL_Surface *icon = app_icon_picture(64);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  // SDL keeps its own copy of the icon.
  SDL_FreeSurface(icon);
}
