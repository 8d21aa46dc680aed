// The painter: lifetime, levels, clip and cull bounds, batching, and every primitive.
//
// Sections: colour packing and batching / lifetime / levels / clip and culling /
// rects / lines and anti-aliased fills / textures.
#include <SDL2/SDL.h>

#include <cmath>
#include <new>
#include <utility>
#include <vector>
#include <algorithm>

#include "kit/draw/wick_draw_internal.h"
#include "kit/draw/wick_layer.h"
#include "platform/plat_debug.h"

namespace {

// Painters with an open outermost level, innermost last (hit regions clip to its clip).
constexpr int ACTIVE_MAX = 8;
// Borrowed pointers; a painter leaves this list when its outermost level ends or when it is
// destroyed.
wick_painter *g_active[ACTIVE_MAX];
int g_active_count = 0;

// A painter beyond the eighth is not recorded, and active_remove then finds nothing and changes
// nothing.
void active_push(wick_painter *p) {
  if (g_active_count < ACTIVE_MAX) g_active[g_active_count++] = p;
}

// Every live painter, so a freed layer texture can be forgotten by all of them.
std::vector<wick_painter *> g_painters;

// Searches from the innermost entry and closes the gap in order, so the last entry is still the
// innermost one even when painters end out of turn.
void active_remove(wick_painter *p) {
  for (int i = g_active_count - 1; i >= 0; i--) {
    if (g_active[i] != p) continue;
    for (int j = i; j + 1 < g_active_count; j++) g_active[j] = g_active[j + 1];
    g_active_count--;
    return;
  }
}

// Rounds to the nearest byte, so 0.5 becomes 128; anything from 1 up, infinity included, becomes
// 255.
inline Uint8 to_byte(float v) {
  if (!(v > 0.0f)) return 0;  // NaN and negatives
  if (v >= 1.0f) return 255;
  return static_cast<Uint8>(v * 255.0f + 0.5f);
}

inline float dev_x(const wick_painter *p, float x) { return x * p->level.scale + p->level.origin_x; }
inline float dev_y(const wick_painter *p, float y) { return y * p->level.scale + p->level.origin_y; }

// Creates the single white pixel that the batch is textured with. White leaves vertex colours
// unchanged, so plain shapes can go through a texture whose blend mode the painter controls.
bool make_white(wick_painter *p) {
  p->white = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
  if (!p->white) return false;
  const Uint32 pixel = 0xFFFFFFFFu;
  SDL_UpdateTexture(p->white, nullptr, &pixel, 4);
  SDL_SetTextureBlendMode(p->white, SDL_BLENDMODE_BLEND);
  wick_draw_mark_unhashable(p->renderer);
  return true;
}

// Finds out whether the renderer accepts two custom blend modes by trying them on the white
// texture, where 0 means accepted. The first computes source + target x (1 - source alpha); the
// second multiplies the target by the source alpha. The texture must return to normal blending
// afterwards because the batch uses it.
void probe_blend_modes(wick_painter *p) {
  p->premultiplied_blend = SDL_ComposeCustomBlendMode(
      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  p->mask_blend = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA,
                                             SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO,
                                             SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  p->premultiplied_supported = false;
  p->mask_supported = false;
  if (p->white) {
    p->premultiplied_supported = SDL_SetTextureBlendMode(p->white, p->premultiplied_blend) == 0;
    p->mask_supported = SDL_SetTextureBlendMode(p->white, p->mask_blend) == 0;
    SDL_SetTextureBlendMode(p->white, SDL_BLENDMODE_BLEND);
  }
}

void free_kit_textures(wick_painter *p) {
  if (p->white) SDL_DestroyTexture(p->white);
  p->white = nullptr;
  // Taken by reference so that the array slot itself becomes null and a second call has nothing
  // left to destroy.
  for (SDL_Texture *&t : p->dither) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
  }
}

// Room for v vertices and i indices in the batch, flushing when the blend or capacity asks.
bool reserve(wick_painter *p, int v, int i) {
  // A shape larger than the whole batch can never fit, so it is refused before anything is
  // flushed. Callers must read their base vertex after this call, because a flush restarts the
  // counts at zero.
  if (v > WICK_DRAW_MAX_VERTICES || i > WICK_DRAW_MAX_INDICES) return false;
  // One batch has one blend mode. Turning additive on or off costs a flush only when geometry is
  // already waiting.
  if (p->index_count > 0 && p->level.additive != p->batch_additive) wick_draw_flush(p);
  if (p->vertex_count + v > WICK_DRAW_MAX_VERTICES || p->index_count + i > WICK_DRAW_MAX_INDICES)
    wick_draw_flush(p);
  p->batch_additive = p->level.additive;
  return true;
}

// Writes without a capacity check, so reserve must have succeeded for the full shape first. The
// texture coordinate is the centre of the white pixel.
inline void put_vertex(wick_painter *p, float x, float y, SDL_Color c) {
  SDL_Vertex &v = p->vertices[p->vertex_count++];
  v.position.x = x;
  v.position.y = y;
  v.color = c;
  v.tex_coord.x = 0.5f;
  v.tex_coord.y = 0.5f;
}

inline void put_tri(wick_painter *p, int a, int b, int c) {
  p->indices[p->index_count++] = a;
  p->indices[p->index_count++] = b;
  p->indices[p->index_count++] = c;
}

// True when the device rect lies wholly outside the cull bounds, and counts the hit. With unknown
// bounds nothing is culled.
bool culled(wick_painter *p, float l, float t, float r, float b) {
  if (!p->bounds_valid) return false;
  if (r <= p->cull_l || l >= p->cull_r || b <= p->cull_t || t >= p->cull_b) {
    p->culled_count++;
    return true;
  }
  return false;
}

// One axis of a filled rect: edges sorted and rounded; a positive span below one pixel becomes
// the pixel at floor(centre) with coverage = the span. False when nothing is drawn.
bool rect_axis(float e0, float e1, float &lo, float &hi, float &coverage) {
  float a = e0 < e1 ? e0 : e1;
  float b = e0 < e1 ? e1 : e0;
  // An edge pair of 2.2 and 2.6 rounds to 2 and 3, one full pixel. A pair of 2.6 and 2.9 rounds to
  // 3 twice, so it becomes pixel 2, under the centre 2.75, with coverage 0.3. Thin shapes fade
  // this way instead of blinking out as they move.
  lo = std::floor(a + 0.5f);
  hi = std::floor(b + 0.5f);
  coverage = 1.0f;
  if (hi - lo >= 1.0f) return true;
  float span = b - a;
  if (!(span > 0.0f)) return false;
  lo = std::floor((a + b) * 0.5f);
  hi = lo + 1.0f;
  coverage = span < 1.0f ? span : 1.0f;
  return true;
}

void fill_rect4(wick_painter *p, float x, float y, float w, float h, const wick_color *tl,
                const wick_color *tr, const wick_color *br, const wick_color *bl) {
  if (!p || !tl || !tr || !br || !bl || std::isnan(w) || std::isnan(h)) return;
  float l, r, t, b, cx, cy;
  if (!rect_axis(dev_x(p, x), dev_x(p, x + w), l, r, cx)) return;
  if (!rect_axis(dev_y(p, y), dev_y(p, y + h), t, b, cy)) return;
  if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(t) || !std::isfinite(b)) return;
  // Coverage of the two axes multiplies: half a pixel wide and half a pixel high gives a quarter
  // of the alpha.
  float f = cx * cy;
  SDL_Color k = wick_draw_pack(p, tl, f);
  // Compares addresses, not colours: the plain rect passes one pointer four times and so packs its
  // colour once.
  if (tl == tr && tl == br && tl == bl) {
    wick_draw_device_quad(p, l, t, r, b, k, k, k, k);
    return;
  }
  wick_draw_device_quad(p, l, t, r, b, k, wick_draw_pack(p, tr, f), wick_draw_pack(p, br, f),
                        wick_draw_pack(p, bl, f));
}

