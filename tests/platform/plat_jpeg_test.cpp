// The page-frame decoder gives what the general picture loader gives, in the window's format, and
// refuses anything that is not a whole JPEG.
#include "platform/plat_jpeg.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A picture with edges and gradients in every channel, saved as JPEG.
std::vector<unsigned char> sample_jpeg(int w, int h) {
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  auto *px = static_cast<Uint32 *>(s->pixels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Red grows to the right, green grows downwards, and blue flips between 20 and 230 in
      // squares of 8 pixels. At x = 8, y = 0 the sum is 1, so blue is 230. No two channels look
      // alike, so swapped ones would be noticed.
      Uint8 r = (Uint8)(x * 255 / w), g = (Uint8)(y * 255 / h), b = ((x / 8 + y / 8) % 2) ? 230 : 20;
      // The pitch counts bytes and may include padding, so the row step is pitch / 4 pixels and
      // not the width.
      px[y * (s->pitch / 4) + x] = SDL_MapRGB(s->format, r, g, b);
    }
  std::vector<unsigned char> buf(1 << 20);
  SDL_RWops *rw = SDL_RWFromMem(buf.data(), (int)buf.size());
  // The 0 keeps the stream open after saving, because its position is needed next.
  EXPECT_EQ(IMG_SaveJPG_RW(s, rw, 0, 85), 0);
  // The write position is the length of the JPEG. It has to be read before the stream is closed.
  buf.resize((size_t)SDL_RWtell(rw));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return buf;
}

}  // namespace

TEST(PlatJpeg, MatchesTheGeneralLoaderInTheWindowFormat) {
  std::vector<unsigned char> jpeg = sample_jpeg(173, 61);  // odd sizes: partial blocks and rows
  SDL_Surface *ours = plat_jpeg_decode_argb(jpeg.data(), jpeg.size());
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(ours->format->format, (Uint32)SDL_PIXELFORMAT_ARGB8888);
  ASSERT_EQ(ours->w, 173);
  ASSERT_EQ(ours->h, 61);
  SDL_Surface *loaded = IMG_Load_RW(SDL_RWFromConstMem(jpeg.data(), (int)jpeg.size()), 1);
  ASSERT_NE(loaded, nullptr);
  // Brought to the same format as our surface, so that one shift picks the same channel from both.
  SDL_Surface *ref = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  int worst = 0;
  for (int y = 0; y < ours->h; ++y)
    for (int x = 0; x < ours->w; ++x) {
      Uint32 a = static_cast<Uint32 *>(ours->pixels)[y * (ours->pitch / 4) + x];
      Uint32 b = static_cast<Uint32 *>(ref->pixels)[y * (ref->pitch / 4) + x];
      ASSERT_EQ(a >> 24, 0xffu) << "opaque at " << x << "," << y;
      // Shifts 0, 8 and 16 cover the three colours; alpha was checked on its own above. The
      // largest difference over the whole picture is kept.
      for (int shift = 0; shift < 24; shift += 8) worst = std::max(worst, std::abs((int)((a >> shift) & 255) - (int)((b >> shift) & 255)));
    }
  // A difference of 2 leaves room for rounding between decoders. Swapped red and blue would be far
  // beyond it: the top left pixel was drawn with red 0 and blue 20.
  EXPECT_LE(worst, 2) << "channels in the right order and the same decode";
  SDL_FreeSurface(ref);
  SDL_FreeSurface(ours);
}

TEST(PlatJpeg, RefusesWhatIsNotAWholeJpeg) {
  std::vector<unsigned char> jpeg = sample_jpeg(64, 64);
  const unsigned char text[] = "not a picture";
  // The cases go from no pointer at all to a JPEG with a valid start whose second half is missing.
  // The last one matters most, since its header alone looks fine.
  struct {
    const char *what;
    const unsigned char *data;
    size_t size;
  } cases[] = {
      {"nothing", nullptr, 0},
      {"empty", jpeg.data(), 0},
      {"text", text, sizeof text},
      {"the header only", jpeg.data(), 20},
      {"cut short", jpeg.data(), jpeg.size() / 2},  // libjpeg would fill the rest with grey
  };
  for (const auto &c : cases) {
    SDL_Surface *s = plat_jpeg_decode_argb(c.data, c.size);
    EXPECT_EQ(s, nullptr) << c.what;
    if (s) SDL_FreeSurface(s);
  }
}
