// A window's renderer. OpenGL where it runs on a GPU; where it would run on a software rasteriser
// (no GPU, or a display without one, such as a virtual framebuffer), SDL's own software renderer,
// which presents through shared memory and costs a fraction of the rasteriser's CPU.
#pragma once

struct SDL_Renderer;
struct SDL_Window;

// Render targets are always asked for; vsync only where the renderer can give it.
SDL_Renderer *wick_renderer_create(SDL_Window *window, bool vsync);
// Whether the name a GL driver gives for its renderer is a software rasteriser's.
bool wick_renderer_gl_is_software(const char *gl_renderer_name);
// The drivers' choice for windows made from now on: software skips OpenGL outright.
void wick_renderer_prefer_software(bool software);