// Anti-aliased convex fill of n device points (n <= 32): the edge fades across one pixel
// centred on the outline. With band_k > 0 the inside is the band's column triangulation.
void aa_fill(wick_painter *p, float *px, float *py, int n, SDL_Color c, int band_k, bool shared) {
  // Twice the signed area, summed in double because device coordinates can be large next to a
  // small shape. The test below is phrased so that NaN is rejected together with flat outlines.
  double area2 = 0.0;
  for (int i = 0; i < n; i++) {
    int j = (i + 1) % n;
    area2 += static_cast<double>(px[i]) * py[j] - static_cast<double>(px[j]) * py[i];
  }
  if (!(std::fabs(area2) >= 1e-6)) return;
  // A convex outline given the other way round is walked in one winding, so both give the same
  // triangles and therefore the same pixels.
  if (band_k == 0 && area2 < 0) {
    for (int i = 0, j = n - 1; i < j; i++, j--) {
      std::swap(px[i], px[j]);
      std::swap(py[i], py[j]);
    }
    area2 = -area2;
  }
  // Makes the edge normals point outwards for either winding, which a band can still have at this
  // point.
  float sign = area2 > 0 ? 1.0f : -1.0f;
  float nx[32], ny[32];
  for (int i = 0; i < n; i++) {
    int j = (i + 1) % n;
    float dx = px[j] - px[i], dy = py[j] - py[i];
    float len = std::sqrt(dx * dx + dy * dy);
    // Repeated points give an edge without direction. A zero normal lets the corner take its
    // offset from the neighbouring edge alone.
    if (len < 1e-6f) {
      nx[i] = ny[i] = 0.0f;
    } else {
      nx[i] = sign * dy / len;
      ny[i] = -sign * dx / len;
    }
  }
  // The plain fill needs 3(n - 2) indices inside and 6n for the fringe, so 30 for four points. The
  // band figure is an upper bound, since a shared end point saves one triangle.
  int indices = band_k > 0 ? 6 * n + 6 * band_k - 6 : 9 * n - 6;
  if (!reserve(p, 2 * n, indices)) return;
  int base = p->vertex_count;
  SDL_Color clear = c;
  clear.a = 0;
  for (int i = 0; i < n; i++) {
    int h = (i + n - 1) % n;
    // Corner offset that moves both adjoining edges by the same distance. For a right angle the
    // normals give d = 1 and an offset of (1, 1), halved to each side below. Almost opposite
    // normals would divide by nearly zero, so one normal is used instead, and long spikes are cut
    // to length 4.
    float d = 1.0f + nx[h] * nx[i] + ny[h] * ny[i];
    float mx, my;
    if (d < 0.001f) {
      mx = nx[i];
      my = ny[i];
    } else {
      mx = (nx[h] + nx[i]) / d;
      my = (ny[h] + ny[i]) / d;
      float len = std::sqrt(mx * mx + my * my);
      if (len > 4.0f) {
        mx *= 4.0f / len;
        my *= 4.0f / len;
      }
    }
    put_vertex(p, px[i] - mx * 0.5f, py[i] - my * 0.5f, c);      // inner: base + 2i
    put_vertex(p, px[i] + mx * 0.5f, py[i] + my * 0.5f, clear);  // outer: base + 2i + 1
  }
  auto inner = [base](int i) { return base + 2 * i; };
  auto outer = [base](int i) { return base + 2 * i + 1; };
  if (band_k == 0) {
    // A fan from the first point fills the inside, which is right only for convex outlines.
    for (int k = 2; k < n; k++) put_tri(p, inner(0), inner(k - 1), inner(k));
  } else {
    // Outline: upper 0..k-1, then lower k-1..0 (lower k-1 dropped when shared with upper k-1).
    int k = band_k;
    // Maps a lower column to its place in the outline. With three columns, lower 0 is point 5, or
    // point 4 when the ends are shared, in which case lower 2 is upper 2.
    auto lower = [k, shared](int j) {
      if (shared) return j == k - 1 ? k - 1 : 2 * k - 2 - j;
      return 2 * k - 1 - j;
    };
    for (int j = 0; j + 1 < k; j++) {
      // At a shared end the upper and lower points coincide, so the first triangle of the last
      // column would have no area and is left out.
      if (!(shared && j + 1 == k - 1)) put_tri(p, inner(j), inner(j + 1), inner(lower(j + 1)));
      put_tri(p, inner(j), inner(lower(j + 1)), inner(lower(j)));
    }
  }
  // One quad per edge blends from full colour at the inner point to zero alpha at the outer point,
  // which produces the soft edge.
  for (int i = 0; i < n; i++) {
    int j = (i + 1) % n;
    put_tri(p, inner(i), outer(i), outer(j));
    put_tri(p, inner(i), outer(j), inner(j));
  }
}

