// wick_image: the image viewer: one picture file inside a rectangle, decoded on a worker thread, fitted or
// zoomed, panned by dragging, zoomed with the wheel about the pointer, 1:1 / fit on a double click, a
// checkerboard under transparent pictures, a cross-fade from the previous picture, and an information line.
// UI thread only (the decode thread touches only its job). Depends on: kit/draw (painter, hit, fingerprint,
// dissolve, layer), platform/plat_image.
#pragma once

#include <cstdint>

#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_layer.h"

union SDL_Event;
struct SDL_Texture;
struct wick_image_job;

struct wick_image_picture {
  SDL_Texture *texture;
  SDL_Renderer *renderer;  // the renderer the texture belongs to
  int width, height;
  bool has_alpha;
  float zoom, pan_x, pan_y;
};

struct wick_image_viewer {
  char path[1024];
  int64_t file_size;
  wick_image_job *job;
  uint32_t *pixels;  // ARGB8888, straight alpha; kept so the texture can be made for another renderer
  int width, height;
  bool has_alpha;
  bool failed;
  SDL_Texture *texture;
  SDL_Renderer *texture_renderer;
  double ready_time;
  bool fading;
  wick_image_picture previous;
  float zoom;          // 0 fit; else device-independent pixels per picture pixel, 0.05..32
  float pan_x, pan_y;  // view centre from picture centre, picture pixels
  wick_rect rect;
  bool dragging;
  float drag_x, drag_y, drag_pan_x, drag_pan_y;
  float pointer_x, pointer_y;
  bool no_fade;
  wick_layer layer;  // the first picture dissolves in through it
};

wick_image_viewer *wick_image_new(void);
void wick_image_free(wick_image_viewer *v);
bool wick_image_is_supported(const char *path);
// False for a missing or empty path or an unsupported extension; true otherwise, even when the decode
// cannot start (the viewer then shows the failure).
bool wick_image_open(wick_image_viewer *v, const char *path);
void wick_image_poll(wick_image_viewer *v, double now);  // once per frame before drawing
// colors: background, checker base, checker squares, (unused), text; NULL for the theme's.
void wick_image_draw(wick_painter *p, wick_image_viewer *v, const wick_rect *r, const wick_color *colors, double now);
bool wick_image_handle_event(wick_image_viewer *v, const SDL_Event *e, float x, float y);
void wick_image_clear(wick_image_viewer *v);
void wick_image_set_no_fade(wick_image_viewer *v, bool flag);
void wick_image_set_view(wick_image_viewer *v, float zoom, float pan_x, float pan_y);
void wick_image_get_view(const wick_image_viewer *v, float *zoom, float *pan_x, float *pan_y);
// The scale in use for the last drawn rectangle (the zoom, or the fit scale).
float wick_image_scale(const wick_image_viewer *v);
// The information line as drawn ("%d X %d   %s   %s%d%%").
void wick_image_info(const wick_image_viewer *v, char *out, int cap);
// True while a decode is pending.
bool wick_image_decoding(const wick_image_viewer *v);
