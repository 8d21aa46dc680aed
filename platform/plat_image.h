// Picture files decoded into 32-bit pixels (SDL2_image: png, jpeg, bmp, gif, webp, ico, tiff and what else
// the installed decoders take; libheif: heic and avif). Any thread.
#pragma once
#include <cstdint>

enum {
  PLAT_IMAGE_MAX_SIDE = 16384,          // pixels in either direction
  PLAT_IMAGE_MAX_PIXELS = 64 << 20,     // in all: a small file must not claim gigabytes once decoded
};

struct plat_image {
  uint32_t *pixels;  // width * height, SDL_PIXELFORMAT_ARGB8888, straight alpha; free with plat_image_free
  int width, height;
  bool has_alpha;    // some pixel is not fully opaque
};

// Once on the UI thread before the first decode (loads the decoders).
void plat_image_init(void);
// Decodes frame 0 of a regular file. False when the file is missing, not a picture the decoders take, has a
// zero size, or exceeds the limits above (checked from the header before decoding where the format allows).
bool plat_image_decode(const char *path, plat_image *out);
void plat_image_free(plat_image *img);
// Writes ARGB8888 straight-alpha pixels as a PNG (tests and tools).
bool plat_image_save_png(const char *path, const uint32_t *pixels, int width, int height);
