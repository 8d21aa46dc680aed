// Chains: loading (paths, defaults, wrong types, hostile numbers), layout and the crossfaded mix
// checked against the layout's numbers, the mix through the front end, and the timing cache.
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include "kit/audio/wick_chain.h"
#include "kit/audio/wick_decode.h"
#include "test_audio.h"
#include "test_support.h"

namespace {

// A mono 16-bit WAV of constant value v (as a fraction of full scale) and the given length.
void constant_wav(const std::string &path, double seconds, int value, uint32_t rate = 1000) {
  test_wav_layout w;
  w.rate = rate;
  test_write_file(path, test_wav_build(w, test_pcm16(std::vector<int>((size_t)(seconds * rate), value))));
}

bool load_text(wick_chain *c, const test_temp_dir &dir, const std::string &json) {
  std::string path = dir.file("list.chain");
  test_write_file(path, json);
  return wick_chain_load(c, path.c_str());
}

}  // namespace

TEST(Chain, LoadPathsDefaultsAndWrongTypes) {
  test_temp_dir dir;
  wick_chain c;
  EXPECT_FALSE(load_text(&c, dir, R"({"links":[{"file":"a.wav"}]})"));  // no "chain" marker
  EXPECT_EQ(c.count, 0);
  ASSERT_TRUE(load_text(&c, dir, R"({"chain":false,"name":7,"links":[
      {"file":"a.wav","in":"4","out":"x","slide":2},
      {"file":"/abs/b.wav"}, {"file":"C:\\take.wav"}, {"file":""}, 5, {"in":1},
      {"file":"\\\\host\\share\\c.wav"}, {"file":"//host/share/d.wav"},
      {"file":"e.wav","in":1e300,"out":-1e300,"slide":-100000}]})"));
  EXPECT_STREQ(c.name, "list");  // a name that is not a string keeps the file's own
  ASSERT_EQ(c.count, 4);
  EXPECT_EQ(std::string(c.links[0].file), dir.file("a.wav"));
  // A wrong type keeps the default: "out":"x" stays -1 (to the end), not 0 (a link of no length).
  EXPECT_EQ(c.links[0].in, 0.0);
  EXPECT_EQ(c.links[0].out, -1.0);
  EXPECT_EQ(c.links[0].slide, 2.0);
  EXPECT_STREQ(c.links[1].file, "/abs/b.wav");
  EXPECT_STREQ(c.links[2].file, "C:\\take.wav");
  // Network shares are refused; numbers beyond any take read as their defaults.
  EXPECT_EQ(std::string(c.links[3].file), dir.file("e.wav"));
  EXPECT_EQ(c.links[3].in, 0.0);
  EXPECT_EQ(c.links[3].out, -1.0);
  EXPECT_EQ(c.links[3].slide, 0.0);
  EXPECT_EQ(wick_chain_find_link(&c, dir.file("A.WAV").c_str()), 0);
  EXPECT_EQ(wick_chain_find_link(&c, "nope"), -1);
  wick_chain_free(&c);
  EXPECT_FALSE(load_text(&c, dir, "[1,2]"));
  EXPECT_FALSE(load_text(&c, dir, "{"));
  EXPECT_TRUE(wick_chain_is_chain_file("a.CHAIN"));
  EXPECT_FALSE(wick_chain_is_chain_file(".chain"));
}

TEST(Chain, LayoutTable) {
  wick_chain c = {};
  wick_chain_link links[3] = {};
  c.links = links;
  c.count = 3;
  struct row {
    const char *what;
    double in1, out1, slide1, slide2;
    double start1, start2, total;
  } rows[] = {
      {"slide 2", 0, -1, 2, 0, 8, 18, 28},
      {"slide -1 leaves a gap", 0, -1, -1, 0, 11, 21, 31},
      {"in 4 out 3 is not placed", 4, 3, 2, 0, 10, 10, 20},
      {"out past the end plays to the end", 0, 99, 0, 0, 10, 20, 30},
      {"slide capped by the shorter link", 7, -1, 5, 0, 7, 10, 20},
  };
  for (const row &r : rows) {
    for (auto &l : links) l = {{}, 0, -1, 0};
    links[1] = {{}, r.in1, r.out1, r.slide1};
    links[2].slide = r.slide2;
    double d[3] = {10, 10, 10}, s[3], len[3], o[3];
    EXPECT_DOUBLE_EQ(wick_chain_layout(&c, d, s, len, o), r.total) << r.what;
    EXPECT_DOUBLE_EQ(s[0], 0) << r.what;
    EXPECT_DOUBLE_EQ(s[1], r.start1) << r.what;
    EXPECT_DOUBLE_EQ(s[2], r.start2) << r.what;
  }
}