void convex_logical(wick_painter *p, const float *xs, const float *ys, int n, const wick_color *c,
                    float coverage) {
  // Room for eight points, so callers must limit n before calling.
  float px[8], py[8];
  for (int i = 0; i < n; i++) {
    px[i] = dev_x(p, xs[i]);
    py[i] = dev_y(p, ys[i]);
  }
  aa_fill(p, px, py, n, wick_draw_pack(p, c, coverage), 0, false);
}

void target_size(wick_painter *p, int &w, int &h) {
  w = h = 0;
  // A texture target has its own size; without one the renderer's output size in pixels applies.
  SDL_Texture *target = SDL_GetRenderTarget(p->renderer);
  if (target) {
    SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
  } else {
    SDL_GetRendererOutputSize(p->renderer, &w, &h);
  }
}

// The level's clip in device pixels, each edge rounded to the grid.
SDL_Rect device_clip(const wick_painter *p) {
  // Edges are rounded the same way as rect edges, so a rect that fills the clip exactly loses no
  // pixel column. An inverted clip becomes an empty one.
  const wick_rect &c = p->level.clip;
  int l = static_cast<int>(std::floor(dev_x(p, c.x) + 0.5f));
  int t = static_cast<int>(std::floor(dev_y(p, c.y) + 0.5f));
  int r = static_cast<int>(std::floor(dev_x(p, c.x + c.w) + 0.5f));
  int b = static_cast<int>(std::floor(dev_y(p, c.y + c.h) + 0.5f));
  SDL_Rect out = {l, t, r - l > 0 ? r - l : 0, b - t > 0 ? b - t : 0};
  return out;
}

}  // namespace

// ---- Colour packing and batching ----

