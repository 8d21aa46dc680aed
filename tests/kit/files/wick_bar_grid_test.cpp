// The bars strip's grid: pickup and end cells, beat shifts, scale limits, the grid a tempo analysis
// of a generated click track gives, loop file names and the level buckets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kit/audio/wick_clip.h"
#include "kit/audio/wick_decode.h"
#include "kit/audio/wick_tempo.h"
#include "kit/files/wick_bar_grid.h"
#include "test_audio.h"
#include "test_support.h"

namespace {

std::string file_name(const wick_takes_grid &g, int cell, int bars, float bpm, const char *take) {
  char out[300];
  if (!wick_bar_loop_file_name(&g, cell, bars, bpm, take, out, sizeof out)) return "<none>";
  return out;
}

wick_takes_part part(double start, double length, const char *label, const char *tag = "") {
  wick_takes_part p = {};
  p.start = start;
  p.length = length;
  snprintf(p.label, sizeof p.label, "%s", label);
  snprintf(p.tag, sizeof p.tag, "%s", tag);
  return p;
}

}  // namespace

// 120 BPM, one bar a loop: a beat is 0.5 s and a loop 2 s.
TEST(BarGrid, PickupEndAndShift) {
  struct row {
    double first_beat, duration;
    int shift;
    int pickup, count;
    double first;
  } rows[] = {
      {0.01, 8.0, 0, 0, 4, 0},     // 0.01 s past a loop start is no pickup
      {0.03, 8.0, 0, 1, 5, 0.03},  // 0.03 s is: cell 0 the pickup, 3 loops, and a 1.97 s end
      {0.0, 8.01, 0, 0, 4, 0},     // a 0.01 s tail adds no cell
      {0.0, 8.75, 0, 0, 5, 0},     // a 0.75 s tail adds an end cell
      {0.0, 8.0, 1, 1, 5, 0.5},    // one beat later: a half-second pickup
      {0.0, 8.0, 4, 0, 4, 0},      // four beats (a whole loop) is no shift
      {0.0, 8.0, -3, 1, 5, 0.5},   // -3 wraps to +1
      {0.0, 8.0, -4, 0, 4, 0},
      {1.25, 8.0, 0, 1, 5, 0.25},  // the first beat's phase within a beat counts, not its distance
  };
  for (const row &r : rows) {
    wick_takes_grid g;
    ASSERT_TRUE(wick_bar_grid_beats(&g, r.duration, 120, r.first_beat, 1, r.shift, 800)) << r.first_beat;
    EXPECT_EQ(g.pickup, r.pickup) << r.first_beat << " shift " << r.shift;
    EXPECT_EQ(g.count, r.count) << r.first_beat << " shift " << r.shift;
    EXPECT_NEAR(g.first, r.first, 1e-9) << r.first_beat << " shift " << r.shift;
    EXPECT_DOUBLE_EQ(g.loop, 2.0);
    double s, e;
    ASSERT_TRUE(wick_bar_cell_times(&g, g.count - 1, &s, &e));
    EXPECT_LE(e, r.duration);  // the last cell is cut to the clip
    EXPECT_GT(e, r.duration - 0.0201);
  }
}

