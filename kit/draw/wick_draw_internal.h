// wick_draw_internal: the painter record and helpers shared by the painter's own modules
// (primitives, pixel font, layers, hit clipping). Not for widgets or applications.
#pragma once

#include <SDL2/SDL.h>

#include "kit/draw/wick_draw.h"

enum {
  WICK_DRAW_MAX_VERTICES = 8192,
  WICK_DRAW_MAX_INDICES = 24576,
  WICK_DRAW_PLAIN_DEPTH = 5,    // nesting the painter is built for; deeper levels warn
  WICK_DRAW_SAVED_LEVELS = 16,  // levels 1..16 are saved when a deeper one opens
  WICK_DRAW_DITHER_LEVELS = 12,
  WICK_DRAW_LAYER_REGISTRY = 32,
  WICK_DRAW_LAYER_STACK = 4,
};

struct wick_draw_level {
  float origin_x, origin_y;  // device pixels
  float scale;               // device pixels per logical unit
  float opacity;             // 0..1
  bool additive;
  bool clip_on;
  wick_rect clip;  // in the level's logical units
};

struct wick_draw_layer_entry {
  SDL_Texture *texture;
  int generation;
};

struct wick_draw_layer_frame {
  SDL_Texture *target;  // render target to return to
  float origin_x, origin_y;
  bool clip_on;
  wick_rect clip;
};

struct wick_draw_saved_renderer {
  SDL_Texture *target;
  float scale_x, scale_y;
  SDL_Rect viewport;
  bool clip_on;
  SDL_Rect clip;
  SDL_BlendMode blend;
  Uint8 color[4];
};

struct wick_painter {
  SDL_Renderer *renderer;
  SDL_Texture *white;
  SDL_Texture *dither[WICK_DRAW_DITHER_LEVELS];  // slot 0 stays empty
  SDL_BlendMode premultiplied_blend;
  SDL_BlendMode mask_blend;
  bool premultiplied_supported;
  bool mask_supported;
  int device_generation;
  wick_draw_layer_entry layer_registry[WICK_DRAW_LAYER_REGISTRY];
  int registry_cursor;
  int level_count;
  int overflow_levels;  // begins refused past the saved stack, matched by ends
  float outer_scale, outer_origin_x, outer_origin_y;  // the outermost level as opened
  wick_draw_level level;
  // saved[i] holds stack level i + 1 (levels are numbered from 1).
  wick_draw_level saved[WICK_DRAW_SAVED_LEVELS];
  wick_draw_saved_renderer saved_renderer;
  wick_draw_layer_frame layer_stack[WICK_DRAW_LAYER_STACK];
  int layer_depth;
  bool batch_additive;
  bool bounds_valid;
  float cull_l, cull_t, cull_r, cull_b;  // device pixels
  int culled_count;
  int geometry_calls;
  int vertex_count, index_count;
  SDL_Vertex vertices[WICK_DRAW_MAX_VERTICES];
  int indices[WICK_DRAW_MAX_INDICES];
};

// Colour packing: alpha = opacity * c.a * coverage (NaN counts as 0), channels rounded to bytes.
SDL_Color wick_draw_pack(const wick_painter *p, const wick_color *c, float coverage);

// Filled device-pixel quad with four packed corner colours (TL, TR, BR, BL), culled; used by the
// pixel font, which rounds its own edges.
void wick_draw_device_quad(wick_painter *p, float l, float t, float r, float b, SDL_Color tl,
                           SDL_Color tr, SDL_Color br, SDL_Color bl);

// Recomputes the cull bounds from the current target and clip (after target or clip changes).
void wick_draw_update_bounds(wick_painter *p);
// Applies the current level's clip to the renderer and recomputes the cull bounds.
void wick_draw_apply_clip(wick_painter *p);

// The innermost clip of the painter whose outermost level is open (the one drawing now), in the
// window's logical units (device pixels divided by the outermost level's scale). False when no
// painter is drawing or its current level has no clip.
bool wick_draw_active_clip(wick_rect *out);

// Removes a layer texture from the registry of every painter (the texture is being destroyed).
void wick_draw_forget_texture(const SDL_Texture *texture);
