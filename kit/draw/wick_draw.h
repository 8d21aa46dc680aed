// wick_draw: the kit's immediate-mode 2D painter over one SDL renderer.
//
// Solid shapes are collected into one vertex/index batch drawn with SDL_RenderGeometry and a
// 1 x 1 white texture; a level stack maps logical units to device pixels (origin, scale) and
// carries opacity, additive blending and a clip rect. One painter per renderer, UI thread only.
// Every call takes the painter first and does nothing (0 / false / NULL, 1 for the scale) for NULL.
// Depends on: SDL2 (pointers only), kit/draw/wick_fingerprint.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;

// Four float channels in 0..1, straight (not premultiplied) alpha.
struct wick_color {
  float r, g, b, a;
};

// Logical units.
struct wick_rect {
  float x, y, w, h;
};

struct wick_painter;

// ---- Lifetime ----
wick_painter *wick_draw_create(SDL_Renderer *renderer);  // NULL without renderer or white texture
void wick_draw_destroy(wick_painter *p);
// After SDL reports a render-target or device reset: drops the batch, re-makes the kit's textures.
void wick_draw_reset(wick_painter *p);

// ---- Levels ----
// The outermost level saves the renderer state; its end restores it exactly.
void wick_draw_begin(wick_painter *p, float origin_x, float origin_y, float scale);
void wick_draw_end(wick_painter *p);
void wick_draw_set_origin(wick_painter *p, float x, float y);        // device pixels
void wick_draw_get_origin(const wick_painter *p, float *x, float *y); // either out may be NULL
float wick_draw_scale(const wick_painter *p);                          // device px per logical unit
SDL_Renderer *wick_draw_renderer(const wick_painter *p);
float wick_draw_snap(const wick_painter *p, float x);  // logical x snapped to the device grid
void wick_draw_set_opacity(wick_painter *p, float opacity);  // clamped to 0..1, NaN means 1
void wick_draw_set_additive(wick_painter *p, bool on);
void wick_draw_set_clip(wick_painter *p, const wick_rect *clip);  // NULL: no clip; flushes first
bool wick_draw_get_clip(const wick_painter *p, wick_rect *out);   // false when no clip is set
void wick_draw_flush(wick_painter *p);                             // submits the pending batch

// ---- Rects ----
void wick_draw_rect(wick_painter *p, float x, float y, float w, float h, const wick_color *c);
void wick_draw_rect_hgradient(wick_painter *p, float x, float y, float w, float h,
                              const wick_color *left, const wick_color *right);
void wick_draw_rect_vgradient(wick_painter *p, float x, float y, float w, float h,
                              const wick_color *top, const wick_color *bottom);
void wick_draw_rect_outline(wick_painter *p, float x, float y, float w, float h, float thickness,
                            const wick_color *c);  // drawn inside the rect

// ---- Lines and anti-aliased shapes ----
void wick_draw_line(wick_painter *p, float x0, float y0, float x1, float y1, float width,
                    const wick_color *c);
void wick_draw_triangle(wick_painter *p, float x0, float y0, float x1, float y1, float x2, float y2,
                        const wick_color *c);
void wick_draw_diamond(wick_painter *p, float cx, float cy, float half_w, float half_h,
                       const wick_color *c);
void wick_draw_polygon(wick_painter *p, const float *xs, const float *ys, int count,
                       const wick_color *c);  // convex, 3..8 points
// Fill between an upper and a lower polyline of 2..16 points each (they must not cross).
void wick_draw_band(wick_painter *p, const float *upper_xs, const float *upper_ys,
                    const float *lower_xs, const float *lower_ys, int count, const wick_color *c);
// Four corners with a colour each, triangles 0-1-2 and 0-2-3; no rounding, culling or AA.
void wick_draw_quad_shaded(wick_painter *p, const float xs[4], const float ys[4],
                           const wick_color colors[4]);
inline void wick_draw_triangle_shaded(wick_painter *p, const float xs[4], const float ys[4],
                                      const wick_color colors[4]) {
  wick_draw_quad_shaded(p, xs, ys, colors);
}

// ---- Textures ----
// Copies the whole texture to (x, y) rounded to the pixel grid plus a pixel offset, at a pixel size.
void wick_draw_texture_quad(wick_painter *p, SDL_Texture *texture, float x, float y, int dx, int dy,
                            int pixel_w, int pixel_h, const wick_color *c);

// ---- Culling and counters ----
bool wick_draw_visible(wick_painter *p, float x, float y, float w, float h);
int wick_draw_culled_count(const wick_painter *p);    // quads skipped by culling since creation
int wick_draw_geometry_calls(const wick_painter *p);  // SDL_RenderGeometry calls since creation

// ---- Pixel font (5 x 7 ASCII, drawn as painter rects at an integer pixel multiple) ----
// align 0 left edge at x, 1 centred on x, 2 right edge at x; top at y. Returns the logical width.
float wick_draw_pixel_text(wick_painter *p, const char *text, float x, float y, float size,
                           const wick_color *c, int align);
float wick_draw_pixel_text_width(const wick_painter *p, const char *text, float size);

// ---- Theme palette ----
enum { WICK_THEME_COLORS = 12 };
const wick_color *wick_theme_palette(void);  // twelve colours, alpha 1; constant

#include "kit/draw/wick_fingerprint.h"
