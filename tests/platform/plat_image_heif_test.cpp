// HEIF and AVIF pictures through the picture decoder, made at test time with heif-enc.
#include "platform/plat_image.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Close to a colour (the encoders are lossy).
bool near_rgb(uint32_t argb, uint32_t rgb) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = (int)((argb >> shift) & 0xFF), b = (int)((rgb >> shift) & 0xFF);
    if (std::abs(a - b) > 48) return false;
  }
  return true;
}

struct heif_pictures : ::testing::Test {
  test_temp_dir dir;
  void SetUp() override {
    if (test_run_command("command -v heif-enc").empty())
      GTEST_SKIP() << "needs heif-enc (libheif-examples) to make the test pictures";
  }
  // A 64 x 48 picture, red on the left and blue on the right; the right half half-transparent when
  // asked. Encoded to `name` (its suffix picks HEIC or AVIF); "" when the encoder fails.
  std::string make(const std::string &name, bool alpha) {
    std::vector<uint32_t> px(64 * 48);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) px[y * 64 + x] = x < 32 ? 0xFFFF0000u : (alpha ? 0x800000FFu : 0xFF0000FFu);
    std::string png = dir.file(name + ".png"), out = dir.file(name);
    if (!plat_image_save_png(png.c_str(), px.data(), 64, 48)) return "";
    // 4:2:2 chroma: this AV1 encoder aborts on 4:2:0 from RGB input.
    test_run_command("heif-enc -q 90 -p chroma=422 -o " + out + " " + png + " >/dev/null 2>&1");
    return test_read_file(out).empty() ? "" : out;
  }
};

TEST_F(heif_pictures, heic_and_avif_decode_with_their_colours_and_alpha) {
  struct {
    const char *name;
    bool alpha;
  } cases[] = {{"a.heic", false}, {"b.heic", true}, {"c.avif", false}, {"d.avif", true}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = make(c.name, c.alpha);
    if (path.empty()) {
      ADD_FAILURE() << "heif-enc could not make " << c.name;
      continue;
    }
    plat_image img{};
    ASSERT_TRUE(plat_image_decode(path.c_str(), &img));
    EXPECT_EQ(img.width, 64);
    EXPECT_EQ(img.height, 48);
    EXPECT_TRUE(near_rgb(img.pixels[24 * 64 + 8], 0xFF0000));
    EXPECT_TRUE(near_rgb(img.pixels[24 * 64 + 56], 0x0000FF));
    EXPECT_EQ(img.has_alpha, c.alpha);
    if (c.alpha) {
      EXPECT_NEAR((int)(img.pixels[24 * 64 + 56] >> 24), 0x80, 8);
    }
    plat_image_free(&img);
  }
}

TEST_F(heif_pictures, a_cut_file_is_refused) {
  std::string path = make("e.heic", false);
  ASSERT_FALSE(path.empty());
  std::string bytes = test_read_file(path);
  std::string cut = dir.file("cut.heic");
  ASSERT_TRUE(test_write_file(cut, bytes.substr(0, bytes.size() / 2)));
  plat_image img{};
  EXPECT_FALSE(plat_image_decode(cut.c_str(), &img));
  EXPECT_EQ(img.pixels, nullptr);
}

}  // namespace
