// Decoding through the codec layer: every compressed format and declined WAVs against the ffmpeg
// tool's own decode, stream choice, the whitelists that keep a disguised playlist from opening other
// files, damaged files, and the per-thread start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "kit/audio/wick_audio_mf.h"
#include "kit/audio/wick_decode.h"
#include "platform/plat_media.h"
#include "test_audio.h"
#include "test_support.h"

namespace {

// The input half of a command line: one second at 440 Hz. Each test appends its own output
// options, hence the space at the end.
const char *kTone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 ";

// Looks only at the samples both sides have, so a clip that is too short or too long doesn't show
// here; the format test compares the lengths separately.
float worst_difference(const wick_clip &clip, const std::vector<float> &want) {
  float worst = 0;
  size_t n = std::min(want.size(), (size_t)(clip.frames * clip.channels));
  for (size_t i = 0; i < n; i++) worst = std::max(worst, std::fabs(clip.samples[i] - want[i]));
  return worst;
}

}  // namespace

TEST(CodecDecode, EveryFormatMatchesTheFfmpegTool) {
  test_temp_dir dir;
  struct row {
    const char *name;
    const char *args;
    int rate;
  } rows[] = {
      {"a.mp3", "-ac 2 -c:a libmp3lame -b:a 128k", 44100},
      {"a.m4a", "-ac 2 -c:a aac", 44100},
      {"a.aac", "-ac 1 -c:a aac -f adts", 44100},
      {"a.flac", "-ac 2 -c:a flac", 44100},
      {"a.wma", "-ac 2 -c:a wmav2", 44100},
      {"a.ogg", "-ac 2 -c:a libvorbis", 44100},
      {"a.opus", "-ac 2 -c:a libopus", 48000},
      {"mulaw.wav", "-ac 1 -c:a pcm_mulaw", 44100},    // declined by the kit's reader
      {"adpcm.wav", "-ac 2 -c:a adpcm_ima_wav", 44100},  // likewise
      {"six.flac", "-ac 6 -c:a flac", 44100},
      {"a.aiff", "-ac 2 -c:a pcm_s16be", 44100},
      {"b.AIF", "-ac 1 -c:a pcm_s24be -f aiff", 44100},
  };
  for (const row &r : rows) {
    std::string path = dir.file(r.name);
    ASSERT_TRUE(test_ffmpeg(std::string(kTone) + r.args, path)) << r.name;
    int channels = 0;
    // The expected samples come from the encoded file, not from the pure tone, so what a lossy
    // format changes is the same on both sides and the limit can be this tight.
    std::vector<float> want = test_ffmpeg_f32(path, true, &channels);
    wick_clip clip = {};
    // Starts non-empty, so the check below proves that a successful decode clears the message.
    char msg[96] = "x";
    ASSERT_EQ(wick_audio_decode(path.c_str(), &clip, nullptr, msg, sizeof msg), 0) << r.name << " " << msg;
    EXPECT_STREQ(msg, "");
    EXPECT_EQ(clip.channels, channels) << r.name;
    // Opus decodes at 48000 whatever the source rate, so its row differs from the 44100 of the
    // tone.
    EXPECT_EQ(clip.rate, r.rate) << r.name;
    // The same decoders as the tool: the same samples, up to the last bit of a float.
    EXPECT_EQ((size_t)(clip.frames * clip.channels), want.size()) << r.name;
    EXPECT_LE(worst_difference(clip, want), 1e-6f) << r.name;
    wick_clip_free(&clip);
  }
}

TEST(CodecDecode, StreamChoiceFollowsIdentifiers) {
  test_temp_dir dir;
  // Two pitches, so that playing the wrong stream gives plainly different samples.
  std::string two = "-f lavfi -i sine=frequency=300:duration=1 -f lavfi -i sine=frequency=3000:duration=1 "
                    "-map 0 -map 1 -c:a aac ";
  std::string mp4 = dir.file("two.m4a"), ts = dir.file("two.mp3");
  ASSERT_TRUE(test_ffmpeg(two, mp4));  // track ids 1 and 2: the defaults, so the second track plays
  // The name says mp3 but the content is a transport stream, with stream 0 on PID 3 and stream 1
  // on PID 5.
  ASSERT_TRUE(test_ffmpeg(two + "-streamid 0:3 -streamid 1:5 -f mpegts", ts));  // PIDs: the smallest plays
  struct row {
    std::string path;
    int32_t first;
  } rows[] = {{mp4, 1}, {ts, 0}};
  for (const row &r : rows) {
    plat_media *m = plat_media_open(r.path.c_str(), PLAT_MEDIA_LOCAL, nullptr);
    ASSERT_NE(m, nullptr);
    int32_t order[4];
    // Returns how many audio streams there are and fills the order with their indexes, the
    // preferred one first.
    ASSERT_EQ(wick_audio_mf_pick_stream(m, order, 4), 2);
    EXPECT_EQ(order[0], r.first) << r.path;
    plat_media_close(m);
  }
  wick_clip clip = {};
  ASSERT_EQ(wick_audio_decode(mp4.c_str(), &clip, nullptr, nullptr, 0), 0);
  std::string second = dir.file("second.wav");
  // 0:a:1 counts from zero and so takes the second audio track. Float samples keep the reference
  // free of rounding to 16 bits.
  ASSERT_TRUE(test_ffmpeg("-i '" + mp4 + "' -map 0:a:1 -c:a pcm_f32le", second));
  int ch = 0;
  EXPECT_LE(worst_difference(clip, test_ffmpeg_f32(second, true, &ch)), 1e-6f);
  wick_clip_free(&clip);
}

