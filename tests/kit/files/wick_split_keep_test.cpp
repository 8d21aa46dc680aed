// The split of a WAV file with its original kept: both parts read back by libsndfile, the original
// in the trash byte for byte, and nothing left behind or replaced when the split is refused.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "kit/files/wick_split_keep.h"
#include "test_audio.h"
#include "test_support.h"

namespace {

int64_t frames_of(const std::string &path, int *channels = nullptr) {
  SF_INFO info = {};
  SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return -1;
  sf_close(f);
  if (channels) *channels = info.channels;
  return info.frames;
}

std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> out;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// Two seconds of a stereo tone at 48 kHz, 16-bit, made by sox.
std::string tone(const test_temp_dir &dir, const std::string &name) {
  std::string path = dir.file("music/" + name);
  test_run_command("mkdir -p '" + dir.file("music") + "' && sox -n -r 48000 -c 2 -b 16 '" + path +
                   "' synth 2 sine 440 >/dev/null 2>&1");
  return path;
}

}  // namespace

TEST(SplitKeep, BothPartsAndTheOriginalInTheTrash) {
  test_temp_dir dir;
  test_use_profile(dir);
  std::string path = tone(dir, "take.WAV");
  std::string original = test_read_file(path);
  ASSERT_EQ(frames_of(path), 96000);
  char second[600];
  bool beside = true;
  ASSERT_EQ(wick_split_keeping_original(path.c_str(), 0.5, second, sizeof second, &beside), 0);
  EXPECT_FALSE(beside);
  EXPECT_EQ(std::string(second), dir.file("music/take-2.WAV"));
  int channels = 0;
  int64_t first = frames_of(path, &channels), rest = frames_of(second);
  EXPECT_EQ(channels, 2);
  EXPECT_NEAR((double)first, 24000, 240);  // at a zero crossing near 0.5 s
  EXPECT_EQ(first + rest, 96000);
  // The original, unchanged, is in the trash under a name that says what it is.
  EXPECT_EQ(test_read_file(dir.file("data/Trash/files/take before split.WAV")), original);
  EXPECT_NE(test_read_file(dir.file("data/Trash/info/take before split.WAV.trashinfo")).find("take%20before%20split"),
            std::string::npos);
  EXPECT_EQ(names_in(dir.file("music")).size(), 2u);
}

TEST(SplitKeep, RefusedSplitsLeaveEverythingAsItWas) {
  test_temp_dir dir;
  test_use_profile(dir);
  std::string path = tone(dir, "take.wav");
  std::string original = test_read_file(path);
  char second[600];
  EXPECT_EQ(wick_split_keeping_original(path.c_str(), 1.995, second, sizeof second, nullptr), -3);  // too near the end
  ASSERT_TRUE(test_write_file(dir.file("music/notes.wav"), "RIFF....WAVEjunk that is not a wave file at all"));
  EXPECT_EQ(wick_split_keeping_original(dir.file("music/notes.wav").c_str(), 0.5, second, sizeof second, nullptr), -2);
  EXPECT_EQ(test_read_file(path), original);
  EXPECT_EQ(names_in(dir.file("music")).size(), 2u);  // no copies left behind
  EXPECT_TRUE(names_in(dir.file("data/Trash/files")).empty());
}

TEST(SplitKeep, AnExistingFileOfTheKeptNameIsNotReplaced) {
  test_temp_dir dir;
  test_use_profile(dir);
  std::string path = tone(dir, "take.wav");
  ASSERT_TRUE(test_write_file(dir.file("music/take before split.wav"), "the user's own file"));
  char second[600];
  ASSERT_EQ(wick_split_keeping_original(path.c_str(), 1.0, second, sizeof second, nullptr), 0);
  EXPECT_EQ(test_read_file(dir.file("music/take before split.wav")), "the user's own file");
  EXPECT_EQ(frames_of(dir.file("data/Trash/files/take before split 2.wav")), 96000);

  char name[64];
  EXPECT_TRUE(wick_split_keep_name("/m/a.b/take", 1, name, sizeof name));
  EXPECT_STREQ(name, "/m/a.b/take before split");  // a dot in a folder is no extension
  EXPECT_FALSE(wick_split_keep_name("/m/take.wav", 1, name, 10));
}