TEST(BarGrid, CellsAtTimesAndLabels) {
  wick_takes_grid g;
  // Shifted a beat: a 0.5 s pickup, loops at 0.5, 2.5 and 4.5, and a 0.75 s end from 6.5 s.
  ASSERT_TRUE(wick_bar_grid_beats(&g, 7.25, 120, 0, 1, 1, 800));
  ASSERT_EQ(g.count, 5);
  struct at {
    double t;
    int cell;
  } ats[] = {{-0.1, -1}, {0, 0}, {0.49, 0}, {0.5, 1}, {2.49, 1}, {6.6, 4}, {7.2, 4}, {7.25, -1}};
  for (const at &a : ats) EXPECT_EQ(wick_bar_cell_at(&g, a.t), a.cell) << a.t;

  wick_takes_bar_info bar;
  char label[32];
  ASSERT_TRUE(wick_bar_cell_describe(&g, 0, 120, 1, &bar));
  EXPECT_TRUE(bar.partial);
  wick_bar_cell_label(&g, 1, &bar, label, sizeof label);
  EXPECT_STREQ(label, "1.0 BEATS");
  ASSERT_TRUE(wick_bar_cell_describe(&g, 1, 120, 1, &bar));
  EXPECT_FALSE(bar.partial);
  wick_bar_cell_label(&g, 1, &bar, label, sizeof label);
  EXPECT_STREQ(label, "1 BAR");
  EXPECT_FALSE(wick_bar_cell_describe(&g, 5, 120, 1, &bar));
  EXPECT_FALSE(wick_bar_cell_describe(&g, -1, 120, 1, &bar));

  // Loop numbers start at 1 with the first full loop; the pickup and the tail are named as such.
  EXPECT_EQ(file_name(g, 0, 1, 120, "take"), "take  pickup  1.0 beats  120 bpm.wav");
  EXPECT_EQ(file_name(g, 1, 1, 120, "take"), "take  bar 1  1 bar  120 bpm.wav");
  EXPECT_EQ(file_name(g, 4, 1, 120, "take"), "take  end  1.5 beats  120 bpm.wav");

  ASSERT_TRUE(wick_bar_grid_beats(&g, 32.75, 120, 0, 4, 0, 800));
  ASSERT_TRUE(wick_bar_cell_describe(&g, 4, 120, 4, &bar));
  EXPECT_TRUE(bar.partial);
  wick_bar_cell_label(&g, 4, &bar, label, sizeof label);
  EXPECT_STREQ(label, "1.5 BEATS");
  EXPECT_EQ(file_name(g, 1, 4, 120, "take"), "take  bar 2  4 bars  120 bpm.wav");
}

TEST(BarGrid, NoGridAndScale) {
  wick_takes_grid g;
  EXPECT_FALSE(wick_bar_grid_beats(&g, 8, 0, 0, 4, 0, 800));    // no tempo
  EXPECT_FALSE(wick_bar_grid_beats(&g, 0, 120, 0, 4, 0, 800));  // no clip
  EXPECT_FALSE(wick_bar_grid_beats(&g, 0.01, 120, 0, 4, 0, 800));  // nothing longer than 0.02 s fits

  // 64 s of 8 s loops in 400 units would be 50 units a loop: the whole clip fits.
  ASSERT_TRUE(wick_bar_grid_beats(&g, 64, 120, 0, 4, 0, 400));
  EXPECT_NEAR(g.cell_px, 50, 1e-4);
  // In 200 units a loop would be 25 wide: the scale rises to 44 units a loop and the cells scroll.
  ASSERT_TRUE(wick_bar_grid_beats(&g, 64, 120, 0, 4, 0, 200));
  EXPECT_NEAR(g.cell_px, 44, 1e-4);
  EXPECT_GT(g.duration * g.px_per_s, 200);
  // A bar group below 1 counts as four bars.
  ASSERT_TRUE(wick_bar_grid_beats(&g, 64, 120, 0, 0, 0, 400));
  EXPECT_DOUBLE_EQ(g.loop, 8);
}

