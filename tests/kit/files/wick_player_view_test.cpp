#include "kit/files/wick_player_view.h"

#include <gtest/gtest.h>

TEST(wick_player_view, layout_never_goes_negative_at_narrow_sizes) {
  struct row {
    float w, h;
    bool player_only, bars;
    float wave_w, wave_h, g;
  } rows[] = {
      {400, 188, false, false, 346, 86, 188},
      {55, 188, false, false, 1, 86, 188},
      {54, 188, false, false, 0, 86, 188},
      {53, 188, false, false, 0, 86, 188},  // below the margins: an empty waveform, not a negative one
      {0, 188, false, false, 0, 86, 188},
      {300, 400, true, true, 246, 220, 322},
      {300, 400, true, false, 246, 298, 400},
      {300, 60, true, true, 246, 0, 0},   // a player-only panel shorter than the bars strip
      {300, 150, true, false, 246, 48, 150},
  };
  for (const row &r : rows) {
    wick_player_layout l;
    const wick_rect R{10, 20, r.w, r.h};
    wick_player_layout_make(&l, &R, r.player_only, r.bars);
    EXPECT_FLOAT_EQ(l.wave.w, r.wave_w) << r.w << "x" << r.h;
    EXPECT_FLOAT_EQ(l.nav.w, r.wave_w) << r.w;
    EXPECT_FLOAT_EQ(l.wave.h, r.wave_h) << r.w << "x" << r.h;
    EXPECT_FLOAT_EQ(l.g, r.g);
    EXPECT_GE(l.gain.h, 0);
  }
  wick_player_layout l;
  const wick_rect R{10, 20, 400, 300};
  wick_player_layout_make(&l, &R, false, true);
  EXPECT_FLOAT_EQ(l.play.x, 22);
  EXPECT_FLOAT_EQ(l.play.y, 30);
  EXPECT_FLOAT_EQ(l.wave.y, 66);
  EXPECT_FLOAT_EQ(l.gain.x, 376);
  EXPECT_FLOAT_EQ(l.gain.h, 100);
  EXPECT_FLOAT_EQ(l.loop.y, 172);
  EXPECT_FLOAT_EQ(l.nav.y, 160);
  EXPECT_FLOAT_EQ(l.nav.h, 34);
  EXPECT_FLOAT_EQ(l.bars.y, 208);
  EXPECT_FLOAT_EQ(l.bars.h, 78);
}

TEST(wick_player_view, smallest_span_and_glide) {
  EXPECT_FLOAT_EQ(wick_player_min_span(2), 0.125f);
  EXPECT_FLOAT_EQ(wick_player_min_span(600), 0.02f);
  EXPECT_FLOAT_EQ(wick_player_min_span(0.1), 1);
  EXPECT_FLOAT_EQ(wick_player_min_span(0), 0.02f);
  EXPECT_FLOAT_EQ(wick_player_min_span(-3), 0.02f);
  // The playhead glides at most 60 ms past the last published position, only while playing.
  EXPECT_FLOAT_EQ(wick_player_glide(0.5f, 10, 10.03, 10, true), 0.503f);
  EXPECT_FLOAT_EQ(wick_player_glide(0.5f, 10, 11, 10, true), 0.506f);
  EXPECT_FLOAT_EQ(wick_player_glide(0.5f, 10, 11, 10, false), 0.5f);
  EXPECT_FLOAT_EQ(wick_player_glide(0.5f, 10, 9, 10, true), 0.5f);
  EXPECT_FLOAT_EQ(wick_player_glide(0.999f, 10, 11, 1, true), 1);
  EXPECT_FLOAT_EQ(wick_player_glide(0.5f, 10, 11, 0, true), 0.5f);
}

TEST(wick_player_view, follow_holds_the_playhead_at_35_percent_inside_the_take) {
  struct row {
    float start, span, playhead;
    bool follow, playing;
    float want_start;
    bool want_follow;
  } rows[] = {
      {0, 0.2f, 0.5f, true, false, 0.43f, true},
      {0.3f, 0.2f, 0.02f, true, true, 0, true},     // held at 0 near the start
      {0.3f, 0.2f, 0.98f, true, true, 0.8f, true},  // held at 1 - span near the end
      {0.3f, 0.2f, 0.4f, false, true, 0.3f, false},  // inside the view: stays put
      {0.3f, 0.2f, 0.6f, false, true, 0.53f, true},  // left the view while playing: follows again
      {0.3f, 0.2f, 0.6f, false, false, 0.3f, false},  // paused: stays put
      {0.3f, 0.001f, 0.6f, false, false, 0.3f, false},  // span raised to the smallest
  };
  for (const row &r : rows) {
    float start = r.start, span = r.span;
    bool follow = r.follow;
    wick_player_follow(&start, &span, &follow, r.playhead, r.playing, 0.02f);
    EXPECT_NEAR(start, r.want_start, 1e-6) << r.start << " " << r.playhead;
    EXPECT_EQ(follow, r.want_follow) << r.start << " " << r.playhead;
    EXPECT_GE(span, 0.02f);
  }
}

TEST(wick_player_view, wheel_zoom_keeps_the_fraction_under_the_pointer) {
  const wick_rect W{12, 46, 400, 86};
  float start = 0.2f, span = 0.5f;
  const float x = 112;
  const float a = wick_player_fraction_at(&W, x, start, span);
  ASSERT_TRUE(wick_player_zoom(&start, &span, a, 1, 0.02f));
  EXPECT_FLOAT_EQ(span, 0.4f);
  EXPECT_NEAR(wick_player_fraction_at(&W, x, start, span), a, 1e-6);
  EXPECT_NEAR(wick_player_x_of(&W, a, start, span), x, 1e-4);
  // Out again by two notches: the span is capped at the whole take and the view starts at 0.
  ASSERT_TRUE(wick_player_zoom(&start, &span, a, -5, 0.02f));
  EXPECT_FLOAT_EQ(span, 1);
  EXPECT_FLOAT_EQ(start, 0);
  // In far: stopped at the smallest span.
  ASSERT_TRUE(wick_player_zoom(&start, &span, 0.5f, 40, 0.125f));
  EXPECT_FLOAT_EQ(span, 0.125f);
  EXPECT_FALSE(wick_player_zoom(&start, &span, 0.5f, 0, 0.02f));
  span = 0;
  EXPECT_FALSE(wick_player_zoom(&start, &span, 0.5f, 1, 0.02f));
}

TEST(wick_player_view, marks_keep_their_order_and_gap) {
  struct row {
    float in, out, want_in, want_out;
  } rows[] = {
      {0.999f, 1.0f, 0.998f, 1.0f},
      {0.7f, 0.6f, 0.7f, 0.702f},    // the in mark dragged past out pushes it along
      {0.5f, 0.4f, 0.5f, 0.502f},
      {-0.2f, 1.3f, 0, 1},
      {0.25f, 0.75f, 0.25f, 0.75f},
      {1.2f, 1.5f, 0.998f, 1.0f},
  };
  for (const row &r : rows) {
    float in = r.in, out = r.out;
    wick_player_order_marks(&in, &out);
    EXPECT_NEAR(in, r.want_in, 1e-6) << r.in << " " << r.out;
    EXPECT_NEAR(out, r.want_out, 1e-6) << r.in << " " << r.out;
    EXPECT_LE(out, 1);
  }
}
