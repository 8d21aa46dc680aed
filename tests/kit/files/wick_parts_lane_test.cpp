#include "kit/files/wick_parts_lane.h"

#include "canvas_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct part_list {
  std::vector<wick_lane_part> parts;
  wick_lane_parts view() const {
    return {(int)parts.size(), [](const void *user, int i, wick_lane_part *out) {
              *out = static_cast<const part_list *>(user)->parts[(size_t)i];
            },
            this};
  }
};

// Ten units a byte, so line breaks are easy to work out.
float ten_a_byte(void *, const char *word) { return 10.0f * (float)std::strlen(word); }

wick_parts_lane lane_over(const part_list &l, wick_rect wave, double duration, float playhead) {
  wick_parts_lane lane{};
  lane.wave = wave;
  lane.strip = {0, 0, 400, 200};
  lane.span = 1;
  lane.duration = duration;
  lane.playhead = playhead;
  lane.no_animation = true;
  lane.take = {1, 0, 0, 1};
  lane.background = {0, 0, 0, 1};
  lane.panel = {0, 0, 1, 1};
  lane.text = {0, 1, 0, 1};
  lane.parts = l.view();
  return lane;
}

}  // namespace

TEST(wick_parts_lane, current_part_counts_a_start_just_ahead_of_the_playhead) {
  part_list l;
  l.parts = {{0, 4, "A", "", nullptr}, {4, 4, "B", "", nullptr}, {8, 2, "C", "", nullptr}};
  const wick_lane_parts v = l.view();
  EXPECT_EQ(wick_parts_current(&v, 3.996), 1);  // 4 ms early still counts
  EXPECT_EQ(wick_parts_current(&v, 3.995), 0);
  EXPECT_EQ(wick_parts_current(&v, 9.5), 2);
  l.parts[0].start = 1;
  const wick_lane_parts w = l.view();
  EXPECT_EQ(wick_parts_current(&w, 0.5), -1);
}

TEST(wick_parts_lane, label_texts) {
  struct row {
    const char *label, *tag;
    bool shared;
    const char *want;
  } rows[] = {
      {"VERSE", "V1", true, "V1"},  // one label for all: the tags tell them apart
      {"VERSE", "", true, "VERSE"},
      {"VERSE", "V1", false, "VERSE  V1"},
      {"", "V1", false, "V1"},
      {"VERSE", "", false, "VERSE"},
  };
  for (const row &r : rows) {
    wick_lane_part p{0, 1, r.label, r.tag, nullptr};
    char out[96];
    wick_parts_label_text(out, sizeof out, &p, r.shared);
    EXPECT_STREQ(out, r.want);
  }
  part_list same, mixed;
  same.parts = {{0, 1, "X", "a", nullptr}, {1, 1, "X", "b", nullptr}};
  mixed.parts = {{0, 1, "X", "a", nullptr}, {1, 1, "Y", "b", nullptr}};
  const wick_lane_parts s = same.view(), m = mixed.view();
  EXPECT_TRUE(wick_parts_share_label(&s));
  EXPECT_FALSE(wick_parts_share_label(&m));
}

TEST(wick_parts_lane, words_wrap_and_stop_at_their_caps) {
  const wick_lane_measure m{ten_a_byte, nullptr};
  wick_lane_word w[wick_lane_words_max];
  // Width 100, space 5: "aaaa bbbb" fits (40 + 5 + 40), "cc" does not (90 + 20 > 100).
  ASSERT_EQ(wick_lane_layout_words("aaaa\tbbbb \r\n cc  d", 100, 5, &m, w), 4);
  EXPECT_EQ(w[1].line, 0);
  EXPECT_FLOAT_EQ(w[1].x, 45);
  EXPECT_EQ(w[1].offset, 5);
  EXPECT_EQ(w[2].line, 1);
  EXPECT_FLOAT_EQ(w[2].x, 0);
  EXPECT_EQ(w[3].line, 1);
  // A word wider than the line sits alone on its own line.
  ASSERT_EQ(wick_lane_layout_words("a bbbbbbbbbbbbbbb c", 100, 5, &m, w), 3);
  EXPECT_EQ(w[1].line, 1);
  EXPECT_EQ(w[2].line, 2);
  // Long words keep their first 63 bytes; more than 400 words lay out the first 400.
  const std::string long_word(100, 'x');
  ASSERT_EQ(wick_lane_layout_words(long_word.c_str(), 1000, 5, &m, w), 1);
  EXPECT_EQ(w[0].length, 63);
  std::string many;
  for (int i = 0; i < 450; i++) many += "w ";
  EXPECT_EQ(wick_lane_layout_words(many.c_str(), 100, 5, &m, w), 400);
  EXPECT_EQ(wick_lane_layout_words("  \n ", 100, 5, &m, w), 0);
  EXPECT_EQ(wick_lane_layout_words(nullptr, 100, 5, &m, w), 0);
  // Twenty words over ten seconds: at 5 s the eleventh word is lit.
  EXPECT_EQ(wick_lane_current_word(15, 10, 10, 20), 10);
  EXPECT_EQ(wick_lane_current_word(19.9, 10, 10, 20), 19);
  EXPECT_EQ(wick_lane_current_word(5, 10, 10, 20), 0);
  EXPECT_EQ(wick_lane_current_word(1, 1, 0, 3), 0);
}