SDL_Color wick_draw_pack(const wick_painter *p, const wick_color *c, float coverage) {
  // Opacity and coverage act on alpha alone, so colours stay unpremultiplied, as normal blending
  // expects.
  float a = p->level.opacity * c->a * coverage;
  if (std::isnan(a)) a = 0.0f;
  SDL_Color out = {to_byte(c->r), to_byte(c->g), to_byte(c->b), to_byte(a)};
  return out;
}

void wick_draw_device_quad(wick_painter *p, float l, float t, float r, float b, SDL_Color tl,
                           SDL_Color tr, SDL_Color br, SDL_Color bl) {
  // Also drops quads with a NaN edge. Inputs are device pixels, so the level's scale and origin
  // must already be applied.
  if (!(r > l) || !(b > t)) return;
  if (culled(p, l, t, r, b)) return;
  if (!reserve(p, 4, 6)) return;
  int base = p->vertex_count;
  put_vertex(p, l, t, tl);
  put_vertex(p, r, t, tr);
  put_vertex(p, r, b, br);
  put_vertex(p, l, b, bl);
  put_tri(p, base, base + 1, base + 2);
  put_tri(p, base, base + 2, base + 3);
}

void wick_draw_flush(wick_painter *p) {
  if (!p) return;
  if (p->index_count > 0) {
    // The fingerprint gets the same vertex and index bytes that are about to be drawn, so it has
    // to be recorded before the counts are cleared.
    if (wick_fingerprint_any()) {
      wick_fingerprint_record(p->renderer, WICK_FP_TAG_GEOMETRY, p->white, p->batch_additive ? 1 : 0,
                              p->vertices, sizeof(SDL_Vertex) * static_cast<size_t>(p->vertex_count),
                              p->indices, sizeof(int) * static_cast<size_t>(p->index_count));
    }
    if (p->white) {
      // Geometry drawn with a texture takes the texture's blend mode, not the renderer's. It is
      // set at each flush because both kinds of batch share the white texture.
      SDL_SetTextureBlendMode(p->white, p->batch_additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
      SDL_RenderGeometry(p->renderer, p->white, p->vertices, p->vertex_count, p->indices,
                         p->index_count);
      p->geometry_calls++;
    }
  }
  // Cleared even when there is no white texture, so waiting geometry is dropped and the buffers
  // cannot stay full.
  p->vertex_count = 0;
  p->index_count = 0;
}

// ---- Lifetime ----

wick_painter *wick_draw_create(SDL_Renderer *renderer) {
  if (!renderer) return nullptr;
  wick_painter *p = new (std::nothrow) wick_painter{};
  if (!p) return nullptr;
  p->renderer = renderer;
  // Without the white texture nothing could be drawn, so creation fails here, before the painter
  // is listed anywhere.
  if (!make_white(p)) {
    delete p;
    return nullptr;
  }
  probe_blend_modes(p);
  g_painters.push_back(p);
  // The record starts zeroed. Scale must be 1 before the first level because snapping divides by
  // it, and a zero opacity would hide everything.
  p->level.scale = 1.0f;
  p->level.opacity = 1.0f;
  p->outer_scale = 1.0f;
  return p;
}

void wick_draw_destroy(wick_painter *p) {
  if (!p) return;
  // Leaves both lists before the memory goes, because wick_draw_forget_texture and
  // wick_draw_active_clip follow the pointers in them. Geometry still waiting is not drawn.
  active_remove(p);
  g_painters.erase(std::remove(g_painters.begin(), g_painters.end(), p), g_painters.end());
  free_kit_textures(p);
  delete p;
}

void wick_draw_reset(wick_painter *p) {
  if (!p) return;
  // Waiting geometry is discarded, the textures are recreated and blend support is probed again.
  // The generation number changes so holders of older device objects can tell.
  p->vertex_count = 0;
  p->index_count = 0;
  free_kit_textures(p);
  p->device_generation++;
  make_white(p);
  probe_blend_modes(p);
}

// ---- Levels ----

void wick_draw_begin(wick_painter *p, float origin_x, float origin_y, float scale) {
  if (!p) return;
  bool outermost = p->level_count == 0;
  // The outermost level takes over the renderer: its state is saved for wick_draw_end, then reset.
  if (outermost) {
    wick_draw_saved_renderer &s = p->saved_renderer;
    SDL_Renderer *r = p->renderer;
    s.target = SDL_GetRenderTarget(r);
    SDL_RenderGetScale(r, &s.scale_x, &s.scale_y);
    SDL_RenderGetViewport(r, &s.viewport);
    s.clip_on = SDL_RenderIsClipEnabled(r) == SDL_TRUE;
    SDL_RenderGetClipRect(r, &s.clip);
    if (SDL_GetRenderDrawBlendMode(r, &s.blend) != 0) s.blend = SDL_BLENDMODE_BLEND;
    SDL_GetRenderDrawColor(r, &s.color[0], &s.color[1], &s.color[2], &s.color[3]);
    // The painter applies its own scale and origin. SDL's scale or viewport would transform the
    // coordinates a second time.
    SDL_RenderSetScale(r, 1.0f, 1.0f);
    SDL_RenderSetViewport(r, nullptr);
    SDL_RenderSetClipRect(r, nullptr);
    p->layer_depth = 0;
    p->overflow_levels = 0;
    active_push(p);
  } else {
    // Waiting shapes belong to the enclosing level and must be drawn under its clip.
    wick_draw_flush(p);
    if (p->level_count >= WICK_DRAW_PLAIN_DEPTH) {
      wick_debug_warn("painter levels nested %d deep (more than %d)", p->level_count + 1,
                      WICK_DRAW_PLAIN_DEPTH);
    }
    if (p->level_count > WICK_DRAW_SAVED_LEVELS) {
      // No room to save the enclosing level: refuse the level rather than lose it.
      p->overflow_levels++;
      return;
    }
    // The parent of level 2 goes into slot 0, and wick_draw_end reads the same slot back as old -
    // 2.
    p->saved[p->level_count - 1] = p->level;
  }
  p->level_count++;
  p->level.origin_x = origin_x;
  p->level.origin_y = origin_y;
  p->level.scale = (scale > 0.0f) ? scale : 1.0f;  // NaN fails the test
  // A nested level starts fresh and inherits no opacity, blending or clip. Its origin is in device
  // pixels, not relative to the parent.
  p->level.opacity = 1.0f;
  p->level.additive = false;
  p->level.clip_on = false;
  p->level.clip = wick_rect{0, 0, 0, 0};
  if (outermost) {
    // Kept for wick_draw_active_clip, which reports in the outermost level's coordinates however
    // deep the nesting goes.
    p->outer_scale = p->level.scale;
    p->outer_origin_x = origin_x;
    p->outer_origin_y = origin_y;
    wick_draw_update_bounds(p);
  } else {
    wick_draw_apply_clip(p);
  }
}

void wick_draw_end(wick_painter *p) {
  if (!p || p->level_count == 0) return;
  // Refused levels are the innermost ones, so their ends arrive first and only lower the count.
  if (p->overflow_levels > 0) {
    p->overflow_levels--;
    return;
  }
  // Must come before the level is popped, while its clip is still set on the renderer.
  wick_draw_flush(p);
  int old = p->level_count--;
  if (old >= 2) {
    p->level = p->saved[old - 2];
    wick_draw_apply_clip(p);
    return;
  }
  while (p->layer_depth > 0) wick_draw_pop_layer(p);
  const wick_draw_saved_renderer &s = p->saved_renderer;
  SDL_Renderer *r = p->renderer;
  // The target comes first because SDL keeps viewport, clip and scale with the target. Scale
  // precedes viewport and clip, since SDL multiplies those by the current scale.
  if (SDL_GetRenderTarget(r) != s.target) SDL_SetRenderTarget(r, s.target);
  SDL_RenderSetScale(r, s.scale_x, s.scale_y);
  SDL_RenderSetViewport(r, &s.viewport);
  SDL_RenderSetClipRect(r, s.clip_on ? &s.clip : nullptr);
  SDL_SetRenderDrawBlendMode(r, s.blend);
  SDL_SetRenderDrawColor(r, s.color[0], s.color[1], s.color[2], s.color[3]);
  active_remove(p);
}

void wick_draw_set_origin(wick_painter *p, float x, float y) {
  if (!p) return;
  // No flush is needed: waiting vertices are already in device pixels and do not move with the
  // origin.
  p->level.origin_x = x;
  p->level.origin_y = y;
}

void wick_draw_get_origin(const wick_painter *p, float *x, float *y) {
  if (x) *x = p ? p->level.origin_x : 0.0f;
  if (y) *y = p ? p->level.origin_y : 0.0f;
}

float wick_draw_scale(const wick_painter *p) { return p ? p->level.scale : 1.0f; }

SDL_Renderer *wick_draw_renderer(const wick_painter *p) { return p ? p->renderer : nullptr; }

float wick_draw_snap(const wick_painter *p, float x) {
  if (!p) return std::floor(x + 0.5f);
  float s = p->level.scale, o = p->level.origin_x;
  // Rounds in device space and converts back. With scale 1.5 and origin 0, x = 1 maps to 1.5,
  // rounds to 2 and returns 1.333. It uses the horizontal origin.
  return (std::floor(s * x + o + 0.5f) - o) / s;
}

void wick_draw_set_opacity(wick_painter *p, float opacity) {
  if (!p) return;
  // NaN counts as fully opaque; other values are clamped to 0..1. Shapes already batched keep the
  // alpha they were packed with.
  if (std::isnan(opacity)) opacity = 1.0f;
  p->level.opacity = opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
}

void wick_draw_set_additive(wick_painter *p, bool on) {
  // Takes effect at the next shape, where reserve flushes if the waiting batch uses the other
  // blend mode.
  if (p) p->level.additive = on;
}

// ---- Clip and culling ----

void wick_draw_set_clip(wick_painter *p, const wick_rect *clip) {
  if (!p) return;
  // SDL applies the clip when geometry is submitted, so waiting shapes must go out under the old
  // one.
  wick_draw_flush(p);
  p->level.clip_on = clip != nullptr;
  p->level.clip = clip ? *clip : wick_rect{0, 0, 0, 0};
  wick_draw_apply_clip(p);
}

bool wick_draw_get_clip(const wick_painter *p, wick_rect *out) {
  if (!p) return false;
  if (out) *out = p->level.clip;
  return p->level.clip_on;
}

void wick_draw_apply_clip(wick_painter *p) {
  if (p->level.clip_on) {
    SDL_Rect r = device_clip(p);
    SDL_RenderSetClipRect(p->renderer, &r);
  } else {
    SDL_RenderSetClipRect(p->renderer, nullptr);
  }
  // The cull bounds derive from the clip and the target, so they are refreshed with every clip
  // change; stale bounds could drop visible shapes.
  wick_draw_update_bounds(p);
}

void wick_draw_update_bounds(wick_painter *p) {
  int w, h;
  target_size(p, w, h);
  // An unknown target size turns culling off, so shapes are drawn needlessly but never lost.
  p->bounds_valid = w > 0 && h > 0;
  if (!p->bounds_valid) return;
  float l = 0, t = 0, r = static_cast<float>(w), b = static_cast<float>(h);
  if (p->level.clip_on) {
    SDL_Rect c = device_clip(p);
    l = std::fmax(l, static_cast<float>(c.x));
    t = std::fmax(t, static_cast<float>(c.y));
    r = std::fmin(r, static_cast<float>(c.x + c.w));
    b = std::fmin(b, static_cast<float>(c.y + c.h));
  }
  // One pixel of margin leaves room for soft edges, which reach past the outline.
  p->cull_l = l - 1.0f;
  p->cull_t = t - 1.0f;
  p->cull_r = r + 1.0f;
  p->cull_b = b + 1.0f;
}

bool wick_draw_visible(wick_painter *p, float x, float y, float w, float h) {
  if (!p) return false;
  if (!p->bounds_valid) return true;
  float x0 = dev_x(p, x), x1 = dev_x(p, x + w), y0 = dev_y(p, y), y1 = dev_y(p, y + h);
  // Sorting the edges makes negative widths and heights work. With unknown bounds the answer above
  // is already true, so callers draw.
  float l = std::fmin(x0, x1), r = std::fmax(x0, x1), t = std::fmin(y0, y1), b = std::fmax(y0, y1);
  if (l < p->cull_r && r > p->cull_l && t < p->cull_b && b > p->cull_t) return true;
  p->culled_count++;
  return false;
}

// Clears the matching registry entries in all live painters, so a later texture at the same
// address is not taken for the old one. Only the address is compared, so the texture may already
// be gone.
void wick_draw_forget_texture(const SDL_Texture *texture) {
  for (wick_painter *p : g_painters)
    for (wick_draw_layer_entry &e : p->layer_registry)
      if (e.texture == texture) e = wick_draw_layer_entry{nullptr, 0};
}

int wick_draw_culled_count(const wick_painter *p) { return p ? p->culled_count : 0; }

int wick_draw_geometry_calls(const wick_painter *p) { return p ? p->geometry_calls : 0; }

bool wick_draw_active_clip(wick_rect *out) {
  if (g_active_count == 0) return false;
  const wick_painter *p = g_active[g_active_count - 1];
  // Inside a layer the level's origin is the layer's; the clip that bounds the window is the one
  // saved by the first push.
  const float ox = p->layer_depth > 0 ? p->layer_stack[0].origin_x : p->level.origin_x;
  const float oy = p->layer_depth > 0 ? p->layer_stack[0].origin_y : p->level.origin_y;
  const bool on = p->layer_depth > 0 ? p->layer_stack[0].clip_on : p->level.clip_on;
  const wick_rect c = p->layer_depth > 0 ? p->layer_stack[0].clip : p->level.clip;
  if (!on) return false;
  const float s = p->level.scale, os = p->outer_scale;
  // Converts the clip to device pixels and then into the outermost level's units. With both scales
  // 2, level origin 30 and outer origin 10, a clip at 5 lies at pixel 40 and is reported as 15.
  float l = c.x * s + ox, t = c.y * s + oy;
  float r = (c.x + c.w) * s + ox, b = (c.y + c.h) * s + oy;
  if (out) {
    out->x = (l - p->outer_origin_x) / os;
    out->y = (t - p->outer_origin_y) / os;
    out->w = (r - l) / os;
    out->h = (b - t) / os;
  }
  return true;
}

// ---- Rects ----

void wick_draw_rect(wick_painter *p, float x, float y, float w, float h, const wick_color *c) {
  fill_rect4(p, x, y, w, h, c, c, c, c);
}

void wick_draw_rect_hgradient(wick_painter *p, float x, float y, float w, float h,
                              const wick_color *left, const wick_color *right) {
  // Colours go round the corners from top left clockwise, so the left colour comes first and last;
  // the renderer blends between them.
  fill_rect4(p, x, y, w, h, left, right, right, left);
}

void wick_draw_rect_vgradient(wick_painter *p, float x, float y, float w, float h,
                              const wick_color *top, const wick_color *bottom) {
  fill_rect4(p, x, y, w, h, top, top, bottom, bottom);
}

void wick_draw_rect_outline(wick_painter *p, float x, float y, float w, float h, float thickness,
                            const wick_color *c) {
  if (!p || !c || !(thickness > 0.0f) || std::isnan(w) || std::isnan(h)) return;
  float l, r, t, b, unused;
  if (!rect_axis(dev_x(p, x), dev_x(p, x + w), l, r, unused)) return;
  if (!rect_axis(dev_y(p, y), dev_y(p, y + h), t, b, unused)) return;
  if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(t) || !std::isfinite(b)) return;
  float tw = thickness * p->level.scale;
  float bw = std::floor(tw + 0.5f);
  float coverage = 1.0f;
  // A width that rounds to zero becomes one pixel with reduced alpha: 0.4 pixels gives one pixel
  // at 40%.
  if (bw < 1.0f) {
    coverage = tw;
    bw = 1.0f;
  }
  SDL_Color k = wick_draw_pack(p, c, coverage);
  // When opposite sides would touch or overlap, one solid quad replaces them, since overlapping
  // translucent bars would show darker.
  if (r - l <= 2.0f * bw || b - t <= 2.0f * bw) {
    wick_draw_device_quad(p, l, t, r, b, k, k, k, k);
    return;
  }
  wick_draw_device_quad(p, l, t, r, t + bw, k, k, k, k);
  wick_draw_device_quad(p, l, b - bw, r, b, k, k, k, k);
  // The side bars stop short of the top and bottom bars, so no corner pixel is blended twice.
  wick_draw_device_quad(p, l, t + bw, l + bw, b - bw, k, k, k, k);
  wick_draw_device_quad(p, r - bw, t + bw, r, b - bw, k, k, k, k);
}

