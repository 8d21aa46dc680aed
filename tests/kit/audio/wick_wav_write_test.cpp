// WAV split, its names, and the writers; written files are read back by libsndfile's and sox's tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/audio/wick_decode.h"
#include "kit/audio/wick_wav_write.h"
#include "test_audio.h"
#include "test_support.h"

namespace {

std::string soxi(const std::string &flag, const std::string &path) {
  std::string out = test_run_command("soxi " + flag + " '" + path + "' 2>/dev/null");
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A 16-bit mono file: 1000 up to frame flip, -1000 from there (no flip: never crosses).
std::string step_file(uint32_t rate, int frames, int flip, const std::string &before = "",
                      const std::string &after = "") {
  std::vector<int> s(frames);
  for (int i = 0; i < frames; i++) s[i] = flip >= 0 && i >= flip ? -1000 : 1000;
  test_wav_layout w;
  w.rate = rate;
  w.before_fmt = before;
  w.after_data = after;
  return test_wav_build(w, test_pcm16(s));
}

int16_t sample16(const std::string &file, int64_t frame) {
  size_t at = file.find("data") + 8 + (size_t)frame * 2;
  return (int16_t)((unsigned char)file[at] | ((unsigned char)file[at + 1] << 8));
}

}  // namespace

TEST(WavSplitName, StampsSuffixesAndSeparators) {
  test_temp_dir dir;
  struct row {
    std::string path;
    double at;
    std::string want;
  } rows[] = {
      {"/x/take 153012.wav", 75.9, "/x/take 153127.wav"},
      {"/x/take 235950.wav", 20, "/x/take 000010.wav"},
      {"/x/take1153012.wav", 5, "/x/take1153012-2.wav"},
      {"/x/153012.wav", 1, "/x/153013.wav"},
      {"/x/take 256012.wav", 1, "/x/take 256012-2.wav"},  // not a time of day
      {"/x/my.folder/take", 1, "/x/my.folder/take-2"},     // the folder's dot is no extension
      {"/x/t.wav", std::nan(""), "/x/t-2.wav"},
  };
  for (const row &r : rows) {
    char out[600];
    ASSERT_TRUE(wick_audio_split_name(r.path.c_str(), r.at, out, sizeof out)) << r.path;
    EXPECT_EQ(out, r.want);
  }
  // Taken names move on: take-2, then take-2-2, take-2-3.
  std::string take = dir.file("take.wav");
  char out[600];
  for (const char *want : {"take-2.wav", "take-2-2.wav", "take-2-3.wav"}) {
    ASSERT_TRUE(wick_audio_split_name(take.c_str(), 1, out, sizeof out));
    EXPECT_EQ(out, dir.file(want));
    test_write_file(out, "x");
  }
  // A name that would not fit is refused, never cut to another file's name.
  std::string deep = "/" + std::string(600, 'a') + ".wav";
  EXPECT_FALSE(wick_audio_split_name(deep.c_str(), 1, out, sizeof out));
  EXPECT_FALSE(wick_audio_split_name(take.c_str(), 1, out, dir.file("take-2-4.wav").size()));
  EXPECT_FALSE(wick_audio_split_name("/x/t.verylongextension1", 1, out, sizeof out));
}

TEST(WavSplit, CutsAtTheNearestCrossingWithFades) {
  test_temp_dir dir;
  struct row {
    int flip;     // where the signal changes sign (-1: nowhere)
    int64_t cut;  // expected first frame of the second part
  } rows[] = {{48000 + 144, 48000 + 144}, {48000 - 100, 48000 - 100}, {-1, 48000}, {48000 + 300, 48000}};
  for (const row &r : rows) {
    std::string path = dir.file("take.wav");
    std::string list = test_chunk("LIST", "INFOISFT" + test_le32(4) + "wick");
    ASSERT_TRUE(test_write_file(path, step_file(48000, 96000, r.flip, test_chunk("fact", test_le32(96000)), list)));
    char second[600];
    double at = -1;
    ASSERT_EQ(wick_audio_split_wav(path.c_str(), 1.0, second, sizeof second, &at), 0) << r.flip;
    EXPECT_EQ(std::string(second), dir.file("take-2.wav"));
    EXPECT_DOUBLE_EQ(at, r.cut / 48000.0);
    EXPECT_EQ(soxi("-s", path), std::to_string(r.cut)) << r.flip;
    EXPECT_EQ(soxi("-s", second), std::to_string(96000 - r.cut)) << r.flip;
    std::string a = test_read_file(path), b = test_read_file(second);
    // The first part fades out to 0 at its last frame; the second fades in from just above 0.
    EXPECT_EQ(sample16(a, r.cut - 1), 0);
    EXPECT_EQ(sample16(a, r.cut - 49), r.flip >= 0 && r.flip < r.cut - 49 ? -1000 : 1000);
    EXPECT_LT(std::abs(sample16(b, 0)), 10);
    EXPECT_EQ(std::abs(sample16(b, 48)), 1000);
    // Both parts keep what followed the data and carry their own frame count in fact.
    for (const std::string *part : {&a, &b}) {
      EXPECT_NE(part->find("ISFT"), std::string::npos);
      size_t fact = part->find("fact");
      EXPECT_EQ(fact, 12u);
      uint32_t n;
      memcpy(&n, part->data() + fact + 8, 4);
      EXPECT_EQ((int64_t)n, part == &a ? r.cut : 96000 - r.cut);
    }
    std::string info = test_run_command("sndfile-info '" + std::string(second) + "' 2>&1");
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    unlink(second);
  }
}

TEST(WavSplit, RefusalsAndFormats) {
  test_temp_dir dir;
  std::string path = dir.file("f.wav");
  char second[600];
  auto split = [&](const std::string &bytes, double at) {
    test_write_file(path, bytes);
    int code = wick_audio_split_wav(path.c_str(), at, second, sizeof second, nullptr);
    if (code == 0) unlink(second);
    return code;
  };
  std::string file = step_file(44100, 44100, -1);
  EXPECT_EQ(split(file, 440 / 44100.0), -3);
  EXPECT_EQ(split(file, 441 / 44100.0), 0);
  EXPECT_EQ(split(file, (44100 - 440) / 44100.0), -3);
  EXPECT_EQ(split(file, std::nan("")), -1);
  EXPECT_EQ(split(file, 1e300), -3);
  EXPECT_EQ(split("RIFF" + test_le32(40) + "WAVE" + std::string(40, 'x'), 0.5), -2);
  // A chunk size near 4 GiB: with 32-bit offsets this walk would never move.
  EXPECT_EQ(split("RIFF" + test_le32(0) + "WAVE" + "JUNK" + test_le32(0xFFFFFFF7u) + std::string(40, 'x'), 0.5), -2);

  test_wav_layout s24;
  s24.bits = 24;
  s24.channels = 2;
  EXPECT_EQ(split(test_wav_build(s24, std::string(6 * 4800, '\x10')), 0.05), 0);
  s24.block_align = 8;
  EXPECT_EQ(split(test_wav_build(s24, std::string(8 * 4800, '\x10')), 0.05), -2);

  // 8-bit samples fade around 128: the first part's last frame is silence.
  test_wav_layout u8;
  u8.bits = 8;
  u8.rate = 8000;
  ASSERT_EQ(split(test_wav_build(u8, std::string(8000, (char)200)), 0.5), 0);
  EXPECT_EQ((unsigned char)test_read_file(path)[44 + 3999], 128);

  // A data chunk that claims more than the file splits over the bytes present.
  test_wav_layout big;
  big.rate = 8000;
  big.data_size = 0x7FFFFFF0;
  ASSERT_EQ(split(test_wav_build(big, test_pcm16(std::vector<int>(8000, 7))), 0.5), 0);
  EXPECT_EQ(soxi("-s", path), "4000");
}

TEST(WavWriter, FloatFileAndRewrite) {
  test_temp_dir dir;
  std::string path = dir.file("loop.wav");
  const float s[] = {0.5f, -0.25f, 1.0f};
  ASSERT_TRUE(wick_audio_write_wav_float(path.c_str(), s, 1, 3, 48000));
  EXPECT_EQ(test_read_file(path).size(), 70u);
  EXPECT_EQ(soxi("-e", path), "Floating Point PCM");
  wick_clip clip = {};
  ASSERT_EQ(wick_audio_decode(path.c_str(), &clip, nullptr, nullptr, 0), 0);
  EXPECT_EQ(clip.frames, 3);
  EXPECT_EQ(clip.samples[1], -0.25f);
  wick_clip_free(&clip);

  // The same name again replaces the file whole; a link there is replaced, not written through.
  std::string victim = dir.file("victim.txt");
  test_write_file(victim, "keep");
  unlink(path.c_str());
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  ASSERT_TRUE(wick_audio_write_wav_float(path.c_str(), s, 1, 2, 44100.4));
  EXPECT_EQ(test_read_file(victim), "keep");
  EXPECT_EQ(soxi("-r", path), "44100");

  // Sizes whose RIFF header would overflow are refused before anything is read.
  EXPECT_FALSE(wick_audio_write_wav_float(path.c_str(), s, 1, 0x3FFFFFF4, 48000));
  EXPECT_FALSE(wick_audio_write_wav_float(path.c_str(), s, 0, 3, 48000));
  EXPECT_FALSE(wick_audio_write_wav_float(path.c_str(), s, 1, 3, std::nan("")));

  std::string header = test_wav_build({}, "").substr(0, 36);
  const unsigned char odd[] = {1, 2, 3};
  ASSERT_TRUE(wick_audio_rewrite_wav(path.c_str(), (const unsigned char *)header.data(), 36, odd, 3));
  std::string out = test_read_file(path);
  EXPECT_EQ(out.size(), 36u + 8 + 4);
  uint32_t riff;
  memcpy(&riff, out.data() + 4, 4);
  EXPECT_EQ(riff, 36u + 3 + 1);
}
