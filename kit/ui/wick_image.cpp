// Image viewer: decode jobs, textures per renderer, fit and zoom, the cross-fade and the information line.
#include "kit/ui/wick_image.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "kit/draw/wick_dissolve.h"
#include "kit/draw/wick_fingerprint.h"
#include "kit/draw/wick_hit.h"
#include "platform/plat_image.h"

// Shared by the opener and its decode thread; whoever drops the last reference frees it.
struct wick_image_job {
  // The job's own copy, so the thread does not depend on the viewer's path, which may change while
  // it runs.
  char path[1024];
  // Freed with the job unless wick_image_poll has moved it to the viewer.
  uint32_t *pixels;
  int width, height;
  bool has_alpha, failed;
  // Set after all the results are written; the opener reads the fields above only once it sees 1.
  std::atomic<int> done;
  std::atomic<int> refs;
};

namespace {

const double FADE_SECONDS = 0.22;

// fetch_sub returns the value before the subtraction, so 1 means this was the last reference. Null
// is accepted, so callers needn't check.
void job_release(wick_image_job *job) {
  if (job && job->refs.fetch_sub(1) == 1) {
    free(job->pixels);
    delete job;
  }
}

// Touches the job and not the viewer, so the viewer can be cleared or freed while a decode is
// still running.
void decode_thread(wick_image_job *job) {
  plat_image img;
  if (plat_image_decode(job->path, &img)) {
    job->pixels = img.pixels;
    job->width = img.width;
    job->height = img.height;
    job->has_alpha = img.has_alpha;
  } else {
    job->failed = true;
  }
  // SDL keeps a per-thread error text; a thread it did not create must free it itself.
  SDL_TLSCleanup();
  // The flag goes up after the results and before the release, because the release may delete the
  // job.
  job->done.store(1);
  job_release(job);
}

void free_previous(wick_image_viewer *v) {
  if (v->previous.texture) SDL_DestroyTexture(v->previous.texture);
  v->previous = {};
}

// Drops the viewer's reference without waiting for the thread; a decode still running finishes and
// frees the job itself. The previous picture is left alone, as wick_image_open has just filled it
// in.
void clear_current(wick_image_viewer *v) {
  job_release(v->job);
  v->job = nullptr;
  free(v->pixels);
  v->pixels = nullptr;
  if (v->texture) SDL_DestroyTexture(v->texture);
  v->texture = nullptr;
  v->texture_renderer = nullptr;
  v->path[0] = 0;
  v->file_size = 0;
  v->width = v->height = 0;
  v->has_alpha = v->failed = v->fading = v->dragging = false;
  v->zoom = v->pan_x = v->pan_y = 0;
}

// Leaves an 8-unit margin all round plus 20 below for the information line. A 1000 by 500 picture
// in a 516 by 336 rect gives min(500/1000, 300/500) = 0.5. Small pictures are not enlarged, and
// the lower limit also catches a rect smaller than its margins.
float fit_scale(int w, int h, const wick_rect &r) {
  if (w <= 0 || h <= 0) return 1;
  float s = std::min((r.w - 16) / static_cast<float>(w), (r.h - 36) / static_cast<float>(h));
  return std::clamp(s, 0.05f, 1.0f);
}

// A zoom of 0 means "fit", worked out afresh for the given rect, so a fitted picture follows a
// resize.
float scale_of(float zoom, int w, int h, const wick_rect &r) { return zoom > 0 ? zoom : fit_scale(w, h, r); }

// Pan is in picture pixels, and a positive pan moves the picture left and up. For a 400 by 320
// rect at the origin, a 200 by 100 picture at scale 2 and pan_x 10, x is 200 - 20 - 200 = -20 and
// y is 150 - 100 = 50.
wick_rect picture_rect(const wick_rect &r, int w, int h, float s, float pan_x, float pan_y) {
  return {r.x + r.w / 2 - s * pan_x - static_cast<float>(w) * s / 2,
          r.y + (r.h - 20) / 2 - s * pan_y - static_cast<float>(h) * s / 2, static_cast<float>(w) * s,
          static_cast<float>(h) * s};
}

void checkerboard(wick_painter *p, const wick_rect &R, const wick_color &base, const wick_color &square) {
  wick_draw_rect(p, R.x, R.y, R.w, R.h, &base);
  // Beyond 20000 cells of 8 by 8 units only the base colour is drawn, to bound the number of
  // rectangles.
  if (R.w * R.h / 64 > 20000) return;
  wick_rect clip;
  bool clipped = wick_draw_get_clip(p, &clip);
  int row = 0;
  for (float y = R.y; y < R.y + R.h; y += 8, row++) {
    float h = std::min(8.0f, R.y + R.h - y);
    // Skipped rows and columns still advance their counters, so the pattern doesn't shift when the
    // clip does.
    if (clipped && (y + h <= clip.y || y >= clip.y + clip.h)) continue;
    int col = 0;
    for (float x = R.x; x < R.x + R.w; x += 8, col++) {
      if (((row + col) & 1) == 0) continue;
      float w = std::min(8.0f, R.x + R.w - x);
      if (clipped && (x + w <= clip.x || x >= clip.x + clip.w)) continue;
      wick_draw_rect(p, x, y, w, h, &square);
    }
  }
}

// A texture copy straight to the renderer at the painter's device grid.
void draw_texture(wick_painter *p, SDL_Texture *tex, const wick_rect &R, float opacity) {
  if (!tex || opacity <= 0) return;
  // The copy below goes directly to the renderer, so what the painter has queued must be put down
  // first to stay underneath.
  wick_draw_flush(p);
  SDL_Renderer *ren = wick_draw_renderer(p);
  float ox, oy, s = wick_draw_scale(p);
  wick_draw_get_origin(p, &ox, &oy);
  SDL_Rect dst;
  dst.x = static_cast<int>(ox + R.x * s + 0.5f);
  dst.y = static_cast<int>(oy + R.y * s + 0.5f);
  // Both edges are rounded and then subtracted, so the right edge lands on the grid. At scale 1.5,
  // x 1 and width 3 give edges 2 and 6, a width of 4, where rounding 4.5 alone would give 5.
  dst.w = static_cast<int>(ox + (R.x + R.w) * s + 0.5f) - dst.x;
  dst.h = static_cast<int>(oy + (R.y + R.h) * s + 0.5f) - dst.y;
  Uint8 a = opacity >= 1 ? 255 : static_cast<Uint8>(opacity * 255 + 0.5f);
  SDL_SetTextureAlphaMod(tex, a);
  // Records what the copy shows, since it bypasses the painter's own drawing calls.
  if (wick_fingerprint_any()) {
    struct {
      const void *texture;
      SDL_Rect dst;
      int alpha;
    } rec = {tex, dst, a};
    wick_draw_fold_renderer(ren, &rec, sizeof rec);
  }
  SDL_RenderCopy(ren, tex, nullptr, &dst);
  // The alpha setting stays with the texture, so it is put back for the next use.
  SDL_SetTextureAlphaMod(tex, 255);
}

// Uses the zoom and pan saved with the old picture, so it stays put while the new one arrives.
// Opacity is applied twice over: through the painter for the checkerboard, and as texture alpha
// for the direct copy.
void draw_previous(wick_painter *p, wick_image_viewer *v, const wick_rect &r, const wick_color *c, float opacity) {
  const wick_image_picture &pr = v->previous;
  float s = scale_of(pr.zoom, pr.width, pr.height, r);
  wick_rect R = picture_rect(r, pr.width, pr.height, s, pr.pan_x, pr.pan_y);
  if (pr.has_alpha) {
    wick_draw_set_opacity(p, opacity);
    checkerboard(p, R, c[1], c[2]);
    wick_draw_set_opacity(p, 1);
  }
  draw_texture(p, pr.texture, R, opacity);
}

// Whole kilobytes are cut, not rounded: 2047 bytes show as 1 KB. From 1048576 bytes on, megabytes
// have one decimal.
void format_size(int64_t n, char *out, size_t cap) {
  if (n < 1024)
    snprintf(out, cap, "%lld B", static_cast<long long>(n));
  else if (n < 1024 * 1024)
    snprintf(out, cap, "%lld KB", static_cast<long long>(n / 1024));
  else
    snprintf(out, cap, "%.1f MB", static_cast<double>(n) / (1024.0 * 1024.0));
}

bool inside(const wick_rect &r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

}  // namespace

wick_image_viewer *wick_image_new(void) { return new (std::nothrow) wick_image_viewer(); }

// Pixels, textures and the layer are released by hand before the delete.
void wick_image_free(wick_image_viewer *v) {
  if (!v) return;
  wick_image_clear(v);
  wick_layer_free(&v->layer);
  delete v;
}

void wick_image_clear(wick_image_viewer *v) {
  if (!v) return;
  clear_current(v);
  free_previous(v);
}

// Judges by the extension alone, ignoring ASCII case; the file is not opened.
bool wick_image_is_supported(const char *path) {
  if (!path) return false;
  const char *dot = strrchr(path, '.');
  if (!dot) return false;
  const char *slash = strrchr(path, '/'), *back = strrchr(path, '\\');
  // A dot before the last separator belongs to a folder, so "a.png/file" has no extension.
  if ((slash && slash > dot) || (back && back > dot)) return false;
  static const char *const exts[] = {"png", "jpg", "jpeg", "bmp", "gif", "webp", "ico", "tif", "tiff", "jfif", "heic", "avif"};
  for (const char *e : exts) {
    const char *a = dot + 1, *b = e;
    while (*a && *b && (*a >= 'A' && *a <= 'Z' ? *a + 32 : *a) == *b) a++, b++;
    // Both strings must end together, so "jpe" does not match "jpeg".
    if (!*a && !*b) return true;
  }
  return false;
}

// False means the path was refused and the current picture is untouched. True means the viewer has
// switched to the new path, even when the decode could not be started; then failed is set.
bool wick_image_open(wick_image_viewer *v, const char *path) {
  if (!v || !path || !*path || !wick_image_is_supported(path)) return false;
  if (strlen(path) >= sizeof v->path) return false;
  // Only a finished picture becomes the previous one. When files are opened in quick succession, a
  // decode is still pending here, so the last picture shown stays in place. The texture moves
  // over, and nulling it keeps clear_current from destroying it.
  if (v->texture && !v->job && !v->failed) {
    free_previous(v);
    v->previous = {v->texture, v->texture_renderer, v->width, v->height, v->has_alpha, v->zoom, v->pan_x, v->pan_y};
    v->texture = nullptr;
    v->texture_renderer = nullptr;
  }
  clear_current(v);
  memcpy(v->path, path, strlen(path) + 1);
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), ec);
  v->file_size = ec ? 0 : static_cast<int64_t>(size);
  plat_image_init();
  wick_image_job *job = new (std::nothrow) wick_image_job();
  if (!job) {
    v->failed = true;
    return true;
  }
  memcpy(job->path, path, strlen(path) + 1);
  // One reference for the viewer and one for the thread, set before the thread exists so that
  // neither can free the job early.
  job->refs.store(2);
  try {
    std::thread(decode_thread, job).detach();
  } catch (const std::system_error &) {
    // No thread started, so nobody else holds the job and it can be deleted without counting.
    delete job;
    v->failed = true;
    return true;
  }
  v->job = job;
  return true;
}

