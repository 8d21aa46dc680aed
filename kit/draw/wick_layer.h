// wick_layer: offscreen layers of the painter, composited whole or dissolved.
//
// A layer is a render-target texture into which a painter redirects drawing, so a widget can be
// composited as one picture with an opacity, or faded with the kit's dissolve pattern. The widget
// owns the layer; the painter only remembers which layer textures are current for its device.
// UI thread only. Depends on: kit/draw/wick_draw, kit/draw/wick_dissolve.
#pragma once

#include "kit/draw/wick_draw.h"

struct SDL_Texture;

struct wick_layer {
  SDL_Texture *texture;  // NULL until ensured
  int width, height;     // device pixels
  bool straight;  // content turned to straight alpha (a renderer without premultiplied blending)
};

// Makes the layer's texture at this size (sides below 1 become 1; over 16384 fails): 0 ready, -1.
int wick_layer_ensure(wick_painter *p, wick_layer *layer, int width, int height);
void wick_layer_free(wick_layer *layer);  // destroys the texture, zeroes the size

// Redirects drawing into the layer (at most 4 deep), cleared to the straight-alpha colour.
void wick_draw_push_layer(wick_painter *p, wick_layer *layer, const wick_color *clear);
void wick_draw_pop_layer(wick_painter *p);
// Masks the layer with dissolve level 0..11 tiled at a cell size in logical units.
void wick_draw_layer_dissolve(wick_painter *p, wick_layer *layer, int level, float cell_size);
// Composites the layer with its top-left at (x, y) logical, at the level's opacity.
void wick_draw_layer(wick_painter *p, wick_layer *layer, float x, float y);
int wick_draw_layer_depth(const wick_painter *p);

// One faded widget occupying the logical rect r. Begin sizes the layer to r in device pixels,
// pushes it cleared to transparent and moves the origin so r's corner lands at the layer's
// top-left; false when no layer can be had (draw straight instead, and skip the end).
bool wick_draw_fade_begin(wick_painter *p, wick_layer *layer, const wick_rect *r);
// Pops, masks at the level (cell size in logical units) and composites at r's corner.
void wick_draw_fade_end(wick_painter *p, wick_layer *layer, const wick_rect *r, int level,
                        float cell_size);

// What the renderer supports (probed at creation and reset).
bool wick_draw_premultiplied_supported(const wick_painter *p);
bool wick_draw_mask_supported(const wick_painter *p);