TEST(CodecDecode, DisguisedPlaylistsOpenNothing) {
  test_temp_dir dir;
  std::string target = dir.file("secret.wav");
  // The target is a good file that the codec layer can decode, so following either playlist would
  // succeed and show up as a result other than -2.
  ASSERT_TRUE(test_ffmpeg(std::string(kTone) + "-c:a pcm_mulaw", target));
  const std::string lists[] = {
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\nfile://" + target + "\n#EXT-X-ENDLIST\n",
      "ffconcat version 1.0\nfile '" + target + "'\n",
  };
  for (const std::string &text : lists) {
    std::string path = dir.file("song.mp3");
    test_write_file(path, text);
    wick_clip clip = {};
    char msg[96];
    EXPECT_EQ(wick_audio_decode(path.c_str(), &clip, nullptr, msg, sizeof msg), -2) << text;
    EXPECT_STREQ(msg, "COULDN'T READ THAT FILE");
    // A failed decode leaves no samples behind, so there is nothing to free.
    EXPECT_EQ(clip.samples, nullptr);
  }
  // A name that looks like a protocol is a file name all the same.
  EXPECT_EQ(plat_media_open("http://127.0.0.1:1/x.mp3", PLAT_MEDIA_LOCAL, nullptr), nullptr);
}

TEST(CodecDecode, DamageCancelAndRefusal) {
  test_temp_dir dir;
  std::string path = dir.file("long.mp3");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=5 -c:a libmp3lame", path));
  std::string bytes = test_read_file(path);
  // Garbage over the last tenth: what came before is kept.
  for (size_t i = bytes.size() * 9 / 10; i < bytes.size(); i++) bytes[i] = (char)(i * 7);
  std::string damaged = dir.file("damaged.mp3");
  test_write_file(damaged, bytes);
  wick_clip clip = {};
  ASSERT_EQ(wick_audio_decode(damaged.c_str(), &clip, nullptr, nullptr, 0), 0);
  // Nine tenths of 5 s is about 198,000 frames. Asking for more than 176,400 leaves room for
  // frames lost around the damage.
  EXPECT_GT(clip.frames, 44100 * 4);
  wick_clip_free(&clip);

  // Set before the decode begins, so the call must give up by itself and return -3 instead of a
  // clip.
  int32_t cancel = 1;
  EXPECT_EQ(wick_audio_decode(path.c_str(), &clip, &cancel, nullptr, 0), -3);
  // The first callback returns false, and the refusal comes back with the same code as a cancel.
  wick_decode_callbacks refuse = {[](void *, int32_t, double, int64_t) { return false; }, nullptr, nullptr};
  wick_decode_sink sink = {};
  sink.callbacks = &refuse;
  EXPECT_EQ(wick_audio_decode_to_sink(path.c_str(), &sink, nullptr, nullptr, 0), -3);
  // A chained Ogg whose second part has another channel count: a format change mid-stream.
  std::string mono = dir.file("mono.ogg"), stereo = dir.file("stereo.ogg");
  ASSERT_TRUE(test_ffmpeg(std::string(kTone) + "-ac 1 -c:a libvorbis", mono));
  ASSERT_TRUE(test_ffmpeg(std::string(kTone) + "-ac 2 -c:a libvorbis", stereo));
  test_write_file(dir.file("chained.ogg"), test_read_file(mono) + test_read_file(stereo));
  // Unlike the damaged file, where the good part is kept, a change of channel count fails the
  // whole decode, though the mono part alone is readable.
  EXPECT_EQ(wick_audio_decode(dir.file("chained.ogg").c_str(), &clip, nullptr, nullptr, 0), -2);
  char msg[96];
  test_write_file(dir.file("noise.ogg"), std::string(5000, 'z'));
  EXPECT_EQ(wick_audio_decode(dir.file("noise.ogg").c_str(), &clip, nullptr, msg, sizeof msg), -2);
  EXPECT_STREQ(msg, "COULDN'T READ THAT FILE");
}

TEST(CodecDecode, FailedStartUpStaysFailedOnItsThread) {
  test_temp_dir dir;
  std::string path = dir.file("a.flac");
  ASSERT_TRUE(test_ffmpeg(std::string(kTone) + "-c:a flac", path));
  // The outcome of start-up is remembered per thread, so the failure is provoked on a thread of
  // its own and the test's main thread stays usable.
  std::thread([&] {
    plat_media_inject_startup_failure(true);
    wick_clip clip = {};
    EXPECT_EQ(wick_audio_decode(path.c_str(), &clip, nullptr, nullptr, 0), -2);
    // With the injection off, the second decode could succeed if start-up were tried again; -2
    // shows that the first outcome is kept.
    plat_media_inject_startup_failure(false);
    EXPECT_EQ(wick_audio_decode(path.c_str(), &clip, nullptr, nullptr, 0), -2);  // never retried here
  }).join();
  // A new thread does its own start-up. It begins after the join above, when the injection is
  // already off, and decodes the same file.
  std::thread([&] {
    wick_clip clip = {};
    EXPECT_EQ(wick_audio_decode(path.c_str(), &clip, nullptr, nullptr, 0), 0);
    wick_clip_free(&clip);
  }).join();
}