TEST(BarGrid, Parts) {
  std::vector<wick_takes_part> parts = {part(0, 10, "Intro", "A"), part(10, 0.04, "blip"), part(10.04, 29.96, "Verse")};
  wick_takes_grid g;
  ASSERT_TRUE(wick_bar_grid_parts(&g, 40, parts.data(), 3, 400));
  EXPECT_EQ(g.count, 3);
  EXPECT_NEAR(g.loop, 40.0 / 3, 1e-9);
  EXPECT_DOUBLE_EQ(g.px_per_s, 10);  // the 0.04 s part is too short to set the scale; 10 s x 10 fits 30
  EXPECT_EQ(wick_bar_cell_at(&g, 10.02), 1);
  EXPECT_EQ(wick_bar_cell_at(&g, 39.9), 2);

  // A 1 s part in a 400-unit view of 1000 s gets 30 units, limited to 60 views' width in all.
  parts = {part(0, 1, "a"), part(1, 999, "b")};
  ASSERT_TRUE(wick_bar_grid_parts(&g, 1000, parts.data(), 2, 400));
  EXPECT_DOUBLE_EQ(g.px_per_s, 24);  // 30 would be 30,000 units; 60 x 400 / 1000
  EXPECT_FALSE(wick_bar_grid_parts(&g, 0, parts.data(), 2, 400));

  wick_takes_bar_info bar;
  char label[32];
  ASSERT_TRUE(wick_bar_grid_parts(&g, 40, (parts = {part(0, 10, "Intro", "A"), part(10, 30, "Verse")}).data(), 2, 400));
  ASSERT_TRUE(wick_bar_cell_describe(&g, 0, 120, 4, &bar));
  EXPECT_EQ(bar.bpm, 0);
  EXPECT_EQ(bar.bars, 0);
  wick_bar_cell_label(&g, 4, &bar, label, sizeof label);
  EXPECT_STREQ(label, "A");  // the tag, else the label
  ASSERT_TRUE(wick_bar_cell_describe(&g, 1, 120, 4, &bar));
  wick_bar_cell_label(&g, 4, &bar, label, sizeof label);
  EXPECT_STREQ(label, "Verse");
  EXPECT_EQ(file_name(g, 0, 4, 0, "take"), "take  Intro  A.wav");
  EXPECT_EQ(file_name(g, 1, 4, 0, "take"), "take  Verse.wav");
  // A host's label or tag never reaches outside the folder.
  parts = {part(0, 10, "../../x", "a/b")};
  ASSERT_TRUE(wick_bar_grid_parts(&g, 10, parts.data(), 1, 400));
  EXPECT_EQ(file_name(g, 0, 4, 0, "take"), "take  .._.._x  a_b.wav");
}

TEST(BarGrid, CleanNames) {
  struct row {
    const char *name, *clean;
  } rows[] = {
      {"take.mix", "take"},            // a short extension is dropped
      {"take.mixdown", "take.mixdown"},  // a long one is part of the name
      {".hidden", ".hidden"},          // a leading dot is no extension
      {"a:b|c?d*e", "a_b_c_d_e"},
      {"x\"<y>/z\\w", "x__y__z_w"},
      {"tab\there", "tab_here"},
  };
  char out[300];
  for (const row &r : rows) {
    wick_bar_clean_name(r.name, true, 199, out, sizeof out);
    EXPECT_STREQ(out, r.clean) << r.name;
  }
  // Cutting never splits a character: "é" is two bytes.
  wick_bar_clean_name("ab\xc3\xa9", false, 3, out, sizeof out);
  EXPECT_STREQ(out, "ab");
  // A long take name is shortened so the whole file name fits in one name of the file system.
  wick_takes_grid g;
  ASSERT_TRUE(wick_bar_grid_beats(&g, 8, 120, 0, 1, 0, 800));
  std::string longest = file_name(g, 0, 1, 120, std::string(300, 'n').c_str());
  EXPECT_LE(longest.size(), 250u);
  EXPECT_NE(longest.find("  bar 1  1 bar  120 bpm.wav"), std::string::npos);
}