// ---- Lines and anti-aliased fills ----

void wick_draw_line(wick_painter *p, float x0, float y0, float x1, float y1, float width,
                    const wick_color *c) {
  if (!p || !c || !(width > 0.0f)) return;
  // Upright and level lines go through the rect path, which rounds to whole pixels and stays sharp
  // where a soft edge would blur.
  if (x0 == x1) {
    wick_draw_rect(p, x0 - width * 0.5f, y0 < y1 ? y0 : y1, width, std::fabs(y1 - y0), c);
    return;
  }
  if (y0 == y1) {
    wick_draw_rect(p, x0 < x1 ? x0 : x1, y0 - width * 0.5f, std::fabs(x1 - x0), width, c);
    return;
  }
  float ax = dev_x(p, x0), ay = dev_y(p, y0), bx = dev_x(p, x1), by = dev_y(p, y1);
  float dx = bx - ax, dy = by - ay;
  float len = std::sqrt(dx * dx + dy * dy);
  // Rejects NaN and lines too short to have a usable direction, before dividing by the length.
  if (!(len >= 0.0001f)) return;
  float pw = width * p->level.scale;
  // A line thinner than a pixel is built one pixel wide and gets its true width as alpha, so 0.5
  // draws at half strength.
  float half = (pw > 1.0f ? pw : 1.0f) * 0.5f;
  float nx = -dy / len * half, ny = dx / len * half;
  float px[4] = {ax + nx, bx + nx, bx - nx, ax - nx};
  float py[4] = {ay + ny, by + ny, by - ny, ay - ny};
  aa_fill(p, px, py, 4, wick_draw_pack(p, c, pw < 1.0f ? pw : 1.0f), 0, false);
}