// Picks up a finished decode; the owner has to call it regularly, since until then the viewer
// counts as decoding.
void wick_image_poll(wick_image_viewer *v, double now) {
  if (!v || !v->job || !v->job->done.load()) return;
  wick_image_job *job = v->job;
  v->pixels = job->pixels;
  // Ownership has passed to the viewer; without this the release below would free the pixels.
  job->pixels = nullptr;
  v->width = job->width;
  v->height = job->height;
  v->has_alpha = job->has_alpha;
  v->failed = job->failed;
  v->job = nullptr;
  job_release(job);
  v->ready_time = now;
  // Cross-fades only when there is an old picture to fade from. A failed decode drops that
  // picture, leaving just the message.
  v->fading = v->previous.texture && !v->failed;
  if (v->failed) free_previous(v);
}

// Draws one of three states: decoding (over the old picture if there is one), failed, or the
// picture with its transition. Without colours it derives a set from the theme palette.
void wick_image_draw(wick_painter *p, wick_image_viewer *v, const wick_rect *rect, const wick_color *colors, double now) {
  if (!p || !v || !rect) return;
  const wick_color *pal = wick_theme_palette();
  wick_color c[5];
  if (colors) {
    memcpy(c, colors, sizeof c);
  } else {
    const wick_color &a = pal[0], &b = pal[1];
    c[0] = a;
    c[1] = {a.r + (b.r - a.r) * 0.6f, a.g + (b.g - a.g) * 0.6f, a.b + (b.b - a.b) * 0.6f, 1};
    c[2] = b;
    c[3] = pal[5];
    c[4] = pal[6];
  }
  const wick_rect r = *rect;
  // Remembered for the event handler and wick_image_scale, which work on the rect last drawn.
  v->rect = r;
  SDL_Renderer *ren = wick_draw_renderer(p);
  // An SDL texture works only with the renderer that created it. The old picture has no pixels
  // left to rebuild from, so it is dropped.
  if (v->previous.texture && v->previous.renderer != ren) free_previous(v);
  wick_draw_rect(p, r.x, r.y, r.w, r.h, &c[0]);
  wick_hit_add(&r, v->dragging ? WICK_HIT_MOVE : WICK_HIT_BAR);
  if (v->job) {
    if (v->previous.texture) {
      wick_draw_set_clip(p, &r);
      draw_previous(p, v, r, c, 1);
      wick_draw_set_clip(p, nullptr);
      wick_draw_pixel_text(p, "DECODING", r.x + 8, r.y + r.h - 13, 1, &c[4], 0);
    } else {
      wick_draw_pixel_text(p, "DECODING", r.x + 10, r.y + 10, 1, &c[4], 0);
    }
    return;
  }
  if (v->failed) {
    wick_draw_pixel_text(p, "DECODE FAILED", r.x + 10, r.y + 10, 1, &c[4], 0);
    return;
  }
  if (!v->pixels) return;
  float s = scale_of(v->zoom, v->width, v->height, r);
  // The current picture can be rebuilt for another renderer, which is why its pixels are kept
  // after the upload.
  if (!v->texture || v->texture_renderer != ren) {
    if (v->texture) SDL_DestroyTexture(v->texture);
    v->texture = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, v->width, v->height);
    v->texture_renderer = v->texture ? ren : nullptr;
    wick_draw_mark_unhashable(ren);
    if (v->texture) {
      SDL_UpdateTexture(v->texture, nullptr, v->pixels, v->width * 4);
      // Straight alpha: ordinary blending gives clean edges (premultiplied pixels would darken them).
      SDL_SetTextureBlendMode(v->texture, SDL_BLENDMODE_BLEND);
    }
  }
  // Smooth below double size, hard-edged from there on, so single pixels can be told apart.
  if (v->texture) SDL_SetTextureScaleMode(v->texture, s < 2 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  wick_rect R = picture_rect(r, v->width, v->height, s, v->pan_x, v->pan_y);
  wick_draw_set_clip(p, &r);
  double t = (now - v->ready_time) / FADE_SECONDS;
  if (v->fading && !v->no_fade && v->previous.texture && t < 1) {
    float tt = static_cast<float>(std::max(0.0, t));
    // Eases in and out. Halfway, e is 0.5: the old picture is at 1 - 0.25 = 0.75 and the new one
    // at 0.5, which together cover 0.875, so the background shines through less than with two
    // plain linear fades.
    float e = tt * tt * (3 - 2 * tt);
    draw_previous(p, v, r, c, 1 - e * e);
    if (v->has_alpha) {
      wick_draw_set_opacity(p, e);
      checkerboard(p, R, c[1], c[2]);
      wick_draw_set_opacity(p, 1);
    }
    draw_texture(p, v->texture, R, e);
  } else {
    free_previous(v);
    if (v->has_alpha) checkerboard(p, R, c[1], c[2]);
    // fading stays set after the cross-fade, which gives level 12 here and keeps a dissolve from
    // following it. Only a picture that replaced nothing dissolves in.
    int level = (v->no_fade || v->fading) ? 12 : wick_dissolve_level(now - v->ready_time);
    // The layer is the rectangle's size, so it clips by itself; the painter clip stays off inside it.
    wick_draw_set_clip(p, nullptr);
    if (level < 12 && wick_draw_fade_begin(p, &v->layer, &r)) {
      draw_texture(p, v->texture, R, 1);
      wick_draw_fade_end(p, &v->layer, &r, level, 2);
    } else {
      // Reached when the transition is over or the layer could not be started; the clip is needed
      // again because the picture may be larger than the rect.
      wick_draw_set_clip(p, &r);
      draw_texture(p, v->texture, R, 1);
    }
  }
  wick_draw_set_clip(p, nullptr);
  char info[160];
  wick_image_info(v, info, sizeof info);
  wick_draw_pixel_text(p, info, r.x + 8, r.y + r.h - 13, 1, &c[4], 0);
}

