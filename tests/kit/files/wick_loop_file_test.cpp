// Exported loop files read back by libsndfile: channels, frames, gain, and names that never replace
// another file.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/audio/wick_clip.h"
#include "kit/files/wick_loop_file.h"
#include "kit/files/wick_drag.h"
#include "test_support.h"

namespace {

struct sound {
  int channels = 0, rate = 0;
  int64_t frames = 0;
  int format = 0;
  std::vector<float> samples;
};

sound read_back(const std::string &path) {
  sound s;
  SF_INFO info = {};
  SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return s;
  s.channels = info.channels;
  s.rate = info.samplerate;
  s.frames = info.frames;
  s.format = info.format;
  s.samples.resize((size_t)(info.frames * info.channels));
  sf_readf_float(f, s.samples.data(), info.frames);
  sf_close(f);
  return s;
}

// One second at 1 kHz whose frame j, channel k holds (k + 1) / 10 + j / 10,000.
std::vector<float> ramp(int channels) {
  std::vector<float> v(1000 * (size_t)channels);
  for (int j = 0; j < 1000; j++)
    for (int k = 0; k < channels; k++) v[(size_t)j * channels + k] = (k + 1) / 10.0f + j / 10000.0f;
  return v;
}

}  // namespace

TEST(LoopFile, ChannelsFramesAndGain) {
  test_temp_dir dir;
  struct row {
    int channels, out_channels;
  } rows[] = {{1, 1}, {2, 2}, {3, 2}};  // mono stays mono; three channels give their first two
  for (const row &r : rows) {
    std::vector<float> v = ramp(r.channels);
    wick_clip clip = {r.channels, 1000, 1000, v.data()};
    char path[4096];
    std::string name = "take  bar 1  1 bar  120 bpm " + std::to_string(r.channels) + ".wav";
    ASSERT_EQ(wick_loop_export_write(&clip, 0.25, 0.5, 0.5f, dir.path.c_str(), name.c_str(), path, sizeof path), 1);
    EXPECT_EQ(std::string(path), dir.file(name));
    sound s = read_back(path);
    EXPECT_EQ(s.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(s.channels, r.out_channels);
    EXPECT_EQ(s.rate, 1000);
    ASSERT_EQ(s.frames, 500);  // from frame 250, half a second
    for (int k = 0; k < r.out_channels; k++) {
      EXPECT_FLOAT_EQ(s.samples[(size_t)k], 0.5f * ((k + 1) / 10.0f + 0.025f)) << k;
      EXPECT_FLOAT_EQ(s.samples[(size_t)(499 * r.out_channels + k)], 0.5f * ((k + 1) / 10.0f + 0.0749f)) << k;
    }
  }
}

TEST(LoopFile, EdgesOfTheClip) {
  test_temp_dir dir;
  std::vector<float> v = ramp(1);
  wick_clip clip = {1, 1000, 1000, v.data()};
  char path[4096];
  // A cell running past the end is cut to the clip.
  ASSERT_EQ(wick_loop_export_write(&clip, 0.9, 0.5, 1, dir.path.c_str(), "end.wav", path, sizeof path), 1);
  EXPECT_EQ(read_back(path).frames, 100);
  // Under one frame, or starting after the end: nothing to write and nothing written.
  EXPECT_EQ(wick_loop_export_write(&clip, 0.5, 0.0004, 1, dir.path.c_str(), "none.wav", path, sizeof path), 0);
  EXPECT_EQ(wick_loop_export_write(&clip, 1.5, 1, 1, dir.path.c_str(), "none.wav", path, sizeof path), 0);
  EXPECT_FALSE(test_read_file(dir.file("none.wav")).size());
  // A folder that is not there: the write fails and leaves no claimed name behind.
  EXPECT_EQ(wick_loop_export_write(&clip, 0, 1, 1, dir.file("gone").c_str(), "x.wav", path, sizeof path), -1);
}

TEST(LoopFile, NamesNeverReplaceAnotherFile) {
  test_temp_dir dir;
  std::vector<float> v = ramp(1);
  wick_clip clip = {1, 1000, 1000, v.data()};
  // Another take's export of the same name (two takes named "take" in two folders).
  ASSERT_TRUE(test_write_file(dir.file("take  bar 1  4 bars  120 bpm.wav"), "another take's loop"));
  char path[4096];
  ASSERT_EQ(wick_loop_export_write(&clip, 0, 0.5, 1, dir.path.c_str(), "take  bar 1  4 bars  120 bpm.wav", path,
                                   sizeof path),
            1);
  EXPECT_EQ(std::string(path), dir.file("take  bar 1  4 bars  120 bpm (2).wav"));
  EXPECT_EQ(test_read_file(dir.file("take  bar 1  4 bars  120 bpm.wav")), "another take's loop");
  EXPECT_EQ(read_back(path).frames, 500);
  ASSERT_EQ(wick_loop_export_write(&clip, 0, 0.25, 1, dir.path.c_str(), "take  bar 1  4 bars  120 bpm.wav", path,
                                   sizeof path),
            1);
  EXPECT_EQ(std::string(path), dir.file("take  bar 1  4 bars  120 bpm (3).wav"));
  EXPECT_EQ(read_back(dir.file("take  bar 1  4 bars  120 bpm (2).wav")).frames, 500);  // untouched
}

TEST(LoopFile, LoopsFolder) {
  test_temp_dir dir;
  setenv("HOME", dir.path.c_str(), 1);
  test_use_profile(dir);
  char out[4096];
  ASSERT_TRUE(wick_loops_folder(out, sizeof out));
  EXPECT_EQ(std::string(out), dir.file("Music/Quillmar/Loops"));  // no user-dirs file: ~/Music
  ASSERT_TRUE(test_write_file(dir.file("config/user-dirs.dirs"), "XDG_MUSIC_DIR=\"$HOME/Sounds\"\n"));
  ASSERT_TRUE(wick_loops_folder(out, sizeof out));
  EXPECT_EQ(std::string(out), dir.file("Sounds/Quillmar/Loops"));
  EXPECT_FALSE(wick_loops_folder(out, 8));
}