void wick_draw_triangle(wick_painter *p, float x0, float y0, float x1, float y1, float x2, float y2,
                        const wick_color *c) {
  if (!p || !c) return;
  float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  convex_logical(p, xs, ys, 3, c, 1.0f);
}

void wick_draw_diamond(wick_painter *p, float cx, float cy, float half_w, float half_h,
                       const wick_color *c) {
  if (!p || !c || !(half_w > 0.0f) || !(half_h > 0.0f)) return;
  float xs[4] = {cx, cx + half_w, cx, cx - half_w};
  float ys[4] = {cy - half_h, cy, cy + half_h, cy};
  convex_logical(p, xs, ys, 4, c, 1.0f);
}

void wick_draw_polygon(wick_painter *p, const float *xs, const float *ys, int count,
                       const wick_color *c) {
  // The upper limit matches the point arrays in convex_logical. The points must form a convex
  // outline, in either direction, because the inside is filled as a fan.
  if (!p || !xs || !ys || !c || count < 3 || count > 8) return;
  convex_logical(p, xs, ys, count, c, 1.0f);
}

void wick_draw_band(wick_painter *p, const float *upper_xs, const float *upper_ys,
                    const float *lower_xs, const float *lower_ys, int count, const wick_color *c) {
  // Sixteen columns give at most 32 outline points, the capacity of the arrays here and in
  // aa_fill.
  if (!p || !upper_xs || !upper_ys || !lower_xs || !lower_ys || !c || count < 2 || count > 16)
    return;
  int k = count;
  float px[32], py[32];
  for (int j = 0; j < k; j++) {
    px[j] = dev_x(p, upper_xs[j]);
    py[j] = dev_y(p, upper_ys[j]);
  }
  float lx = dev_x(p, lower_xs[k - 1]), ly = dev_y(p, lower_ys[k - 1]);
  // Ends closer than 0.01 device pixels count as one point and the lower one is left out: three
  // columns then give five points, not six.
  bool shared = std::fabs(lx - px[k - 1]) < 0.01f && std::fabs(ly - py[k - 1]) < 0.01f;
  int n = k;
  // The lower edge is added from its end back to its start, so both edges form one closed loop.
  for (int j = shared ? k - 2 : k - 1; j >= 0; j--) {
    px[n] = dev_x(p, lower_xs[j]);
    py[n] = dev_y(p, lower_ys[j]);
    n++;
  }
  // One NaN coordinate would spoil the area and the normals, so the whole band is skipped.
  for (int i = 0; i < n; i++)
    if (std::isnan(px[i]) || std::isnan(py[i])) return;
  SDL_Color k_color = wick_draw_pack(p, c, 1.0f);
  if (k_color.a == 0) return;
  aa_fill(p, px, py, n, k_color, k, shared);
}

