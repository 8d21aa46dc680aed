// JPEG straight to ARGB8888 (the engine's page frames): one pass, no intermediate RGB picture.
#pragma once

#include <cstddef>

struct SDL_Surface;

// NULL for anything that is not a whole, readable JPEG.
SDL_Surface *plat_jpeg_decode_argb(const unsigned char *data, size_t size);