// A 2048-byte picture of 800 by 600, fitted at 0.5, reads "800 X 600   2 KB   FIT 50%"; a chosen
// zoom has no FIT.
void wick_image_info(const wick_image_viewer *v, char *out, int cap) {
  if (!out || cap <= 0) return;
  char size[32];
  format_size(v->file_size, size, sizeof size);
  float s = wick_image_scale(v);
  snprintf(out, static_cast<size_t>(cap), "%d X %d   %s   %s%d%%", v->width, v->height, size, v->zoom > 0 ? "" : "FIT ",
           static_cast<int>(s * 100 + 0.5f));
}

float wick_image_scale(const wick_image_viewer *v) { return v ? scale_of(v->zoom, v->width, v->height, v->rect) : 1; }

bool wick_image_decoding(const wick_image_viewer *v) { return v && v->job; }

// Returns true when the viewer used the event. Presses and releases inside the rect are consumed
// even with no picture to move.
bool wick_image_handle_event(wick_image_viewer *v, const SDL_Event *e, float x, float y) {
  if (!v || !e) return false;
  const wick_rect &r = v->rect;
  bool has_picture = v->pixels && !v->job && !v->failed;
  switch (e->type) {
    case SDL_MOUSEMOTION:
      // Kept because the wheel case below works from this position and not from its x and y
      // arguments.
      v->pointer_x = x;
      v->pointer_y = y;
      if (v->dragging) {
        float s = wick_image_scale(v);
        // Measured from where the drag began, so rounding does not add up. At scale 2, moving 30
        // units right lowers pan_x by 15 picture pixels.
        v->pan_x = v->drag_pan_x - (x - v->drag_x) / s;
        v->pan_y = v->drag_pan_y - (y - v->drag_y) / s;
        return true;
      }
      return false;
    case SDL_MOUSEBUTTONDOWN:
      if (e->button.button == SDL_BUTTON_LEFT && inside(r, x, y) && has_picture) {
        if (e->button.clicks > 1) {
          // A double click goes from any chosen zoom back to fit, and from fit to actual size.
          v->zoom = v->zoom > 0 ? 0 : 1;
          v->pan_x = v->pan_y = 0;
          v->dragging = false;
        } else {
          v->dragging = true;
          v->drag_x = x;
          v->drag_y = y;
          v->drag_pan_x = v->pan_x;
          v->drag_pan_y = v->pan_y;
        }
        return true;
      }
      return inside(r, x, y);
    case SDL_MOUSEBUTTONUP:
      if (v->dragging) {
        v->dragging = false;
        return true;
      }
      return inside(r, x, y);
    case SDL_MOUSEWHEEL: {
      if (!inside(r, v->pointer_x, v->pointer_y) || !has_picture || e->wheel.y == 0) return false;
      float s = wick_image_scale(v);
      // The two factors are inverses, so one step in and one step out return to the same scale
      // unless a limit was hit.
      float s2 = std::clamp(s * (e->wheel.y > 0 ? 1.25f : 0.8f), 0.05f, 32.0f);
      wick_rect R = picture_rect(r, v->width, v->height, s, v->pan_x, v->pan_y);
      float px = v->pointer_x, py = v->pointer_y;
      float w = static_cast<float>(v->width), h = static_cast<float>(v->height);
      v->zoom = s2;
      // Picks the pan that keeps the picture point under the pointer still. With r.x 0, r.w 400, a
      // 200-wide picture at scale 1 and the pointer at 250, that point is 150. At 1.25 the pan
      // becomes (200 - 125 + 187.5 - 250) / 1.25 = 10, the left edge 62.5, and (250 - 62.5) / 1.25
      // is 150 again.
      v->pan_x = (r.w / 2 + r.x - w * s2 / 2 + (px - R.x) * s2 / s - px) / s2;
      v->pan_y = ((r.h - 20) / 2 + r.y - h * s2 / 2 + (py - R.y) * s2 / s - py) / s2;
      return true;
    }
    default:
      return false;
  }
}

void wick_image_set_no_fade(wick_image_viewer *v, bool flag) {
  if (v) v->no_fade = flag;
}

void wick_image_set_view(wick_image_viewer *v, float zoom, float pan_x, float pan_y) {
  if (!v) return;
  // Zero or less selects fit; anything else is held to the same range as the wheel. The pan is
  // taken as given.
  v->zoom = zoom > 0 ? std::clamp(zoom, 0.05f, 32.0f) : 0;
  v->pan_x = pan_x;
  v->pan_y = pan_y;
}

// Each output may be null, and a null viewer reports zeros.
void wick_image_get_view(const wick_image_viewer *v, float *zoom, float *pan_x, float *pan_y) {
  if (zoom) *zoom = v ? v->zoom : 0;
  if (pan_x) *pan_x = v ? v->pan_x : 0;
  if (pan_y) *pan_y = v ? v->pan_y : 0;
}