TEST(wick_parts_lane, draws_lines_and_boxes_only_when_there_is_room) {
  const wick_rect W{0, 0, 400, 100};
  part_list l;
  l.parts = {{0, 10, "INTRO", "", nullptr}, {10, 10, "VERSE", "", nullptr}, {10.5, 9.5, "X", "", nullptr}};
  soft_canvas c(400, 200);
  wick_draw_begin(c.painter, 0, 0, 1);
  int32_t current = -1;
  double since = 0;
  wick_parts_lane lane = lane_over(l, W, 40, 0.1f);  // t = 4 s: INTRO is current
  lane.now = 7;
  wick_parts_lane_draw(c.painter, nullptr, &lane, &current, &since);
  wick_draw_end(c.painter);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(since, 7);
  // INTRO's box in the take colour at the left, its pixel text in the background colour.
  EXPECT_EQ(c.at(3, 2), 0xffff0000u);
  // Part 1 starts at x = 100, part 2 at 105: part 1's box would be 3 units wide and is left out,
  // its start line stays (1 unit in the text colour at 0.45).
  EXPECT_EQ(c.at(102, 4), 0xff000000u);
  EXPECT_EQ(c.red(100, 50), 0);
  EXPECT_GT(c.at(100, 50) >> 8 & 0xff, 100u);
  EXPECT_EQ(c.at(106, 2), 0xff0000e0u);  // part 2's box in the panel colour at 0.88
  // The current part's line is 2 units wide in the take colour (at x = 0).
  EXPECT_EQ(c.at(1, 50), 0xffff0000u);
}

TEST(wick_parts_lane, nothing_is_drawn_without_parts_duration_or_room) {
  part_list none, some;
  some.parts = {{0, 10, "A", "", "one two three"}};
  struct row {
    const part_list *l;
    wick_rect wave;
    double duration;
  } rows[] = {
      {&none, {0, 0, 200, 100}, 10},
      {&some, {0, 0, 200, 100}, 0},
      {&some, {0, 0, 19, 100}, 10},
      {&some, {0, 0, 200, 29}, 10},
  };
  for (const row &r : rows) {
    soft_canvas c(200, 100);
    const uint64_t blank = canvas_hash(c);
    wick_draw_begin(c.painter, 0, 0, 1);
    int32_t current = -1;
    double since = 0;
    wick_parts_lane lane = lane_over(*r.l, r.wave, r.duration, 0.5f);
    wick_parts_lane_draw(c.painter, nullptr, &lane, &current, &since);
    wick_draw_end(c.painter);
    EXPECT_EQ(canvas_hash(c), blank) << r.wave.w << "x" << r.wave.h << " " << r.duration;
    EXPECT_EQ(current, -1);
  }
}

TEST(wick_parts_lane, words_box_shows_three_lines_at_most) {
  // Pixel font at scale 1 (waveform 100 high): words 9 high, lines 12.15 apart, margin 5.4.
  part_list l;
  std::string words;
  for (int i = 0; i < 60; i++) words += "word ";
  l.parts = {{0, 10, "A", "", words.c_str()}};
  auto box_top = [&](float playhead) {
    soft_canvas c(200, 100);
    wick_draw_begin(c.painter, 0, 0, 1);
    int32_t current = -1;
    double since = 0;
    wick_parts_lane lane = lane_over(l, {0, 0, 200, 100}, 10, playhead);
    lane.background = {1, 1, 1, 1};  // the box shades towards white
    wick_parts_lane_draw(c.painter, nullptr, &lane, &current, &since);
    wick_draw_end(c.painter);
    int top = 100;
    for (int y = 99; y >= 0; y--)
      if (c.red(199, y) > 100) top = y;
    return top;
  };
  // Box height 3 x 12.15 + 5.4 + 6 = 47.85 below a waveform 100 high.
  EXPECT_EQ(box_top(0.5f), 52);
  EXPECT_EQ(box_top(0.99f), 64);  // on the last line: that line and the one before
  l.parts[0].words = "one two";
  EXPECT_EQ(box_top(0.5f), 76);  // one line: 12.15 + 5.4 + 6
  l.parts[0].words = "";
  EXPECT_EQ(box_top(0.5f), 100);
}
