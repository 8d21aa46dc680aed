// Image viewer on SDL's software renderer: pictures made at test time as PNG files in a temp folder.
#include "kit/ui/wick_image.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../draw/soft_canvas.h"
#include "platform/plat_image.h"
#include "test_support.h"

namespace {

// Fills the whole picture with one colour, given as 0xAARRGGBB: 0xFFFF0000 is opaque red,
// 0x80FFFFFF is half-transparent white.
bool write_png(const std::string &path, int w, int h, uint32_t argb) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h), argb);
  return plat_image_save_png(path.c_str(), px.data(), w, h);
}

class ImageViewer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  test_temp_dir dir;
  soft_canvas canvas{900, 700};
  wick_image_viewer *v = wick_image_new();
  wick_rect rect = {0, 0, 816, 636};
  // Palette-free colours: black background, checker base 64, squares 192, text white.
  wick_color colors[5] = {{0, 0, 0, 1}, {0.25f, 0.25f, 0.25f, 1}, {0.75f, 0.75f, 0.75f, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};

  void TearDown() override { wick_image_free(v); }

  // Decoding runs beside the test, and polling picks up the result; the time passed as now is when
  // a fade or dissolve begins. The loop gives up after 20000 rounds of at least 1 ms. A failed
  // assertion here leaves only this helper, not the calling test.
  void open_and_wait(const std::string &path, double now = 1) {
    ASSERT_TRUE(wick_image_open(v, path.c_str()));
    for (int i = 0; i < 20000 && wick_image_decoding(v); i++) {
      wick_image_poll(v, now);
      if (wick_image_decoding(v)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(wick_image_decoding(v));
  }
  void draw(double now) {
    canvas.clear(0, 0, 0);
    wick_draw_begin(canvas.painter, 0, 0, 1);
    wick_image_draw(canvas.painter, v, &rect, colors, now);
    wick_draw_end(canvas.painter);
  }
  std::string info() {
    char buf[160];
    wick_image_info(v, buf, sizeof buf);
    return buf;
  }
  // Blue is the lowest byte of the pixel.
  int blue(int x, int y) { return static_cast<int>(canvas.at(x, y) & 0xff); }
};

TEST_F(ImageViewer, SupportedExtensions) {
  EXPECT_TRUE(wick_image_is_supported("a.PNG"));
  EXPECT_TRUE(wick_image_is_supported("b.jfif"));
  EXPECT_TRUE(wick_image_is_supported("c.Avif"));
  EXPECT_FALSE(wick_image_is_supported("d.svg"));
  // Only an extension on the last path component counts, and letter case does not matter.
  EXPECT_FALSE(wick_image_is_supported("dir.png/file"));
  EXPECT_FALSE(wick_image_is_supported("noext"));
  EXPECT_FALSE(wick_image_open(v, ""));
  EXPECT_FALSE(wick_image_open(v, nullptr));
  // The extension alone is enough for a refusal; no such file was created.
  EXPECT_FALSE(wick_image_open(v, dir.file("x.txt").c_str()));
}

TEST_F(ImageViewer, FitsLargePicturesAndNeverEnlargesSmallOnes) {
  ASSERT_TRUE(write_png(dir.file("big.png"), 4000, 3000, 0xFF00FF00));
  open_and_wait(dir.file("big.png"));
  draw(5);
  // The 816 x 636 rectangle leaves 800 x 600 for the picture, starting at (8, 8), so 800 / 4000 =
  // 600 / 3000 = 0.2.
  EXPECT_FLOAT_EQ(wick_image_scale(v), 0.2f);
  EXPECT_EQ(info().substr(0, 11), "4000 X 3000");
  EXPECT_EQ(info().substr(info().size() - 7), "FIT 20%");
  ASSERT_TRUE(write_png(dir.file("small.png"), 100, 100, 0xFF0000FF));
  open_and_wait(dir.file("small.png"), 6);
  // Without this, a frame drawn at the moment of loading would still be at the start of the fade
  // from the first picture.
  wick_image_set_no_fade(v, true);
  draw(6);
  EXPECT_EQ(info().substr(info().size() - 8), "FIT 100%");
  // The picture is centred above the information line: 100 x 100 at (358, 258).
  EXPECT_EQ(blue(408, 308), 255);
  EXPECT_EQ(blue(350, 308), 0);
}

TEST_F(ImageViewer, DoubleClickAndWheelZoom) {
  ASSERT_TRUE(write_png(dir.file("p.png"), 200, 100, 0xFFFFFFFF));
  open_and_wait(dir.file("p.png"));
  draw(5);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.clicks = 2;
  EXPECT_TRUE(wick_image_handle_event(v, &e, 400, 300));
  // A zoom of 0 means fit to the rectangle, and other values are the scale itself. A double click
  // switches from fit to 1, and from the wheel's zoom back to fit.
  EXPECT_EQ(v->zoom, 1);
  EXPECT_EQ(info().substr(info().size() - 4), "100%");
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  wick_image_handle_event(v, &m, 408, 308);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = 1;
  for (int i = 0; i < 3; i++) EXPECT_TRUE(wick_image_handle_event(v, &w, 408, 308));
  // Each wheel step multiplies the zoom by 1.25: 1.25 x 1.25 x 1.25 = 1.953125, shown as 195%.
  EXPECT_FLOAT_EQ(v->zoom, 1.953125f);
  EXPECT_EQ(info().substr(info().size() - 4), "195%");
  // The picture point under the pointer stayed under it: the picture centre was at (408, 308).
  EXPECT_NEAR(v->pan_x, 0, 1e-3);
  EXPECT_NEAR(v->pan_y, 0, 1e-3);
  EXPECT_TRUE(wick_image_handle_event(v, &e, 400, 300));
  EXPECT_EQ(v->zoom, 0);
  // Wheel outside the rectangle is not used.
  wick_image_handle_event(v, &m, 850, 650);
  EXPECT_FALSE(wick_image_handle_event(v, &w, 850, 650));
}

TEST_F(ImageViewer, DragPans) {
  ASSERT_TRUE(write_png(dir.file("p.png"), 200, 100, 0xFFFFFFFF));
  open_and_wait(dir.file("p.png"));
  draw(5);
  SDL_Event d{};
  d.type = SDL_MOUSEBUTTONDOWN;
  d.button.button = SDL_BUTTON_LEFT;
  d.button.clicks = 1;
  EXPECT_TRUE(wick_image_handle_event(v, &d, 400, 300));
  EXPECT_TRUE(v->dragging);
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  EXPECT_TRUE(wick_image_handle_event(v, &m, 420, 290));
  // Pan runs against the pointer: dragging by (+20, -10) changes it by (-20, +10), so the picture
  // follows the hand.
  EXPECT_FLOAT_EQ(v->pan_x, -20);
  EXPECT_FLOAT_EQ(v->pan_y, 10);
  SDL_Event u{};
  u.type = SDL_MOUSEBUTTONUP;
  u.button.button = SDL_BUTTON_LEFT;
  EXPECT_TRUE(wick_image_handle_event(v, &u, 420, 290));
  EXPECT_FALSE(v->dragging);
}

TEST_F(ImageViewer, FailuresShowDecodeFailed) {
  // This is only 200000 pixels, yet it fails, so a small pixel count does not make a very wide
  // picture acceptable.
  ASSERT_TRUE(write_png(dir.file("wide.png"), 20000, 10, 0xFF808080));
  open_and_wait(dir.file("wide.png"));
  EXPECT_TRUE(v->failed);
  draw(5);
  EXPECT_GT(canvas.lit_count_row(12, 100), 10);  // "DECODE FAILED" at the top left
  open_and_wait(dir.file("missing.png"));
  EXPECT_TRUE(v->failed);
  ASSERT_TRUE(test_write_file(dir.file("junk.jpg"), "not a picture at all"));
  open_and_wait(dir.file("junk.jpg"));
  EXPECT_TRUE(v->failed);
  // A header that claims a picture far beyond the pixel cap is refused before decoding.
  std::string png = test_read_file(dir.file("wide.png"));
  // The patch below writes bytes 16 to 23, so the file must reach that far. In a PNG they hold
  // width and height, high byte first, after the 8-byte signature and the header chunk's length
  // and type. 0x3FFF is 16383, which claims about 268 million pixels.
  ASSERT_GT(png.size(), 24u);
  png[16] = 0, png[17] = 0, png[18] = 0x3F, png[19] = 0xFF;  // width 16383
  png[20] = 0, png[21] = 0, png[22] = 0x3F, png[23] = 0xFF;  // height 16383
  ASSERT_TRUE(test_write_file(dir.file("bomb.png"), png));
  open_and_wait(dir.file("bomb.png"));
  EXPECT_TRUE(v->failed);
}

TEST_F(ImageViewer, CrossFadeAndNoFade) {
  ASSERT_TRUE(write_png(dir.file("red.png"), 100, 100, 0xFFFF0000));
  ASSERT_TRUE(write_png(dir.file("blue.png"), 100, 100, 0xFF0000FF));
  open_and_wait(dir.file("red.png"), 1);
  draw(5);
  EXPECT_EQ(canvas.red(408, 308), 255);
  open_and_wait(dir.file("blue.png"), 10);
  EXPECT_TRUE(v->fading);
  // The fade began at 10, the time given to the poll, so 0.11 falls inside it and 0.3 lies past
  // its end.
  draw(10 + 0.11);  // halfway: both pictures show
  EXPECT_GT(canvas.red(408, 308), 20);
  EXPECT_GT(blue(408, 308), 20);
  draw(10 + 0.3);  // done
  EXPECT_EQ(canvas.red(408, 308), 0);
  EXPECT_EQ(blue(408, 308), 255);
  wick_image_set_no_fade(v, true);
  open_and_wait(dir.file("red.png"), 20);
  draw(20);
  EXPECT_EQ(canvas.red(408, 308), 255);
  EXPECT_EQ(blue(408, 308), 0);
}

TEST_F(ImageViewer, TransparentPicturesShowCheckersAndBlendStraightAlpha) {
  ASSERT_TRUE(write_png(dir.file("clear.png"), 64, 64, 0x00000000));
  open_and_wait(dir.file("clear.png"));
  EXPECT_TRUE(v->has_alpha);
  wick_image_set_no_fade(v, true);
  draw(5);
  // The 64 x 64 picture sits at (376, 276): squares of 8 alternate base and square colours.
  EXPECT_EQ(canvas.red(376 + 2, 276 + 2), 64);
  // Offsets 2 and 10 fall in neighbouring squares of 8 pixels. The square colour is 0.75 x 255 =
  // 191.25, stored as 191; the base is 0.25 x 255 = 63.75, stored as 64.
  EXPECT_EQ(canvas.red(376 + 10, 276 + 2), 191);
  EXPECT_EQ(canvas.red(376 + 10, 276 + 10), 64);
  // Half-transparent white over the base square gives the average, not a darkened edge.
  ASSERT_TRUE(write_png(dir.file("half.png"), 64, 64, 0x80FFFFFF));
  open_and_wait(dir.file("half.png"));
  draw(6);
  // Alpha 0x80 is 128 / 255, slightly over a half, so the exact blend is near 160 against the
  // expected 159; the tolerance covers this and rounding.
  EXPECT_NEAR(canvas.red(376 + 2, 276 + 2), (64 + 255) / 2, 3);
}

TEST_F(ImageViewer, AFirstPictureDissolvesIn) {
  ASSERT_TRUE(write_png(dir.file("red.png"), 100, 100, 0xFFFF0000));
  open_and_wait(dir.file("red.png"), 1);
  draw(1);
  // The empty first frame is checked only where the painter supports masks; the finished picture
  // must be right either way.
  if (wick_draw_mask_supported(canvas.painter)) {
    EXPECT_EQ(canvas.red(408, 308), 0);  // level 0 shows nothing
  }
  // Twelve levels of 0.03 s take 0.36 s from the load at time 1; the extra 0.01 steps clear of the
  // last boundary.
  draw(1 + 12 * 0.03 + 0.01);  // all twelve levels shown
  EXPECT_EQ(canvas.red(408, 308), 255);
  EXPECT_EQ(canvas.red(350, 308), 0);
}

TEST_F(ImageViewer, FileSizesInTheInformationLine) {
  ASSERT_TRUE(write_png(dir.file("s.png"), 8, 8, 0xFF112233));
  std::string png = test_read_file(dir.file("s.png"));
  // This keeps the padding lengths below from wrapping around as unsigned numbers, and makes the
  // plain file show its size in bytes.
  ASSERT_LT(png.size(), 1024u);
  // Bytes after the end of a PNG are ignored by the decoder but count in the file's size.
  ASSERT_TRUE(test_write_file(dir.file("k.png"), png + std::string(1536 - png.size(), '\0')));
  open_and_wait(dir.file("k.png"));
  // 1536 bytes are 1.5 KB and show as 1 KB, so kilobytes are cut to a whole number. Megabytes keep
  // one decimal: 3145728 is 3 x 1024 x 1024.
  EXPECT_NE(info().find("   1 KB   "), std::string::npos) << info();
  ASSERT_TRUE(test_write_file(dir.file("m.png"), png + std::string(3145728 - png.size(), '\0')));
  open_and_wait(dir.file("m.png"));
  EXPECT_NE(info().find("   3.0 MB   "), std::string::npos) << info();
  open_and_wait(dir.file("s.png"));
  EXPECT_NE(info().find("8 X 8   " + std::to_string(png.size()) + " B   "), std::string::npos) << info();
}

TEST_F(ImageViewer, ClearWhileDecodingLetsTheThreadFreeTheJob) {
  ASSERT_TRUE(write_png(dir.file("big.png"), 2000, 2000, 0xFF00FF00));
  for (int i = 0; i < 5; i++) {
    ASSERT_TRUE(wick_image_open(v, dir.file("big.png").c_str()));
    // Clearing follows at once, with no poll between, so a decode may still be running when its
    // viewer drops it. The viewer must then accept the next open right away.
    wick_image_clear(v);
  }
  ASSERT_TRUE(wick_image_open(v, dir.file("big.png").c_str()));
  // No poll has run since the open, so the result has not been taken over yet and the frame is
  // drawn without a picture.
  draw(1);  // "DECODING" while the decode runs
  open_and_wait(dir.file("big.png"));
  EXPECT_FALSE(v->failed);
}

}  // namespace
