// Painter layers: ensure, push and pop, composite, and the dither-masked dissolve.
#include "kit/draw/wick_layer.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <vector>

#include "kit/draw/wick_dissolve.h"
#include "kit/draw/wick_draw_internal.h"

namespace {

constexpr int MAX_SIDE = 16384;
constexpr int DISSOLVE_CELLS = 1024;  // 32 x 32
constexpr int DISSOLVE_LEVELS = 12;   // level 12 shows everything: no mask

// An entry counts only while its generation equals the painter's, so raising device_generation
// disowns the older textures at once and wick_layer_ensure builds new ones.
bool registered(const wick_painter *p, const SDL_Texture *t) {
  for (const wick_draw_layer_entry &e : p->layer_registry)
    if (e.texture == t && e.generation == p->device_generation) return true;
  return false;
}

// Takes the first empty or matching entry, else overwrites entries in turn. A texture pushed out
// this way still exists, but the next wick_layer_ensure no longer finds it registered and
// recreates it.
void register_texture(wick_painter *p, SDL_Texture *t) {
  for (wick_draw_layer_entry &e : p->layer_registry) {
    if (!e.texture || e.texture == t) {
      e = {t, p->device_generation};
      return;
    }
  }
  p->layer_registry[p->registry_cursor] = {t, p->device_generation};
  p->registry_cursor = (p->registry_cursor + 1) % WICK_DRAW_LAYER_REGISTRY;
}

// Renderer scale 1, the whole target as viewport.
void plain_target(SDL_Renderer *r) {
  SDL_RenderSetScale(r, 1.0f, 1.0f);
  SDL_RenderSetViewport(r, nullptr);
}

// Built on first use and cached per level. Callers pass levels 1 to 11: level 0 is a plain clear
// and level 12 needs no mask. Cells ranked below the level's count are opaque white, the others
// transparent white.
SDL_Texture *dither_texture(wick_painter *p, int level) {
  if (p->dither[level]) return p->dither[level];
  Uint32 cells[DISSOLVE_CELLS];
  const int count = wick_dissolve_count(level);
  for (int i = 0; i < DISSOLVE_CELLS; i++)
    cells[i] = wick_dissolve_rank(i) < count ? 0xFFFFFFFFu : 0x00FFFFFFu;
  SDL_Texture *t = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 32, 32);
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, cells, 32 * 4);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  if (SDL_SetTextureBlendMode(t, p->mask_blend) != 0) {
    SDL_DestroyTexture(t);
    // Clearing the flag makes later dissolves return early, so layers are then composited
    // unmasked.
    p->mask_supported = false;
    return nullptr;
  }
  wick_draw_mark_unhashable(p->renderer);
  p->dither[level] = t;
  return t;
}

// Without the premultiplied blend the layer's (premultiplied) pixels are turned to straight alpha
// once, so the plain blend composites them at their true brightness.
void straighten(wick_painter *p, wick_layer *layer) {
  static std::vector<Uint32> pixels;  // UI thread only; kept for reuse
  pixels.resize(static_cast<size_t>(layer->width) * static_cast<size_t>(layer->height));
  SDL_Texture *back = SDL_GetRenderTarget(p->renderer);
  if (SDL_SetRenderTarget(p->renderer, layer->texture) != 0) return;
  plain_target(p->renderer);
  SDL_RenderSetClipRect(p->renderer, nullptr);
  const int rc = SDL_RenderReadPixels(p->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                      layer->width * 4);
  // The target, viewport and clip go back before rc is looked at, so a failed read still leaves
  // the painter drawing where it was.
  SDL_SetRenderTarget(p->renderer, back);
  plain_target(p->renderer);
  wick_draw_apply_clip(p);
  if (rc != 0) return;
  for (Uint32 &px : pixels) {
    const Uint32 a = px >> 24;
    // Alpha 255 reads the same in both forms, and alpha 0 has no visible colour and would divide
    // by zero.
    if (a == 0 || a == 255) continue;
    Uint32 out = a << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
      // Rounded division: a premultiplied 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. A
      // channel larger than its alpha would pass 255 and is capped.
      const Uint32 c = (((px >> shift) & 0xFFu) * 255u + a / 2) / a;
      out |= (c > 255u ? 255u : c) << shift;
    }
    px = out;
  }
  // The flag is set only once the upload succeeded; otherwise the next composite tries the
  // conversion again.
  if (SDL_UpdateTexture(layer->texture, nullptr, pixels.data(), layer->width * 4) == 0)
    layer->straight = true;
}

}  // namespace

int wick_layer_ensure(wick_painter *p, wick_layer *layer, int width, int height) {
  if (!p || !layer) return -1;
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (width > MAX_SIDE || height > MAX_SIDE) return -1;
  // A reused texture keeps its old content; the clearing happens in wick_draw_push_layer.
  if (layer->texture && layer->width == width && layer->height == height &&
      registered(p, layer->texture))
    return 0;
  // The old texture goes first, so if creation fails the layer is left empty and push and
  // composite ignore it. An oversized request has already returned above and keeps the old
  // texture.
  wick_layer_free(layer);
  SDL_Texture *t = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     width, height);
  if (!t) return -1;
  SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  register_texture(p, t);
  wick_draw_mark_unhashable(p->renderer);
  layer->texture = t;
  layer->width = width;
  layer->height = height;
  layer->straight = false;
  return 0;
}

