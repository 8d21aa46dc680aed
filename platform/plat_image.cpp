/*
 * Turns a picture file into one malloc'd block of ARGB pixels without row padding.
 * plat_image_decode first reads the size from the file's header, so that an oversized picture is
 * refused before its pixels are unpacked. HEIF and AVIF files then go to the libheif decoder, the
 * rest to SDL_image, whose surface is checked again, converted and copied row by row. The caller
 * owns the resulting block and gives it back through plat_image_free.
 */
#include "platform/plat_image.h"

#include "platform/plat_image_heif.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

uint32_t be32(const unsigned char *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t le32(const unsigned char *p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// The sides are tested before the product, which keeps the multiplication small. 16384 x 4096 is
// exactly the 67108864 pixels allowed; 16384 x 4097 is refused although both sides pass.
bool size_ok(long long w, long long h) {
  return w > 0 && h > 0 && w <= PLAT_IMAGE_MAX_SIDE && h <= PLAT_IMAGE_MAX_SIDE && w * h <= PLAT_IMAGE_MAX_PIXELS;
}

// The picture's size from its header, for the formats whose header says it plainly. -1 unknown.
// heif: the file is a HEIF or AVIF picture (SDL2_image takes neither).
void header_size(FILE *f, long long *w, long long *h, bool *heif) {
  *w = *h = -1;
  unsigned char b[32];
  size_t n = fread(b, 1, sizeof b, f);
  *heif = plat_image_is_heif(b, n);
  if (n >= 24 && memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0 && memcmp(b + 12, "IHDR", 4) == 0) {
    *w = be32(b + 16);
    *h = be32(b + 20);
  } else if (n >= 10 && (memcmp(b, "GIF87a", 6) == 0 || memcmp(b, "GIF89a", 6) == 0)) {
    *w = b[6] | b[7] << 8;
    *h = b[8] | b[9] << 8;
  } else if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
    *w = static_cast<int32_t>(le32(b + 18));
    // A negative height marks a BMP stored top row first; its magnitude is the size. Widening to
    // long long lets even the lowest 32-bit value be negated.
    long long hh = static_cast<int32_t>(le32(b + 22));
    *h = hh < 0 ? -hh : hh;
  } else if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
    // JPEG: walk the segments to the first start-of-frame.
    long pos = 2;
    // The bound ends the walk on a file made of endless tiny segments; the size then stays -1,
    // unknown.
    for (int guard = 0; guard < 1000; guard++) {
      unsigned char s[9];
      if (fseek(f, pos, SEEK_SET) != 0 || fread(s, 1, 4, f) != 4 || s[0] != 0xFF) return;
      unsigned m = s[1];
      unsigned len = unsigned(s[2]) << 8 | s[3];
      // C0 to CF are frame headers except C4, C8 and CC, which carry other things. After the
      // length come one precision byte, then the height, then the width.
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
        if (fread(s + 4, 1, 5, f) != 5) return;
        *h = s[5] << 8 | s[6];
        *w = s[7] << 8 | s[8];
        return;
      }
      if (len < 2) return;
      // The length counts its own two bytes but not the two marker bytes: a segment at 2 with
      // length 16 puts the next one at 20.
      pos += 2 + static_cast<long>(len);
    }
  }
}

}  // namespace

bool plat_image_size_ok(long long w, long long h) { return size_ok(w, h); }

void plat_image_init(void) {
  static std::once_flag once;
  std::call_once(once, [] { IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF | IMG_INIT_WEBP | IMG_INIT_AVIF); });
}

bool plat_image_decode(const char *path, plat_image *out) {
  if (!out) return false;
  memset(out, 0, sizeof *out);
  struct stat st;
  // The regular-file test comes before fopen, which would block on a FIFO without a writer.
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  long long hw, hh;
  bool heif = false;
  header_size(f, &hw, &hh, &heif);
  fclose(f);
  if (heif) return plat_image_heif_decode(path, out);
  // An unknown size of -1 passes here and is judged after loading.
  if (hw >= 0 && !size_ok(hw, hh)) return false;
  SDL_Surface *loaded = IMG_Load(path);
  if (!loaded) return false;
  bool ok = size_ok(loaded->w, loaded->h);
  SDL_Surface *argb = ok ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  SDL_FreeSurface(loaded);
  if (!argb) return false;
  size_t w = static_cast<size_t>(argb->w), h = static_cast<size_t>(argb->h);
  uint32_t *pixels = static_cast<uint32_t *>(malloc(w * h * 4));
  if (!pixels) {
    SDL_FreeSurface(argb);
    return false;
  }
  bool alpha = false;
  SDL_LockSurface(argb);
  for (size_t y = 0; y < h; y++) {
    // Rows are found by pitch, since SDL may pad them, and packed to w pixels each in the copy.
    const uint32_t *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(argb->pixels) + y * argb->pitch);
    memcpy(pixels + y * w, row, w * 4);
    // The scan stops at the first pixel that is not opaque; later rows are only copied.
    for (size_t x = 0; x < w && !alpha; x++) alpha = (row[x] >> 24) != 0xFF;
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  out->pixels = pixels;
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->has_alpha = alpha;
  return true;
}

void plat_image_free(plat_image *img) {
  if (!img) return;
  free(img->pixels);
  memset(img, 0, sizeof *img);
}

bool plat_image_save_png(const char *path, const uint32_t *pixels, int width, int height) {
  // The surface borrows the caller's pixels, so freeing it leaves them alone. The cast is there
  // because SDL's parameter is not const.
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t *>(pixels), width, height, 32, width * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  bool ok = IMG_SavePNG(s, path) == 0;
  SDL_FreeSurface(s);
  return ok;
}
