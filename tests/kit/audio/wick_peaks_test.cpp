// Peaks of clips, of WAV files streamed from disk, and of jobs on their own threads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "kit/audio/wick_decode.h"
#include "kit/audio/wick_peaks.h"
#include "test_audio.h"
#include "test_support.h"

// Reduces audio to a fixed number of loudness buckets by three routes: from a clip in memory,
// straight from a WAV file, and through a background job that is polled until it finishes. The
// first two must agree on the same audio. Buckets are scaled so the loudest finite one reads 1,
// and failures show as return codes, with a failed job also zeroing its outputs.
TEST(Peaks, ClipBucketsAndTheirGuards) {
  float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  float s[] = {0.1f, -0.5f, inf, 0.2f, nan, nan, 0.25f, 0.0f};  // 4 stereo frames
  wick_clip c = {2, 48000, 4, s};
  float v[4];
  // Four frames into four buckets, so each bucket is the larger magnitude of one left and right
  // pair. The last is 0.25, which divided by the loudest, 0.5, gives 0.5.
  wick_clip_peaks(&c, v, 4);
  EXPECT_FLOAT_EQ(v[0], 1.0f);  // 0.5 is the loudest finite bucket
  EXPECT_EQ(v[1], 0.0f);        // an infinite maximum reads 0
  EXPECT_EQ(v[2], 0.0f);        // NaN only
  EXPECT_FLOAT_EQ(v[3], 0.5f);
  float silence[8] = {};
  wick_clip quiet = {2, 48000, 4, silence};
  // With no loudest value to scale by, the buckets must stay 0.
  wick_clip_peaks(&quiet, v, 4);
  for (float x : v) EXPECT_EQ(x, 0.0f);
  wick_clip_peaks(nullptr, v, 4);
}

TEST(Peaks, WavFromDiskMatchesTheDecodedClip) {
  test_temp_dir dir;
  // 10 frames into 80 buckets: each spans 0 or 1 frame.
  std::string tiny = dir.file("tiny.wav");
  test_write_file(tiny, test_wav_build({}, test_pcm16({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000})));
  float v[80];
  double dur = -1;
  ASSERT_EQ(wick_audio_wav_peaks(tiny.c_str(), v, 80, &dur, nullptr), 0);
  EXPECT_DOUBLE_EQ(dur, 10 / 48000.0);
  for (int i = 0; i < 80; i++) {
    // Integer division decides which bucket gets a frame: bucket 7 spans 70 / 80 = 0 to 80 / 80 =
    // 1 and holds frame 0, while buckets 0 to 6 are empty.
    bool has = (i + 1) * 10 / 80 > i * 10 / 80;
    EXPECT_EQ(v[i] > 0, has) << i;
  }
  EXPECT_FLOAT_EQ(v[79], 1.0f);

  std::string tone = dir.file("tone.wav");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=3:sample_rate=48000:duration=3 -ac 2 -c:a pcm_s16le", tone));
  float a[300], b[300];
  ASSERT_EQ(wick_audio_wav_peaks(tone.c_str(), a, 300, &dur, nullptr), 0);
  wick_clip clip = {};
  ASSERT_EQ(wick_audio_decode(tone.c_str(), &clip, nullptr, nullptr, 0), 0);
  wick_clip_peaks(&clip, b, 300);
  for (int i = 0; i < 300; i++) EXPECT_FLOAT_EQ(a[i], b[i]) << i;
  wick_clip_free(&clip);

  // Code 1 means the direct WAV route does not apply. The mp3 and chain files do not exist, so
  // their extension alone decides; the adpcm file below gets the same code from its format tag.
  struct row {
    std::string path;
    int code;
  } rows[] = {{dir.file("x.mp3"), 1}, {dir.file("a.chain"), 1}, {dir.file("missing.wav"), -1}};
  test_wav_layout adpcm;
  adpcm.tag = 0x11;
  test_write_file(dir.file("adpcm.wav"), test_wav_build(adpcm, std::string(64, 'x')));
  for (const row &r : rows) EXPECT_EQ(wick_audio_wav_peaks(r.path.c_str(), v, 80, &dur, nullptr), r.code) << r.path;
  EXPECT_EQ(wick_audio_wav_peaks(dir.file("adpcm.wav").c_str(), v, 80, &dur, nullptr), 1);
  int32_t cancel = 1;
  EXPECT_EQ(wick_audio_wav_peaks(tone.c_str(), v, 80, &dur, &cancel), -3);
}

