// HEIF and AVIF pictures (HEVC and AV1 in the ISO media file), decoded with libheif; SDL2_image
// takes neither. Internal to the picture decoder.
#pragma once
#include <cstddef>

struct plat_image;

// The first bytes of a file name a HEIF or AVIF picture libheif can decode.
bool plat_image_is_heif(const unsigned char *head, size_t n);
// Decodes the primary picture, refusing one over the decoder's limits before decoding it.
bool plat_image_heif_decode(const char *path, plat_image *out);
// The decoder's limits on a picture's size (plat_image.cpp).
bool plat_image_size_ok(long long w, long long h);
