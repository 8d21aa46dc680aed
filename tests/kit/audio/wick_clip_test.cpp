// Clips, the decode sink, the converter and the front end's choice of reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "kit/audio/wick_clip.h"
#include "kit/audio/wick_decode.h"
#include "test_audio.h"
#include "test_support.h"

// Compares audio loading code with results worked out by hand. Raw bytes become floats, clips are
// read at fractional positions, and a sink gathers converted blocks into a clip or hands them to
// callbacks. The decode tests go through real files in a temporary folder, which ties reader
// choice, return codes, message text and stopping together. Each test frees the sample buffers it
// caused to be allocated.
TEST(AudioConvert, EachFormatByTable) {
  struct row {
    std::string raw;
    int bytes;
    bool is_float;
    float want;
  };
  float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  double half = 0.5;
  std::string f64(8, '\0');
  memcpy(&f64[0], &half, 8);
  // Integers divide by half their range: 16384 / 32768 is 0.5. The 8-bit format is unsigned with
  // 128 as its zero, so 0 gives -1. The 24-bit rows pass their length because a leading zero byte
  // would cut the string short.
  const row rows[] = {
      {"\x80", 1, false, 0.0f},
      {"\x00", 1, false, -1.0f},
      {test_le16(-32768), 2, false, -1.0f},
      {test_le16(16384), 2, false, 0.5f},
      {std::string("\x00\x00\x80", 3), 3, false, -1.0f},
      {std::string("\xff\xff\x7f", 3), 3, false, 8388607.0f / 8388608.0f},
      {test_le32(0x80000000u), 4, false, -1.0f},
      {test_f32({0.25f}), 4, true, 0.25f},
      {test_f32({nan}), 4, true, 0.0f},  // not a number never reaches the speakers
      {test_f32({-inf}), 4, true, 0.0f},
      {f64, 8, true, 0.5f},
  };
  for (const row &r : rows) {
    // No row expects 7, so a conversion that writes nothing fails.
    float got = 7.0f;
    wick_audio_pcm_to_float(&got, r.raw.data(), 1, r.bytes, r.is_float);
    EXPECT_EQ(got, r.want) << "bytes " << r.bytes << " float " << r.is_float;
  }
}