TEST(Chain, MixCrossfadesAndCaches) {
  test_temp_dir dir;
  constant_wav(dir.file("a.wav"), 10, 16384);   // 0.5
  constant_wav(dir.file("b.wav"), 10, -16384);  // -0.5
  constant_wav(dir.file("fast.wav"), 2, 8192, 2000);
  std::string path = dir.file("pair.chain");
  test_write_file(path, R"({"chain":1,"links":[{"file":"a.wav"},{"file":"b.wav","slide":2},
      {"file":"missing.wav"},{"file":"nested.chain"}]})");
  wick_clip clip = {};
  char msg[96] = "x";
  ASSERT_EQ(wick_audio_decode(path.c_str(), &clip, nullptr, msg, sizeof msg), 0);
  EXPECT_STREQ(msg, "");  // one link failed, the mix succeeds without words
  EXPECT_EQ(clip.channels, 2);
  EXPECT_EQ(clip.rate, 1000);
  ASSERT_EQ(clip.frames, 18000);
  // From 8 s to 10 s the first fades out linearly while the second fades in over the same span.
  for (int64_t f : {0, 7999, 8000, 8500, 9000, 9999, 10000, 17999}) {
    double t = f / 1000.0, w = t < 8 ? 0 : t < 10 ? (t - 8) / 2 : 1;
    double want = 0.5 * (t < 10 ? (t < 8 ? 1 : (10 - t) / 2) : 0) - 0.5 * w;
    EXPECT_NEAR(clip.samples[2 * f], want, 1e-6) << f;
    EXPECT_EQ(clip.samples[2 * f], clip.samples[2 * f + 1]) << f;
  }
  wick_clip_free(&clip);
  wick_chain_timing t;
  ASSERT_TRUE(wick_chain_timing_get(path.c_str(), &t));
  ASSERT_EQ(t.count, 4);
  EXPECT_EQ(t.total, 18);
  EXPECT_EQ(wick_chain_link_at(&t, 9), 1);   // overlapping: the later link
  EXPECT_EQ(wick_chain_link_at(&t, 18), -1);
  EXPECT_EQ(wick_chain_link_at(&t, 7.99), 0);
  wick_chain_timing_free(&t);

  // Abutting links at two rates: the mix runs at the first's, the boundary reports the later link.
  std::string two = dir.file("rates.chain");
  test_write_file(two, R"({"chain":1,"links":[{"file":"fast.wav"},{"file":"a.wav","out":1}]})");
  ASSERT_EQ(wick_audio_decode(two.c_str(), &clip, nullptr, msg, sizeof msg), 0);
  EXPECT_EQ(clip.rate, 2000);
  EXPECT_EQ(clip.frames, 6000);
  EXPECT_NEAR(clip.samples[2 * 5000], 0.5, 1e-6);
  wick_clip_free(&clip);
  ASSERT_TRUE(wick_chain_timing_get(two.c_str(), &t));
  EXPECT_EQ(wick_chain_link_at(&t, 2.0), 1);
  wick_chain_timing_free(&t);

  // Four more chains push the first out of the cache; mixing one again reuses its slot.
  for (int i = 0; i < 4; i++) {
    std::string p = dir.file("c" + std::to_string(i) + ".chain");
    test_write_file(p, R"({"chain":1,"links":[{"file":"a.wav"}]})");
    ASSERT_EQ(wick_audio_decode(p.c_str(), &clip, nullptr, nullptr, 0), 0);
    wick_clip_free(&clip);
  }
  EXPECT_FALSE(wick_chain_timing_get(path.c_str(), &t));
  ASSERT_EQ(wick_audio_decode(dir.file("c3.chain").c_str(), &clip, nullptr, nullptr, 0), 0);
  wick_clip_free(&clip);
  EXPECT_TRUE(wick_chain_timing_get(dir.file("c0.chain").c_str(), &t));
  wick_chain_timing_free(&t);
}

TEST(Chain, FailuresCancelAndFifos) {
  test_temp_dir dir;
  constant_wav(dir.file("a.wav"), 1, 100);
  struct row {
    const char *json;
    int code;
    const char *msg;
  } rows[] = {
      {R"({"chain":1})", -2, "EMPTY CHAIN"},
      {R"({"chain":1,"links":[{"file":"gone.wav"}]})", -2, "FILE NOT FOUND"},
      {R"({"chain":1,"links":[{"file":"x.chain"}]})", -2, "NO LINK COULD BE READ"},
      {R"({"chain":1,"links":[{"file":"a.wav","in":5}]})", -2, "NOTHING TO MIX"},
      {R"({"links":[]})", -2, "NOT A CHAIN"},
      // A FIFO named like a sound file is refused at once instead of blocking the decoder.
      {R"({"chain":1,"links":[{"file":"pipe.wav"},{"file":"pipe.mp3"}]})", -2, "FILE NOT FOUND"},
  };
  ASSERT_EQ(mkfifo(dir.file("pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe.mp3").c_str(), 0600), 0);
  for (const row &r : rows) {
    std::string path = dir.file("f.chain");
    test_write_file(path, r.json);
    wick_clip clip = {};
    char msg[96];
    EXPECT_EQ(wick_audio_decode(path.c_str(), &clip, nullptr, msg, sizeof msg), r.code) << r.json;
    EXPECT_STREQ(msg, r.msg) << r.json;
  }
  std::string path = dir.file("ok.chain");
  test_write_file(path, R"({"chain":1,"links":[{"file":"a.wav"}]})");
  int32_t cancel = 1;
  wick_clip clip = {};
  EXPECT_EQ(wick_audio_decode(path.c_str(), &clip, &cancel, nullptr, 0), -3);
  // A six-hour gap is beyond what a chain may span.
  test_write_file(path, R"({"chain":1,"links":[{"file":"a.wav"},{"file":"a.wav","slide":-21600}]})");
  char msg[96];
  EXPECT_EQ(wick_audio_decode(path.c_str(), &clip, nullptr, msg, sizeof msg), -2);
  EXPECT_STREQ(msg, "NOTHING TO MIX");
}
