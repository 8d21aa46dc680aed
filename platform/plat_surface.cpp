/*
 * Keeps off-screen layers as render-target textures and draws them over their parent renderer in z
 * order. A surface is created, placed and shown, then painted between plat_surface_begin and
 * plat_surface_end; plat_surface_composite later copies the textures to the current target.
 * Compositing and hit testing share shown_in_order, so what lies on top visually is also found
 * first. The surface and focus lists are process-wide and unlocked, so calls must not overlap
 * across threads.
 */
#include "platform/plat_surface.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

struct plat_surface {
  SDL_Renderer *parent;
  SDL_Texture *texture;
  int tex_w, tex_h;
  int x, y, w, h;
  int z;
  bool shown;
  bool self_paced;
  float opacity;
  // State of the parent renderer between begin and end. Each surface has one set, so beginning the
  // same surface twice would overwrite it.
  SDL_Texture *saved_target;
  SDL_Rect saved_viewport;
  SDL_bool saved_clip_on;
  SDL_Rect saved_clip;
  float saved_sx, saved_sy;
};

// Every surface of the process, in creation order; parents are told apart by renderer.
static std::vector<plat_surface *> g_surfaces;
struct focus_entry {
  SDL_Renderer *parent;
  plat_surface *surface;
};
// Holds at most one entry per renderer; a null surface means that no surface has the focus.
static std::vector<focus_entry> g_focus;

plat_surface *plat_surface_create(SDL_Renderer *parent, int z) {
  if (!parent) return nullptr;
  plat_surface *s = new plat_surface{};
  s->parent = parent;
  s->z = z;
  s->opacity = 1;
  g_surfaces.push_back(s);
  return s;
}

void plat_surface_destroy(plat_surface *s) {
  if (!s) return;
  std::erase(g_surfaces, s);
  // Focus entries are cleared rather than removed, so plat_surface_focused cannot return the freed
  // pointer.
  for (focus_entry &f : g_focus)
    if (f.surface == s) f.surface = nullptr;
  if (s->texture) SDL_DestroyTexture(s->texture);
  delete s;
}

void plat_surface_place(plat_surface *s, int x, int y, int w, int h, bool shown) {
  if (!s) return;
  s->x = x;
  s->y = y;
  s->w = std::max(0, w);
  s->h = std::max(0, h);
  s->shown = shown;
}

void plat_surface_set_opacity(plat_surface *s, float opacity) {
  if (s) s->opacity = std::clamp(opacity, 0.0f, 1.0f);
}

bool plat_surface_shown(const plat_surface *s) { return s && s->shown; }

SDL_Renderer *plat_surface_parent(const plat_surface *s) { return s ? s->parent : nullptr; }

void plat_surface_rect(const plat_surface *s, int *x, int *y, int *w, int *h) {
  *x = s ? s->x : 0;
  *y = s ? s->y : 0;
  *w = s ? s->w : 0;
  *h = s ? s->h : 0;
}

bool plat_surface_begin(plat_surface *s) {
  if (!s || !s->shown || s->w <= 0 || s->h <= 0) return false;
  // Placing a surface only records its size; the texture catches up here. Until then compositing
  // stretches the old texture to the new rectangle. Nothing is cleared, so the caller must paint
  // or clear the whole area.
  if (!s->texture || s->tex_w != s->w || s->tex_h != s->h) {
    if (s->texture) SDL_DestroyTexture(s->texture);
    s->texture = SDL_CreateTexture(s->parent, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, s->w, s->h);
    if (!s->texture) return false;
    SDL_SetTextureBlendMode(s->texture, SDL_BLENDMODE_BLEND);
    s->tex_w = s->w;
    s->tex_h = s->h;
  }
  // The state is read before the target switches, because afterwards these calls would describe
  // the texture. Call plat_surface_end only after a true result, since it restores what is saved
  // here.
  s->saved_target = SDL_GetRenderTarget(s->parent);
  SDL_RenderGetViewport(s->parent, &s->saved_viewport);
  s->saved_clip_on = SDL_RenderIsClipEnabled(s->parent);
  SDL_RenderGetClipRect(s->parent, &s->saved_clip);
  SDL_RenderGetScale(s->parent, &s->saved_sx, &s->saved_sy);
  if (SDL_SetRenderTarget(s->parent, s->texture) != 0) return false;
  SDL_RenderSetScale(s->parent, 1, 1);
  return true;
}

void plat_surface_end(plat_surface *s) {
  if (!s) return;
  SDL_SetRenderTarget(s->parent, s->saved_target);
  SDL_RenderSetViewport(s->parent, &s->saved_viewport);
  SDL_RenderSetScale(s->parent, s->saved_sx, s->saved_sy);
  SDL_RenderSetClipRect(s->parent, s->saved_clip_on ? &s->saved_clip : nullptr);
}

// Drops the texture but keeps the surface's place and settings. It stays out of compositing and
// hit tests until the next begin makes a new texture.
void plat_surface_reset(plat_surface *s) {
  if (!s || !s->texture) return;
  SDL_DestroyTexture(s->texture);
  s->texture = nullptr;
  s->tex_w = s->tex_h = 0;
}

static std::vector<plat_surface *> shown_in_order(SDL_Renderer *parent) {
  std::vector<plat_surface *> list;
  for (plat_surface *s : g_surfaces)
    if (s->parent == parent && s->shown && s->texture && s->w > 0 && s->h > 0) list.push_back(s);
  // A stable sort keeps creation order among equal z values, so of two such surfaces the newer is
  // drawn on top.
  std::stable_sort(list.begin(), list.end(), [](plat_surface *a, plat_surface *b) { return a->z < b->z; });
  return list;
}

void plat_surface_composite(SDL_Renderer *parent) {
  for (plat_surface *s : shown_in_order(parent)) {
    // Adding 0.5 rounds to the nearest step: opacity 0.5 gives 127.5 + 0.5, hence alpha 128.
    SDL_SetTextureAlphaMod(s->texture, (Uint8)(s->opacity * 255 + 0.5f));
    SDL_Rect dst{s->x, s->y, s->w, s->h};
    SDL_RenderCopy(parent, s->texture, nullptr, &dst);
  }
}

bool plat_surface_any_shown(SDL_Renderer *parent) { return !shown_in_order(parent).empty(); }

void plat_surface_set_self_paced(plat_surface *s, bool on) {
  if (s) s->self_paced = on;
}

bool plat_surface_any_shown_unpaced(SDL_Renderer *parent) {
  for (plat_surface *s : shown_in_order(parent))
    if (!s->self_paced) return true;
  return false;
}

plat_surface *plat_surface_at(SDL_Renderer *parent, int x, int y) {
  std::vector<plat_surface *> list = shown_in_order(parent);
  // Walks from the top layer down, so the first hit is the visible one. Right and bottom edges are
  // exclusive: x 10 with width 5 covers 10 to 14.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    plat_surface *s = *it;
    if (x >= s->x && y >= s->y && x < s->x + s->w && y < s->y + s->h) return s;
  }
  return nullptr;
}

void plat_surface_focus(SDL_Renderer *parent, plat_surface *s) {
  for (focus_entry &f : g_focus)
    if (f.parent == parent) {
      f.surface = s;
      return;
    }
  g_focus.push_back({parent, s});
}

plat_surface *plat_surface_focused(SDL_Renderer *parent) {
  for (const focus_entry &f : g_focus)
    if (f.parent == parent) return f.surface;
  return nullptr;
}