void wick_draw_quad_shaded(wick_painter *p, const float xs[4], const float ys[4],
                           const wick_color colors[4]) {
  if (!p || !xs || !ys || !colors) return;
  // The corners must follow the perimeter, since the triangles share the diagonal from corner 0 to
  // corner 2. This path adds no soft edge and does no culling.
  if (!reserve(p, 4, 6)) return;
  int base = p->vertex_count;
  for (int i = 0; i < 4; i++) put_vertex(p, dev_x(p, xs[i]), dev_y(p, ys[i]), wick_draw_pack(p, &colors[i], 1.0f));
  put_tri(p, base, base + 1, base + 2);
  put_tri(p, base, base + 2, base + 3);
}

// ---- Textures ----

void wick_draw_texture_quad(wick_painter *p, SDL_Texture *texture, float x, float y, int dx, int dy,
                            int pixel_w, int pixel_h, const wick_color *c) {
  if (!p || !texture || !c || pixel_w <= 0 || pixel_h <= 0) return;
  // Only the anchor is rounded. dx and dy are whole device pixels added afterwards, so pieces
  // drawn from one anchor keep exact spacing at any scale.
  float fx = std::floor(dev_x(p, x) + 0.5f), fy = std::floor(dev_y(p, y) + 0.5f);
  if (!std::isfinite(fx) || !std::isfinite(fy)) return;
  SDL_Rect dst = {static_cast<int>(fx) + dx, static_cast<int>(fy) + dy, pixel_w, pixel_h};
  // Tested before the flush, so a hidden texture does not break up the running batch.
  if (culled(p, static_cast<float>(dst.x), static_cast<float>(dst.y),
             static_cast<float>(dst.x + dst.w), static_cast<float>(dst.y + dst.h)))
    return;
  // The copy goes straight to the renderer, so shapes queued earlier must be submitted first to
  // stay underneath.
  wick_draw_flush(p);
  SDL_Color k = wick_draw_pack(p, c, 1.0f);
  if (wick_fingerprint_any()) {
    int32_t rect[4] = {dst.x, dst.y, dst.w, dst.h};
    Uint8 colour[4] = {k.r, k.g, k.b, k.a};
    wick_fingerprint_record(p->renderer, WICK_FP_TAG_TEXT, texture, p->level.additive ? 1 : 0, rect,
                            sizeof rect, colour, sizeof colour);
  }
  // Blend mode and modulation are stored on the texture and outlast this call, so all three are
  // set again for every draw.
  SDL_SetTextureBlendMode(texture, p->level.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(texture, k.r, k.g, k.b);
  SDL_SetTextureAlphaMod(texture, k.a);
  SDL_RenderCopy(p->renderer, texture, nullptr, &dst);
}