void wick_layer_free(wick_layer *layer) {
  if (!layer) return;
  if (layer->texture) {
    // Forget it in every painter, so a later texture at the same address is not taken for it.
    wick_draw_forget_texture(layer->texture);
    SDL_DestroyTexture(layer->texture);
  }
  layer->texture = nullptr;
  layer->width = layer->height = 0;
}

void wick_draw_push_layer(wick_painter *p, wick_layer *layer, const wick_color *clear) {
  if (!p || !layer || !layer->texture || p->layer_depth >= WICK_DRAW_LAYER_STACK) return;
  // Drawing queued so far belongs to the current target and must reach it before the switch.
  wick_draw_flush(p);
  wick_draw_layer_frame &f = p->layer_stack[p->layer_depth];
  f.target = SDL_GetRenderTarget(p->renderer);
  f.origin_x = p->level.origin_x;
  f.origin_y = p->level.origin_y;
  f.clip_on = p->level.clip_on;
  f.clip = p->level.clip;
  // A failed switch returns before the depth grows, so no pop is due; wick_draw_fade_begin detects
  // this by comparing depths.
  if (SDL_SetRenderTarget(p->renderer, layer->texture) != 0) return;
  p->layer_depth++;
  plain_target(p->renderer);
  SDL_RenderSetClipRect(p->renderer, nullptr);
  p->level.origin_x = p->level.origin_y = 0.0f;
  p->level.clip_on = false;
  p->level.clip = wick_rect{0, 0, 0, 0};
  wick_draw_update_bounds(p);
  float a = clear ? clear->a : 0.0f;
  a = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;  // NaN clears to transparent
  // Layers hold premultiplied pixels, so the straight clear colour is converted: (1, 0.5, 0) at
  // alpha 0.5 becomes the bytes 128, 64, 0, 128.
  auto premul = [a](float ch) {
    ch = ch > 0.0f ? (ch < 1.0f ? ch : 1.0f) : 0.0f;
    return static_cast<Uint8>(ch * a * 255.0f + 0.5f);
  };
  Uint8 bytes[4] = {clear ? premul(clear->r) : Uint8(0), clear ? premul(clear->g) : Uint8(0),
                    clear ? premul(clear->b) : Uint8(0), static_cast<Uint8>(a * 255.0f + 0.5f)};
  if (wick_fingerprint_any())
    wick_fingerprint_record(p->renderer, WICK_FP_TAG_LAYER_PUSH, layer->texture, 0, bytes, 4, nullptr, 0);
  SDL_SetRenderDrawColor(p->renderer, bytes[0], bytes[1], bytes[2], bytes[3]);
  SDL_RenderClear(p->renderer);
  // New content is premultiplied again, so a conversion done for the previous content no longer
  // counts.
  layer->straight = false;
}

// Undoes the latest successful push. Scale and opacity are not in the saved frame, so a change
// made to them inside the layer survives the pop.
void wick_draw_pop_layer(wick_painter *p) {
  if (!p || p->layer_depth <= 0) return;
  wick_draw_flush(p);
  p->layer_depth--;
  const wick_draw_layer_frame &f = p->layer_stack[p->layer_depth];
  SDL_SetRenderTarget(p->renderer, f.target);
  plain_target(p->renderer);
  p->level.origin_x = f.origin_x;
  p->level.origin_y = f.origin_y;
  p->level.clip_on = f.clip_on;
  p->level.clip = f.clip;
  wick_draw_apply_clip(p);
}

