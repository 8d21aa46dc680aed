/*
 * Joins a surface, a painter and a text system into one panel that can be placed, drawn and hit by
 * the mouse. overlay_ensure has to succeed before drawing; overlay_place then turns logical units
 * into pixels and records the size and visibility that overlay_begin relies on. A true
 * overlay_begin is to be followed by overlay_end. Mouse points go the other way, from window
 * pixels through overlay_mouse and overlay_point to logical units.
 */
#include "app/overlay.h"

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "platform/plat_surface.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

bool overlay_ensure(overlay *o, SDL_Renderer *renderer, int z) {
  // After a partial failure the next call makes only the pieces still missing.
  if (o->surface && o->painter && o->text) return true;
  if (!renderer) return false;
  if (!o->surface) o->surface = plat_surface_create(renderer, z);
  if (!o->painter) o->painter = wick_draw_create(renderer);
  if (!o->text) o->text = wick_text_create(renderer);
  wick_ui_anim_reset(&o->anim);
  return o->surface && o->painter && o->text;
}

// Leaves an empty overlay, so no pointer to a destroyed piece remains and overlay_ensure can build
// it again.
void overlay_destroy(overlay *o) {
  wick_text_destroy(o->text);
  wick_draw_destroy(o->painter);
  plat_surface_destroy(o->surface);
  *o = overlay{};
}

void overlay_reset(overlay *o) {
  if (o->painter) wick_draw_reset(o->painter);
  if (o->text) wick_text_clear(o->text);
  if (o->surface) plat_surface_reset(o->surface);
}

void overlay_place(overlay *o, float x, float y, float w, float h, float scale, bool shown) {
  if (!o->surface) return;
  int r[4] = {(int)std::lround(x * scale), (int)std::lround(y * scale), (int)std::lround(w * scale),
              (int)std::lround(h * scale)};
  // Stored before the early return, since widths of 100.2 and 100.4 both round to 100 pixels at
  // scale 1 while the hit regions use the logical size.
  o->w = w;
  o->h = h;
  if (shown == o->shown && std::memcmp(r, o->rect, sizeof r) == 0) return;
  plat_surface_place(o->surface, r[0], r[1], r[2], r[3], shown);
  std::memcpy(o->rect, r, sizeof r);
  o->shown = shown;
}

// Measures against the surface's own pixel rectangle. With the surface at 300, 78 and scale 1.5,
// window point 330, 108 becomes 20, 20.
bool overlay_point(const overlay *o, int wx, int wy, float scale, float *x, float *y) {
  if (!o->surface || !plat_surface_shown(o->surface)) return false;
  int sx, sy, sw, sh;
  plat_surface_rect(o->surface, &sx, &sy, &sw, &sh);
  if (wx < sx || wy < sy || wx >= sx + sw || wy >= sy + sh) return false;
  float s = scale > 0 ? scale : 1;
  *x = (float)(wx - sx) / s;
  *y = (float)(wy - sy) / s;
  return true;
}

// True means the event belongs to this window, even when it misses the overlay; then on_it is
// false and the point stays 0, 0.
bool overlay_mouse(const overlay *o, const SDL_Event *e, float scale, float *x, float *y, bool *on_it) {
  if (e->type != SDL_MOUSEMOTION && e->type != SDL_MOUSEBUTTONDOWN && e->type != SDL_MOUSEBUTTONUP) return false;
  bool motion = e->type == SDL_MOUSEMOTION;
  SDL_Window *w = SDL_GetWindowFromID(motion ? e->motion.windowID : e->button.windowID);
  if (!w || !o->surface || SDL_GetRenderer(w) != plat_surface_parent(o->surface)) return false;
  *x = *y = 0;
  *on_it = overlay_point(o, motion ? e->motion.x : e->button.x, motion ? e->motion.y : e->button.y, scale, x, y);
  return true;
}

bool overlay_begin(overlay *o, float scale) {
  // After false nothing has been begun, so overlay_end must not be called.
  if (!o->shown || !plat_surface_begin(o->surface)) return false;
  wick_ui_anim_tick(&o->anim);
  SDL_Renderer *r = plat_surface_parent(o->surface);
  const wick_color &bg = wick_theme_palette()[1];
  SDL_SetRenderDrawColor(r, (Uint8)(bg.r * 255), (Uint8)(bg.g * 255), (Uint8)(bg.b * 255), 255);
  SDL_RenderClear(r);
  wick_draw_begin(o->painter, 0, 0, scale);
  wick_hit_begin(o->w, o->h, 0, true);
  return true;
}

void overlay_end(overlay *o) {
  wick_hit_end();
  wick_draw_end(o->painter);
  wick_text_tick(o->text);
  plat_surface_end(o->surface);
}

bool overlay_window_key(const SDL_KeyboardEvent &k) {
  SDL_Keycode s = k.keysym.sym;
  bool ctrl = k.keysym.mod & KMOD_CTRL, alt = k.keysym.mod & KMOD_ALT;
  return (ctrl && (s == SDLK_w || s == SDLK_n || s == SDLK_l)) || (alt && s == SDLK_d) || s == SDLK_F6;
}
