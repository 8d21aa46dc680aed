/*
 * Feeds known samples to the scope and checks what it keeps and draws, in both the wave and the
 * spectrum view. Pushes fill a ring and advance its write position and count; drawing reads them,
 * eases the gain and analyses the spectrum. The tests look at canvas pixels, the scope's own
 * fields and its band levels. The last test pushes from a second thread while this one resets and
 * draws.
 */
#include "media/scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "../kit/draw/soft_canvas.h"
#include "kit/audio/wick_fft.h"

namespace {

struct scope_fixture : ::testing::Test {
  std::unique_ptr<vantrel_scope> s{new vantrel_scope};
  soft_canvas canvas{200, 60};
  wick_rect area{0, 0, 200, 60};
  void SetUp() override { scope_init(s.get()); }
  void TearDown() override { scope_free(s.get()); }
  void push_sine(double hz, float amp, int frames, double rate = 48000) {
    std::vector<float> block(4096);
    for (int done = 0; done < frames;) {
      int n = std::min(4096, frames - done);
      // The phase runs on from done, so the sine has no jump between blocks of 4096 that would
      // spread over the spectrum.
      for (int k = 0; k < n; k++) block[k] = amp * (float)std::sin(2 * M_PI * hz * (done + k) / rate);
      scope_push(s.get(), block.data(), nullptr, n, rate);
      done += n;
    }
  }
  // A rate of 0 counts as 48 kHz in the window tests, so 48000 frames make one second.
  void push_value(float v, int frames) {
    std::vector<float> block(4096, v);
    for (int done = 0; done < frames; done += 4096) scope_push(s.get(), block.data(), block.data(), std::min(4096, frames - done), 0);
  }
  void frames(int n, bool reduce_motion = false) {
    for (int i = 0; i < n; i++) {
      wick_draw_begin(canvas.painter, 0, 0, 1);
      // The clock restarts at 0 on every call, so a second call makes time go back as the scope
      // sees it.
      scope_draw(canvas.painter, s.get(), &area, i / 60.0, reduce_motion);
      wick_draw_end(canvas.painter);
    }
  }
  // Gives -1 while there are no bands, which no real band can match.
  int dominant_band() {
    const float *b = scope_bands(s.get());
    return b ? (int)(std::max_element(b, b + WICK_SPECTRUM_BANDS) - b) : -1;
  }
};

TEST_F(scope_fixture, too_small_a_rect_draws_nothing_at_all) {
  // Red shows up even a black background fill, which a dark canvas would hide.
  canvas.clear(255, 0, 0);
  for (wick_rect r : {wick_rect{10, 10, 1, 40}, wick_rect{10, 10, 100, 3}}) {
    wick_draw_begin(canvas.painter, 0, 0, 1);
    scope_draw(canvas.painter, s.get(), &r, 0, false);
    wick_draw_end(canvas.painter);
  }
  EXPECT_EQ(canvas.red(10, 10), 255);
  EXPECT_EQ(canvas.red(50, 11), 255);
}

TEST_F(scope_fixture, empty_wave_shows_the_midline_and_climbs_to_full_gain) {
  frames(300);
  EXPECT_NEAR(s->gain, 16.0f, 0.1f);
  // Column 100 holds only the midline (row 30); the labels are far off in the corners.
  EXPECT_EQ(canvas.lit_count_col(100, 30), 1);
  EXPECT_GT(canvas.red(100, 30), 30);
  // The gain label reads 16X at the left, the view's name at the right.
  EXPECT_GT(canvas.lit_count_row(7, 100), 0);
}

TEST_F(scope_fixture, fewer_samples_than_the_window_fill_only_the_right) {
  push_value(0.5f, 48000);  // one second of a four-second window
  int32_t w = s->write_pos.load();
  int64_t c = s->count.load();
  float lo, hi;
  // One second out of four fills the last 25 of 100 columns, 75 to 99. With the window clamped to
  // five seconds below, it fills the last 20, from column 80.
  EXPECT_FALSE(scope_column_range(s.get(), 100, 74, w, c, &lo, &hi));
  ASSERT_TRUE(scope_column_range(s.get(), 100, 75, w, c, &lo, &hi));
  EXPECT_TRUE(scope_column_range(s.get(), 100, 99, w, c, &lo, &hi));
  EXPECT_FLOAT_EQ(lo, 0.5f);
  // The window is clamped to 0.25..5 s.
  s->window_s = 60;
  EXPECT_FALSE(scope_column_range(s.get(), 100, 79, w, c, &lo, &hi));
  EXPECT_TRUE(scope_column_range(s.get(), 100, 80, w, c, &lo, &hi));
}

TEST_F(scope_fixture, at_high_rates_the_span_stops_at_the_ring) {
  push_value(0.0f, 100000);
  std::vector<float> ones(4096, 1.0f);
  for (int done = 0; done < SCOPE_MASK; done += 4096)
    scope_push(s.get(), ones.data(), nullptr, std::min(4096, SCOPE_MASK - done), 96000);
  float lo, hi;
  // Four seconds at 96 kHz would reach back into the zeros; the span is cut at 262,143 samples.
  ASSERT_TRUE(scope_column_range(s.get(), 100, 0, s->write_pos.load(), s->count.load(), &lo, &hi));
  EXPECT_FLOAT_EQ(lo, 1.0f);
}

TEST_F(scope_fixture, gain_follows_the_peak_and_reduce_motion_never_raises_it) {
  push_sine(440, 1.0f, 48000 * 4);
  frames(100);
  EXPECT_NEAR(s->gain, 1.0f, 0.01f);
  // Cleared so that the corner is judged on one frame, without pixels left from the hundred
  // before.
  canvas.clear(0, 0, 0);
  frames(1);
  // No gain label: nothing in its corner has the dim text colour (the trace is lighter).
  int dim = 0;
  for (int y = 4; y < 11; y++)
    for (int x = 4; x < 16; x++) dim += std::abs(canvas.red(x, y) - 0x98) < 4;
  EXPECT_EQ(dim, 0);

  scope_reset(s.get());
  // A peak of 0.09 settles at a gain of 10, which lifts it to 0.9. With reduced motion the gain
  // stays at 1 instead.
  push_sine(440, 0.09f, 48000 * 4);
  frames(1, true);
  EXPECT_FLOAT_EQ(s->gain, 1.0f);
  frames(600);
  EXPECT_NEAR(s->gain, 10.0f, 0.1f);
}

TEST_F(scope_fixture, fft_bars_follow_the_signal_and_a_clock_going_back_reanalyses) {
  // A value that names neither view must still toggle to a valid one.
  s->mode = 5;
  EXPECT_EQ(scope_toggle_mode(s.get()), SCOPE_FFT);
  frames(1);
  EXPECT_EQ(scope_bands(s.get()), nullptr);  // no bars before the first push

  push_sine(1000, 0.8f, 8192);
  auto draw_at = [&](double now) {
    wick_draw_begin(canvas.painter, 0, 0, 1);
    scope_draw(canvas.painter, s.get(), &area, now, true);
    wick_draw_end(canvas.painter);
  };
  draw_at(10.0);
  EXPECT_NEAR(dominant_band(), wick_spectrum_band_of(1000), 1);
  // The axis is logarithmic from 20 Hz over a ratio of 1000, so 1000 Hz falls at 200 * ln 50 / ln
  // 1000, column 113.
  EXPECT_GT(canvas.lit_count_col((int)(200 * std::log(1000 / 20.0) / std::log(1000.0)), 20), 5);

  push_sine(5000, 0.8f, 8192);
  draw_at(10.01);  // within 1/30 s: the old analysis stays
  EXPECT_NEAR(dominant_band(), wick_spectrum_band_of(1000), 1);
  draw_at(5.0);  // the clock went back
  EXPECT_NEAR(dominant_band(), wick_spectrum_band_of(5000), 1);

  scope_reset(s.get());
  EXPECT_EQ(scope_bands(s.get()), nullptr);
  EXPECT_EQ(s->mode, SCOPE_FFT);  // a reset keeps the view
}

TEST_F(scope_fixture, reset_while_the_audio_thread_pushes) {
  std::atomic<bool> done{false};
  // A plain integer is enough, since this thread reads it only after the join.
  int64_t pushed = 0;
  std::thread audio([&] {
    std::vector<float> block(512, 0.25f);
    for (int i = 0; i < 4000; i++, pushed += 512) scope_push(s.get(), block.data(), block.data(), 512, 48000);
    done = true;
  });
  for (int i = 0; !done; i++) {
    if (i % 3 == 0) scope_reset(s.get());
    s->mode = i % 2;
    frames(1);
    EXPECT_LE(s->count.load(), 4000 * 512);
  }
  audio.join();
  // Resets must not move the write position, which belongs to the pushing side. All 2,048,000
  // frames count, leaving it at 212,992 after seven full turns of 262,144.
  EXPECT_EQ(s->write_pos.load(), (int32_t)(pushed & SCOPE_MASK));
}

}  // namespace