void wick_draw_layer(wick_painter *p, wick_layer *layer, float x, float y) {
  if (!p || !layer || !layer->texture) return;
  wick_draw_flush(p);
  // Rounded to a whole device pixel so the layer is copied one to one: x = 10.3 at scale 1.5 and
  // origin 0 gives 15.45 and lands on 15.
  float fx = std::floor(x * p->level.scale + p->level.origin_x + 0.5f);
  float fy = std::floor(y * p->level.scale + p->level.origin_y + 0.5f);
  // This has to come before the casts, because converting NaN or infinity to int is undefined.
  if (!std::isfinite(fx) || !std::isfinite(fy)) return;
  SDL_Rect dst = {static_cast<int>(fx), static_cast<int>(fy), layer->width, layer->height};
  const Uint8 a = static_cast<Uint8>(p->level.opacity * 255.0f + 0.5f);
  if (wick_fingerprint_any()) {
    int32_t rect[4] = {dst.x, dst.y, dst.w, dst.h};
    wick_fingerprint_record(p->renderer, WICK_FP_TAG_COMPOSITE, layer->texture, a, rect, sizeof rect,
                            nullptr, 0);
  }
  if (p->premultiplied_supported && !layer->straight) {
    SDL_SetTextureBlendMode(layer->texture, p->premultiplied_blend);
    // Premultiplied colour is added without a further multiplication by alpha, so opacity has to
    // scale the colour as well. The straight blend below needs the alpha mod alone.
    SDL_SetTextureColorMod(layer->texture, a, a, a);
  } else {
    // The software renderer: blending premultiplied pixels straight would darken translucent
    // content, so it is turned to straight alpha first (once per push).
    if (!layer->straight) straighten(p, layer);
    SDL_SetTextureBlendMode(layer->texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(layer->texture, 255, 255, 255);
  }
  SDL_SetTextureAlphaMod(layer->texture, a);
  SDL_RenderCopy(p->renderer, layer->texture, nullptr, &dst);
}

// Masks the texture itself, not the composite: the cells stay removed until the layer is pushed
// and drawn again.
void wick_draw_layer_dissolve(wick_painter *p, wick_layer *layer, int level, float cell_size) {
  if (!p || !layer || !layer->texture || level >= DISSOLVE_LEVELS || !p->mask_supported) return;
  if (level < 0) level = 0;
  wick_draw_flush(p);
  const float cell_px = cell_size * p->level.scale;
  if (wick_fingerprint_any())
    wick_fingerprint_record(p->renderer, WICK_FP_TAG_DISSOLVE, layer->texture, level, &cell_px,
                            sizeof cell_px, nullptr, 0);
  SDL_Texture *back = SDL_GetRenderTarget(p->renderer);
  if (SDL_SetRenderTarget(p->renderer, layer->texture) != 0) return;
  plain_target(p->renderer);
  SDL_RenderSetClipRect(p->renderer, nullptr);
  if (level == 0) {
    SDL_SetRenderDrawColor(p->renderer, 0, 0, 0, 0);
    SDL_RenderClear(p->renderer);
  } else if (SDL_Texture *mask = dither_texture(p, level)) {
    float c = std::floor(cell_px + 0.5f);
    // A cell size of 2 at scale 1.5 gives 3 pixel cells and 96 pixel tiles, so a layer 200 wide
    // takes tiles at 0, 96 and 192. NaN and sizes that round below 1 fall back to 1.
    const int cell = c >= 1.0f && c < MAX_SIDE ? static_cast<int>(c) : 1;
    const int tile = 32 * cell;
    for (int ty = 0; ty < layer->height; ty += tile) {
      for (int tx = 0; tx < layer->width; tx += tile) {
        SDL_Rect dst = {tx, ty, tile, tile};
        SDL_RenderCopy(p->renderer, mask, nullptr, &dst);
      }
    }
  }
  SDL_SetRenderTarget(p->renderer, back);
  plain_target(p->renderer);
  wick_draw_apply_clip(p);
}

int wick_draw_layer_depth(const wick_painter *p) { return p ? p->layer_depth : 0; }

bool wick_draw_fade_begin(wick_painter *p, wick_layer *layer, const wick_rect *r) {
  if (!p || !layer || !r) return false;
  const float s = p->level.scale;
  const float w = std::floor(r->w * s + 0.5f), h = std::floor(r->h * s + 0.5f);
  // Written as a negated whole so that NaN is refused, and checked before the casts to int.
  if (!(w >= 1.0f && h >= 1.0f && w <= MAX_SIDE && h <= MAX_SIDE)) return false;
  if (wick_layer_ensure(p, layer, static_cast<int>(w), static_cast<int>(h)) != 0) return false;
  // The corner where the composite will put it, so the layer's pixels land where they were drawn.
  const float ox = p->level.origin_x, oy = p->level.origin_y;
  const float X = std::floor(r->x * s + ox + 0.5f), Y = std::floor(r->y * s + oy + 0.5f);
  const int depth = p->layer_depth;
  const wick_color clear = {0, 0, 0, 0};
  wick_draw_push_layer(p, layer, &clear);
  if (p->layer_depth == depth) return false;
  // X and Y use the rounding of wick_draw_layer, so the fraction survives: an edge at 15.45 has X
  // = 15, is drawn at 0.45 in the layer and returns to 15.45 when composited at 15.
  wick_draw_set_origin(p, ox - X, oy - Y);
  return true;
}

void wick_draw_fade_end(wick_painter *p, wick_layer *layer, const wick_rect *r, int level,
                        float cell_size) {
  if (!p || !layer || !r) return;
  // The pop comes first so that the composite goes to the outer target with the outer origin.
  // Calling this after a begin that returned false would pop a layer belonging to someone else.
  wick_draw_pop_layer(p);
  wick_draw_layer_dissolve(p, layer, level, cell_size);
  wick_draw_layer(p, layer, r->x, r->y);
}

bool wick_draw_premultiplied_supported(const wick_painter *p) {
  return p && p->premultiplied_supported;
}

bool wick_draw_mask_supported(const wick_painter *p) { return p && p->mask_supported; }
