/*
 * Recognises HEIF and AVIF files by their first bytes and decodes the primary picture through
 * libheif. The decoder goes from file context to image handle to decoded image, checking the size
 * at the handle and again on the result, then repacks the RGBA bytes into ARGB words. The libheif
 * objects are released by heif_refs on return, while the pixel block passes to the caller through
 * out, which is written only on success.
 */
#include "platform/plat_image_heif.h"

#include "platform/plat_image.h"

#include <libheif/heif.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Frees what libheif hands out, on every way out.
struct heif_refs {
  heif_context *ctx = nullptr;
  heif_image_handle *handle = nullptr;
  heif_image *image = nullptr;
  ~heif_refs() {
    // Released in the reverse order of their making; a member still null was never reached.
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    if (ctx) heif_context_free(ctx);
  }
};

}  // namespace

bool plat_image_is_heif(const unsigned char *head, size_t n) {
  // The box type sits at bytes 4 to 7, after the box's length, so fewer than 12 bytes cannot name
  // a type and brand.
  if (n < 12 || memcmp(head + 4, "ftyp", 4) != 0) return false;
  return heif_check_filetype(head, (int)n) == heif_filetype_yes_supported;
}

bool plat_image_heif_decode(const char *path, plat_image *out) {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });
  heif_refs r;
  r.ctx = heif_context_alloc();
  if (!r.ctx || heif_context_read_from_file(r.ctx, path, nullptr).code != heif_error_Ok) return false;
  if (heif_context_get_primary_image_handle(r.ctx, &r.handle).code != heif_error_Ok) return false;
  int w = heif_image_handle_get_width(r.handle), h = heif_image_handle_get_height(r.handle);
  if (!plat_image_size_ok(w, h)) return false;
  if (heif_decode_image(r.handle, &r.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
      heif_error_Ok)
    return false;
  int stride = 0;
  const uint8_t *plane = heif_image_get_plane_readonly(r.image, heif_channel_interleaved, &stride);
  // The decoded plane's own size is what the copy loop relies on, so it replaces the handle's
  // figures and is checked anew.
  w = heif_image_get_width(r.image, heif_channel_interleaved);
  h = heif_image_get_height(r.image, heif_channel_interleaved);
  if (!plane || !plat_image_size_ok(w, h) || stride < w * 4) return false;
  auto *pixels = static_cast<uint32_t *>(malloc((size_t)w * (size_t)h * 4));
  if (!pixels) return false;
  bool alpha = false;
  for (int y = 0; y < h; y++) {
    const uint8_t *row = plane + (size_t)y * (size_t)stride;
    for (int x = 0; x < w; x++) {
      const uint8_t *p = row + x * 4;
      // Built by shifts, so the result does not depend on byte order: R 11, G 22, B 33, A 80 in
      // hex becomes 0x80112233.
      pixels[(size_t)y * w + x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      alpha = alpha || p[3] != 0xFF;
    }
  }
  out->pixels = pixels;
  out->width = w;
  out->height = h;
  out->has_alpha = alpha;
  return true;
}
