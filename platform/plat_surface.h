// Surfaces: the child windows of a top-level window (location bar, panels, overlays), drawn into
// render-target textures of the parent's renderer and composited over the page each frame.
//
// A surface has a rectangle in the parent's device pixels, a z-order, visibility and opacity.
// Its owner draws into it between plat_surface_begin and plat_surface_end with a painter of the
// parent's renderer; the parent composites every shown surface, bottom to top.
#pragma once

struct SDL_Renderer;
struct SDL_Texture;
struct plat_surface;

plat_surface *plat_surface_create(SDL_Renderer *parent, int z);
void plat_surface_destroy(plat_surface *s);

// Moves and sizes the surface (device pixels of the parent) and shows or hides it.
void plat_surface_place(plat_surface *s, int x, int y, int w, int h, bool shown);
void plat_surface_set_opacity(plat_surface *s, float opacity);
bool plat_surface_shown(const plat_surface *s);
SDL_Renderer *plat_surface_parent(const plat_surface *s);  // the renderer it draws with
void plat_surface_rect(const plat_surface *s, int *x, int *y, int *w, int *h);

// Makes the surface's texture the render target (recreated at the surface's size when needed).
// False, with nothing changed, when the surface is hidden or empty or has no texture.
bool plat_surface_begin(plat_surface *s);
// Restores the render target that was current at begin.
void plat_surface_end(plat_surface *s);
// Drops the textures after a render-target or device reset; they are made again at the next begin.
void plat_surface_reset(plat_surface *s);

bool plat_surface_any_shown(SDL_Renderer *parent);  // some surface of the renderer is on screen
// A self-paced surface's owner asks for the frames it needs itself: shown, it keeps no frame coming
// on its own. Surfaces are not self-paced until told.
void plat_surface_set_self_paced(plat_surface *s, bool on);
bool plat_surface_any_shown_unpaced(SDL_Renderer *parent);  // a shown surface that wants every frame
// Composites every shown surface of the renderer onto its current target, bottom to top.
void plat_surface_composite(SDL_Renderer *parent);
// The topmost shown surface holding a device point of the parent, or none ("window under the pointer").
plat_surface *plat_surface_at(SDL_Renderer *parent, int x, int y);

// Keyboard focus among a parent's surfaces: none means the parent itself (the page).
void plat_surface_focus(SDL_Renderer *parent, plat_surface *s);
plat_surface *plat_surface_focused(SDL_Renderer *parent);