namespace {
// State 0 means still running. Null outputs with a count of 0 ask for the state alone.
int wait_job(wick_peaks *job) {
  int state;
  while ((state = wick_peaks_get(job, nullptr, 0, nullptr, nullptr)) == 0) std::this_thread::yield();
  return state;
}
}  // namespace

TEST(Peaks, JobsChooseFramesPerPeakAndPublish) {
  test_temp_dir dir;
  // Both rows fit frames / 4096 with a minimum of 256: 2000000 / 4096 gives 488, but 1000000 /
  // 4096 gives 244 and is raised to 256. The spike then lands at peak 2 or 3.
  struct row {
    int64_t frames;
    int64_t per_peak;
  } rows[] = {{2000000, 488}, {1000000, 256}};
  for (const row &r : rows) {
    std::string data((size_t)r.frames, (char)128);
    data[1000] = (char)255;  // one spike: peak index 1000 / per_peak
    test_wav_layout u8;
    u8.bits = 8;
    u8.rate = 8000;
    std::string path = dir.file("long.wav");
    test_write_file(path, test_wav_build(u8, data));
    wick_peaks *job = wick_peaks_start(path.c_str());
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(wait_job(job), 1);
    // One extra peak holds the frames left over after the last full group: 2000000 / 488 gives
    // 4098, so 4099 peaks.
    int32_t p = (int32_t)(r.frames / r.per_peak + 1);
    std::vector<float> v((size_t)p);
    float progress = 0;
    double dur = 0;
    EXPECT_EQ(wick_peaks_get(job, v.data(), p, &progress, &dur), 1);
    EXPECT_EQ(progress, 1.0f);
    EXPECT_DOUBLE_EQ(dur, r.frames / 8000.0);
    for (int32_t i = 0; i < p; i++) EXPECT_EQ(v[(size_t)i], i == 1000 / r.per_peak ? 1.0f : 0.0f) << i;
    wick_peaks_release(job);
  }
  // A VBR mp3 without a length header claims 7.2 s for its 6 s: once done, the frames seen count, so
  // the noise at the end reaches the right edge instead of leaving it flat.
  std::string vbr = dir.file("vbr.mp3");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i anullsrc=r=44100:cl=stereo:d=3 -f lavfi -i anoisesrc=r=44100:d=3 "
                          "-filter_complex [0][1]concat=n=2:v=0:a=1 -c:a libmp3lame -q:a 9 -write_xing 0",
                          vbr));
  wick_peaks *est = wick_peaks_start(vbr.c_str());
  ASSERT_EQ(wait_job(est), 1);
  float tail[100];
  double secs = 0;
  wick_peaks_get(est, tail, 100, nullptr, &secs);
  EXPECT_NEAR(secs, 6.0, 0.1);
  EXPECT_GT(tail[99], 0.3f);
  // Bucket 10 of 100 lies about 0.6 s in, inside the three silent seconds.
  EXPECT_EQ(tail[10], 0.0f);
  wick_peaks_release(est);
  // An unsupported extension yields no job at all, whereas a missing file yields a job that ends
  // in -1.
  EXPECT_EQ(wick_peaks_start("x.txt"), nullptr);
  wick_peaks *missing = wick_peaks_start(dir.file("missing.wav").c_str());
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(wait_job(missing), -1);
  // Nonzero starting values show that a failed job overwrites its outputs with zeros.
  float v[4] = {1, 1, 1, 1}, progress = 5;
  double dur = 5;
  EXPECT_EQ(wick_peaks_get(missing, v, 4, &progress, &dur), -1);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(progress, 0.0f);
  EXPECT_EQ(dur, 0.0);
  wick_peaks_release(missing);
  // Released while decoding: the thread stops at its next block and frees the job (ASan checks).
  wick_peaks_release(wick_peaks_start(dir.file("long.wav").c_str()));
  EXPECT_EQ(wick_peaks_get(nullptr, v, 4, &progress, &dur), -1);
}
