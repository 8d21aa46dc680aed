/*
 * Decodes a JPEG held in memory row by row into a new SDL surface, which the caller then owns.
 * libjpeg reports fatal errors through on_error, which jumps back to the setjmp in
 * plat_jpeg_decode_argb, where the decoder and a surface already made are freed. A premature end
 * is only a warning to libjpeg, so it is noted in jpeg_failure and the finished surface is thrown
 * away at the end.
 */
#include "platform/plat_jpeg.h"

#include <SDL.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

namespace {

struct jpeg_failure {
  // Must stay the first member: the callbacks cast libjpeg's pointer to mgr back to the whole
  // jpeg_failure.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool cut_short;
};

void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<jpeg_failure *>(cinfo->err)->jump, 1); }
// Warnings are not printed. Data that ends early would be filled with grey: that picture is refused.
void on_warning(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<jpeg_failure *>(cinfo->err)->cut_short = true;
}

constexpr int kMaxSide = 16384;

}  // namespace

// Only plain values live across the setjmp, so the longjmp out of the library skips no destructor.
SDL_Surface *plat_jpeg_decode_argb(const unsigned char *data, size_t size) {
  if (!data || size == 0 || size > 0xffffffffu) return nullptr;
  jpeg_decompress_struct cinfo{};
  jpeg_failure err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_error;
  err.mgr.emit_message = on_warning;
  // volatile because it is set after setjmp and read after the longjmp; an ordinary local would
  // have an indeterminate value there.
  SDL_Surface *volatile out = nullptr;
  // Has to stand before the first libjpeg call that can fail, since on_error jumps to this frame.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (out) SDL_FreeSurface(out);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, (unsigned long)size);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.image_width == 0 || cinfo.image_height == 0 ||
      cinfo.image_width > kMaxSide || cinfo.image_height > kMaxSide) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  // An ARGB8888 word lies in little-endian memory as B, G, R, A, hence BGRA there. These colour
  // spaces are libjpeg-turbo extensions and fill alpha with 255.
  cinfo.out_color_space = SDL_BYTEORDER == SDL_LIL_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;  // ARGB8888 in memory
  jpeg_start_decompress(&cinfo);
  out = SDL_CreateRGBSurfaceWithFormat(0, (int)cinfo.output_width, (int)cinfo.output_height, 32,
                                       SDL_PIXELFORMAT_ARGB8888);
  if (!out) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each row goes straight to its place in the surface, stepping by pitch rather than by width *
    // 4.
    JSAMPROW row = static_cast<unsigned char *>(out->pixels) + (size_t)cinfo.output_scanline * (size_t)out->pitch;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (err.cut_short) {
    SDL_FreeSurface(out);
    return nullptr;
  }
  return out;
}