TEST(AudioClip, SampleInterpolatesAndGuardsItsPosition) {
  float s[] = {0.0f, 10.0f, 1.0f, 20.0f, 2.0f, 30.0f};  // 3 stereo frames
  // Samples interleave: channel 0 holds 0, 1, 2 and channel 1 holds 10, 20, 30. Position 1.25 on
  // channel 1 gives 20 + 0.25 * 10 = 22.5.
  wick_clip c = {2, 48000, 3, s};
  EXPECT_FLOAT_EQ(wick_clip_sample(&c, 0.5, 0), 0.5f);
  EXPECT_FLOAT_EQ(wick_clip_sample(&c, 1.25, 1), 22.5f);
  EXPECT_FLOAT_EQ(wick_clip_sample(&c, 2.5, 1), 30.0f);  // the last frame holds
  EXPECT_FLOAT_EQ(wick_clip_sample(&c, 1.0, 5), 20.0f);  // beyond the channels: the last one
  // The frame count itself, 3.0, is already outside the clip and reads as silence.
  for (double bad : {-0.5, 3.0, 1e300, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(wick_clip_sample(&c, bad, 0), 0.0f) << bad;
  wick_clip mono = {1, 48000, 3, s};
  EXPECT_FLOAT_EQ(wick_clip_sample(&mono, 1.0, 1), 10.0f);
  // A rate of 0 must give duration 0, not a division by zero.
  wick_clip none = {1, 0, 10, nullptr};
  EXPECT_EQ(wick_clip_duration(&none), 0.0);
  EXPECT_EQ(wick_clip_duration(&c), 3.0 / 48000);
}

TEST(AudioSink, AccumulateGrowsFrom4096ThenByHalf) {
  wick_clip clip = {};
  wick_decode_sink sink = {};
  sink.clip = &clip;
  ASSERT_TRUE(wick_audio_sink_begin(&sink, 1, 48000, -1));
  EXPECT_EQ(sink.capacity, 0);
  EXPECT_EQ(clip.samples, nullptr);
  std::string block = test_pcm16(std::vector<int>(4097, 16384));
  EXPECT_EQ(wick_audio_sink_write(&sink, block.data(), 100, 1, 2, false), 1);
  EXPECT_EQ(sink.capacity, 4096);
  EXPECT_EQ(wick_audio_sink_write(&sink, block.data(), 4000, 1, 2, false), 1);
  // 100 + 4000 = 4100 frames no longer fit in 4096, so capacity becomes 4096 * 1.5 = 6144.
  EXPECT_EQ(sink.capacity, 6144);
  EXPECT_EQ(clip.frames, 4100);
  EXPECT_EQ(clip.samples[4099], 0.5f);
  wick_clip_free(&clip);

  // An announced length preallocates it plus 8192, but never trusts a huge claim whole.
  ASSERT_TRUE(wick_audio_sink_begin(&sink, 2, 48000, 1000));
  EXPECT_EQ(sink.capacity, 9192);
  wick_clip_free(&clip);
  ASSERT_TRUE(wick_audio_sink_begin(&sink, 2, 48000, (int64_t)1 << 40));
  EXPECT_EQ(sink.capacity, WICK_SINK_PREALLOC_MAX + 8192);
  wick_clip_free(&clip);
}

namespace {
struct counting {
  int begins = 0, blocks = 0;
  int64_t frames = 0, announced = 0;
  int stop_after = 1 << 30;
};
const wick_decode_callbacks kCounting = {
    [](void *u, int32_t, double, int64_t f) {
      ((counting *)u)->begins++;
      ((counting *)u)->announced = f;
      return true;
    },
    [](void *u, const float *, int64_t n) {
      counting *c = (counting *)u;
      c->frames += n;
      // Frames are added before the answer, so a refused block still counts. With stop_after 1 the
      // first block already returns false.
      return ++c->blocks < c->stop_after;
    },
    nullptr};
}  // namespace

TEST(AudioDecode, ExtensionsChooseTheReader) {
  test_temp_dir dir;
  std::string wav = test_wav_build({}, test_pcm16({1, 2, 3, 4}));
  // The same bytes go under three names, so only the path can change the result: case is ignored,
  // the last extension decides, and a dot in a folder name is no extension.
  ASSERT_TRUE(test_write_file(dir.file("UP.WAV"), wav));
  ASSERT_TRUE(test_write_file(dir.file("x.wav.bak"), wav));
  ASSERT_TRUE(test_write_file(dir.file("my.folder/take"), wav));

  struct row {
    std::string path;
    int code;
    const char *msg;
  } rows[] = {
      {dir.file("UP.WAV"), 0, ""},
      {dir.file("x.wav.bak"), -2, "COULDN'T READ THAT FILE"},
      {dir.file("my.folder/take"), -2, "COULDN'T READ THAT FILE"},
      {dir.file("missing.wav"), -1, "FILE NOT FOUND"},  // not tried again through the codec layer
  };
  for (const row &r : rows) {
    wick_clip clip = {};
    char msg[96] = "junk";
    EXPECT_EQ(wick_audio_decode(r.path.c_str(), &clip, nullptr, msg, sizeof msg), r.code) << r.path;
    EXPECT_STREQ(msg, r.msg) << r.path;
    EXPECT_EQ(clip.frames, r.code == 0 ? 4 : 0);
    wick_clip_free(&clip);
  }
  char msg[16] = "junk";
  EXPECT_EQ(wick_audio_decode(dir.file("UP.WAV").c_str(), nullptr, nullptr, msg, sizeof msg), -1);
  EXPECT_STREQ(msg, "");
  EXPECT_TRUE(wick_audio_is_supported("a/b.Opus"));
  EXPECT_TRUE(wick_audio_is_supported(".chain"));
  EXPECT_FALSE(wick_audio_is_supported("a.b\\c"));
}

TEST(AudioDecode, CallbackModeStopsAndCancels) {
  test_temp_dir dir;
  std::string path = dir.file("long.wav");
  ASSERT_TRUE(test_write_file(path, test_wav_build({}, test_pcm16(std::vector<int>(10000, 5)))));
  counting c;
  c.stop_after = 1;
  wick_decode_callbacks cb = kCounting;
  cb.user = &c;
  wick_decode_sink sink = {};
  sink.callbacks = &cb;
  EXPECT_EQ(wick_audio_decode_to_sink(path.c_str(), &sink, nullptr, nullptr, 0), -3);
  EXPECT_EQ(c.frames, 4096);
  EXPECT_EQ(c.announced, 10000);

  // Restores the huge default of stop_after, so this -3 can come only from the cancel flag, set
  // before the call.
  c = {};
  int32_t cancel = 1;
  EXPECT_EQ(wick_audio_decode_to_sink(path.c_str(), &sink, &cancel, nullptr, 0), -3);
  EXPECT_EQ(c.frames, 0);
  // The scratch buffer outlives both decodes, so it is released here.
  free(sink.scratch);
}