// A click track made by ffmpeg, decoded and analysed as the strip does: its grid starts on the
// beat the clicks start on.
TEST(BarGrid, FromTheTempoOfAClickTrack) {
  test_temp_dir dir;
  std::string wav = dir.file("clicks.wav");
  // 120 BPM from 0.75 s: with no shift the first loop starts at the beats' phase, 0.25 s, and that
  // quarter second is the pickup.
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i \"aevalsrc='if(lt(mod(t-0.75+100,0.5),0.005),0.8*sin(2*PI*2000*t),0)'"
                          ":s=48000:d=34\" -ac 2 -c:a pcm_s16le",
                          wav));
  wick_clip clip = {};
  char msg[96];
  ASSERT_EQ(wick_audio_decode(wav.c_str(), &clip, nullptr, msg, sizeof msg), 0) << msg;
  wick_tempo t = {};
  wick_tempo_begin(&t, clip.samples, clip.channels, clip.frames, clip.rate);
  while (!wick_tempo_step(&t, 96)) {
  }
  wick_tempo_result r = t.result;
  wick_tempo_free(&t);
  ASSERT_NEAR(r.bpm, 120, 0.25);

  wick_takes_grid g;
  ASSERT_TRUE(wick_bar_grid_beats(&g, wick_clip_duration(&clip), r.bpm, r.first_beat_s, 4, 0, 800));
  EXPECT_EQ(g.pickup, 1);
  EXPECT_NEAR(g.first, 0.25, 0.015);
  EXPECT_NEAR(g.loop, 8, 0.02);
  // 0.25 s pickup, four 8 s loops to 32.25 s, then a 1.75 s end cell.
  EXPECT_EQ(g.count, 6);
  // One beat later the pickup is 0.75 s; sixteen beats (a four-bar loop) later it is 0.25 s again.
  ASSERT_TRUE(wick_bar_grid_beats(&g, wick_clip_duration(&clip), r.bpm, r.first_beat_s, 4, 1, 800));
  EXPECT_NEAR(g.first, 0.75, 0.015);
  ASSERT_TRUE(wick_bar_grid_beats(&g, wick_clip_duration(&clip), r.bpm, r.first_beat_s, 4, 16, 800));
  EXPECT_NEAR(g.first, 0.25, 0.015);
  wick_clip_free(&clip);
}

TEST(BarGrid, LevelBuckets) {
  // 10 s at 1 kHz, mono: silence with one 0.9 peak at 2.5 s and 0.4 everywhere after 7 s.
  std::vector<float> s(10000, 0.0f);
  s[2508] = 0.9f;   // on an 8th frame of its bucket
  s[2505] = -1.0f;  // between 8th frames: not seen
  for (size_t i = 7000; i < s.size(); i++) s[i] = -0.4f;
  wick_clip clip = {1, 1000, (int64_t)s.size(), s.data()};
  float *levels = nullptr;
  int32_t count = 0;
  double seconds = 0;
  ASSERT_TRUE(wick_bar_levels_build(&clip, 0.1, &levels, &count, &seconds));
  EXPECT_EQ(count, 101);
  EXPECT_DOUBLE_EQ(seconds, 0.1);
  EXPECT_FLOAT_EQ(levels[25], 0.9f);
  EXPECT_FLOAT_EQ(levels[24], 0.0f);
  EXPECT_FLOAT_EQ(levels[80], 0.4f);
  EXPECT_FLOAT_EQ(levels[100], 0.0f);  // the empty bucket at the end
  free(levels);
  EXPECT_FALSE(wick_bar_levels_build(&clip, 0.01, &levels, &count, &seconds));  // 10 frames a bucket

  // Past the cap the buckets grow, so the buckets still reach the end of the clip: 3 hours at 1 kHz
  // in 0.02 s buckets would be 540,000 buckets.
  int64_t frames = (int64_t)3 * 3600 * 1000;
  std::vector<float> big((size_t)frames, 0.0f);
  for (int64_t f = frames - 1000; f < frames; f++) big[(size_t)f] = 0.5f;  // the last second
  wick_clip longer = {1, 1000, frames, big.data()};
  ASSERT_TRUE(wick_bar_levels_build(&longer, 0.02, &levels, &count, &seconds));
  EXPECT_LE(count, WICK_BAR_LEVELS_MAX);
  EXPECT_GT(seconds, 0.02);
  // The bucket drawn for a time is trunc(time / seconds): 10,799.5 s is loud, 10,000 s is not.
  EXPECT_FLOAT_EQ(levels[(int)std::trunc(10799.5 / seconds)], 0.5f);
  EXPECT_FLOAT_EQ(levels[(int)std::trunc(10000 / seconds)], 0.0f);
  EXPECT_NEAR((count - 1) * seconds, 10800, seconds);
  free(levels);
}
