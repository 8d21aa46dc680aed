// The media window's scope and details seams: the audio callback's feed, the saved mode, and a
// details row handed back to the window.
#include <gtest/gtest.h>

#include <vector>

#include "../kit/draw/text_test_env.h"
#include "media/details.h"
#include "media/details_runner.h"
#include "media/scope.h"
#include "media/vantrel_internal.h"
#include "test_support.h"

namespace {

struct panes : ::testing::Test {
  vantrel_window *v = nullptr;
  void SetUp() override {
    v = vantrel_create(nullptr);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->scope, nullptr);
  }
  void TearDown() override { vantrel_destroy(v); }
};

TEST_F(panes, the_callback_feeds_the_scope_only_while_a_stream_plays) {
  std::vector<float> left(512, 0.5f), right(512, -0.5f), out(1024);
  vantrel_mix_block(v, out.data(), left.data(), right.data(), 512, false);
  EXPECT_EQ(v->scope->count.load(), 0);
  vantrel_mix_block(v, out.data(), left.data(), right.data(), 512, true);
  EXPECT_EQ(v->scope->count.load(), 512);
  EXPECT_FLOAT_EQ(v->scope->ring[0].load(), 0.0f);  // the mono mix of both channels

  for (int mode : {1, 2, 0, 1}) {
    vantrel_set_scope_mode(v, mode);
    EXPECT_EQ(vantrel_scope_mode(v), mode == 1 ? 1 : 0) << mode;
  }
  vantrel_scope_toggle(v->scope);
  EXPECT_EQ(vantrel_scope_mode(v), 0);
}

TEST_F(panes, a_details_row_opens_its_file_in_the_window) {
  test_temp_dir dir;
  test_use_profile(dir);
  details_reset();
  std::string other = dir.file("other take.wav");
  ASSERT_TRUE(test_write_file(other, "RIFF"));
  ASSERT_TRUE(test_write_file(details_folder() + "/details.txt", "@/m/song.wav\nVERSIONS\tTAKES | " + other + "\n"));
  v->now = 1;
  vantrel_details_reload(v);
  text_canvas canvas(360, 400);
  v->painter = canvas.painter;
  v->text = canvas.text;
  wick_rect pane{0, 40, 300, 360};
  wick_draw_begin(canvas.painter, 0, 0, 1);
  float h = vantrel_details_draw(v, &pane, "/m/song.wav");
  wick_draw_end(canvas.painter);
  v->painter = nullptr;
  v->text = nullptr;
  EXPECT_GT(h, 0);
  // Title (30) and caption (14) below the top margin (14): the first row at y 98.
  EXPECT_FALSE(vantrel_details_press(v, 30, 60));
  EXPECT_TRUE(vantrel_details_press(v, 30, 110));
  EXPECT_STREQ(v->requested, other.c_str());
  EXPECT_STREQ(v->details_picked, other.c_str());
  details_reset();
}

}  // namespace
