// The kit's WAV reader: byte-built files for every branch of the chunk walk, and tool-made files
// of every sample format checked against the ffmpeg tool's own decode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kit/audio/wick_decode.h"
#include "test_audio.h"
#include "test_support.h"

namespace {

// The outcome of one read, copied out of the sink so a test can check it after the sink is gone.
// read_bytes fills it from a byte string, and the table test compares it with a row. The clip owns
// its samples, so whoever receives the result has to pass the clip to wick_clip_free.
struct read_result {
  int code;
  std::string msg;
  wick_clip clip;
  int64_t capacity;
};

// Each call writes over the same f.wav, so a result must not depend on the file once the read is
// done.
read_result read_bytes(const test_temp_dir &dir, const std::string &bytes) {
  std::string path = dir.file("f.wav");
  test_write_file(path, bytes);
  read_result r = {};
  // The sink starts zeroed and writes straight into r.clip; its capacity is the one value that has
  // to be copied out before it goes out of scope.
  wick_decode_sink sink = {};
  sink.clip = &r.clip;
  char msg[96];
  r.code = wick_audio_read_wav(path.c_str(), &sink, nullptr, msg, sizeof msg);
  // The text is taken on success too, so the reader has to end it in both cases; rows with code 0
  // expect it empty.
  r.msg = msg;
  r.capacity = sink.capacity;
  return r;
}

}  // namespace

// Rows give the plain file or a variation of it, next to a few headers put together by hand. Code
// -2 is a file the reader refuses, -1 one that stops inside its fmt chunk.
TEST(WavReader, ChunkWalkByTable) {
  test_temp_dir dir;
  // Four 16-bit samples, 8 bytes: 4 frames in the default mono layout.
  std::string four = test_pcm16({100, -100, 200, -200});
  // Starts from the default layout and lets the row change just the fields it is about.
  auto with = [](auto f) {
    test_wav_layout s;
    f(s);
    return s;
  };
  struct row {
    const char *what;
    std::string bytes;
    int code;
    const char *msg;
    // Frames actually present, not what the header claims: the row with a data size of 4000000000
    // still expects 4. With two 16-bit channels a frame takes 4 bytes, so the 2 bytes of "half a
    // frame" hold none and the read is refused as empty.
    int64_t frames;
  } rows[] = {
      {"plain", test_wav_build({}, four), 0, "", 4},
      {"odd LIST before fmt", test_wav_build(with([](test_wav_layout &s) { s.before_fmt = test_chunk("LIST", "abc"); }), four), 0, "", 4},
      {"fmt 18", test_wav_build(with([](test_wav_layout &s) { s.fmt_size = 18; }), four), 0, "", 4},
      {"fmt 80", test_wav_build(with([](test_wav_layout &s) { s.fmt_size = 80; }), four), 0, "", 4},
      {"extensible pcm", test_wav_build(with([](test_wav_layout &s) { s.tag = 0xFFFE; s.fmt_size = 40; }), four), 0, "", 4},
      {"extensible other guid", test_wav_build(with([](test_wav_layout &s) { s.tag = 0xFFFE; s.fmt_size = 40; s.good_guid = false; }), four), -2, "WAV CODEC NOT SUPPORTED", 0},
      {"fmt under 16 bytes", test_wav_build(with([](test_wav_layout &s) { s.fmt_size = 14; }), four), -2, "WAV CODEC NOT SUPPORTED", 0},
      {"adpcm", test_wav_build(with([](test_wav_layout &s) { s.tag = 0x11; }), four), -2, "WAV CODEC NOT SUPPORTED", 0},
      {"block align disagrees (smaller)", test_wav_build(with([](test_wav_layout &s) { s.block_align = 0; }), four), 0, "", 4},
      {"24 bits in 4-byte containers", test_wav_build(with([](test_wav_layout &s) { s.bits = 24; s.channels = 2; s.block_align = 8; }), std::string(48, '\0')), -2, "SAMPLE SIZE NOT SUPPORTED", 0},
      {"float of 2 bytes", test_wav_build(with([](test_wav_layout &s) { s.tag = 3; }), four), -2, "SAMPLE SIZE NOT SUPPORTED", 0},
      {"pcm of 5 bytes", test_wav_build(with([](test_wav_layout &s) { s.bits = 40; }), std::string(10, '\0')), -2, "SAMPLE SIZE NOT SUPPORTED", 0},
      {"data size 0xFFFFFFFF", test_wav_build(with([](test_wav_layout &s) { s.data_size = 0xFFFFFFFF; }), four), 0, "", 4},
      {"data size 0 runs to the end", test_wav_build(with([](test_wav_layout &s) { s.data_size = 0; }), four), 0, "", 4},
      {"empty data then LIST", test_wav_build(with([](test_wav_layout &s) { s.after_data = test_chunk("LIST", "INFOabcd"); }), ""), -2, "EMPTY", 0},
      {"data claims more than the file", test_wav_build(with([](test_wav_layout &s) { s.data_size = 4000000000u; }), four), 0, "", 4},
      {"data before fmt", "RIFF" + test_le32(20) + "WAVE" + test_chunk("data", four), -2, "NO FMT CHUNK", 0},
      {"no data chunk", "RIFF" + test_le32(4) + "WAVE", -2, "NO DATA CHUNK", 0},
      {"RF64", test_wav_build(with([](test_wav_layout &s) { s.riff = "RF64"; }), four), -2, "NOT A WAV", 0},
      {"RIFX", test_wav_build(with([](test_wav_layout &s) { s.riff = "RIFX"; }), four), -2, "NOT A WAV", 0},
      {"short", "RIFF", -2, "NOT A WAV", 0},
      {"fmt cut short", "RIFF" + test_le32(30) + "WAVE" + "fmt " + test_le32(16) + "abcd", -1, "TRUNCATED", 0},
      {"half a frame", test_wav_build(with([](test_wav_layout &s) { s.channels = 2; }), "\x01\x02"), -2, "EMPTY", 0},
      // A chunk size near 4 GiB moves a 64-bit offset past the end instead of wrapping it to the start.
      {"chunk of 0xFFFFFFF7", "RIFF" + test_le32(0) + "WAVE" + "JUNK" + test_le32(0xFFFFFFF7u) + std::string(16, 'x'), -2, "NO DATA CHUNK", 0},
  };
  for (const row &r : rows) {
    read_result got = read_bytes(dir, r.bytes);
    EXPECT_EQ(got.code, r.code) << r.what;
    EXPECT_EQ(got.msg, r.msg) << r.what;
    EXPECT_EQ(got.clip.frames, r.frames) << r.what;
    if (r.code != 0) {
      // A refused file must leave no buffer behind in the clip.
      EXPECT_EQ(got.clip.samples, nullptr) << r.what;
    } else {
      // A lying header never sizes the allocation: capacity is the frames present plus the spare.
      EXPECT_EQ(got.capacity, r.frames + 8192) << r.what;
      // 16-bit samples are divided by 2 to the 15th: 100 becomes about 0.00305.
      EXPECT_FLOAT_EQ(got.clip.samples[0], 100 / 32768.0f) << r.what;
    }
    wick_clip_free(&got.clip);
  }
}

// Three channels, so a reader that assumes mono or stereo gets the frame count or the interleaving
// wrong.
TEST(WavReader, EveryFormatMatchesTheFfmpegTool) {
  test_temp_dir dir;
  const char *const codecs[] = {"pcm_u8", "pcm_s16le", "pcm_s24le", "pcm_s32le", "pcm_f32le", "pcm_f64le"};
  for (const char *codec : codecs) {
    std::string path = dir.file(std::string(codec) + ".wav");
    // Fatal, because the later steps all read this file.
    ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 3 -c:a " +
                                std::string(codec),
                            path))
        << "the ffmpeg tool is needed";
    std::string info = test_run_command("soxi -c '" + path + "'");
    // A second tool confirms that the file really has 3 channels; output that is no number becomes
    // 0 and fails here.
    EXPECT_EQ(atoi(info.c_str()), 3) << codec;
    int ch = 0;
    std::vector<float> want = test_ffmpeg_f32(path, true, &ch);
    wick_clip clip = {};
    char msg[96];
    ASSERT_EQ(wick_audio_decode(path.c_str(), &clip, nullptr, msg, sizeof msg), 0) << codec << msg;
    EXPECT_EQ(clip.channels, 3);
    EXPECT_EQ(clip.rate, 44100);
    // Has to be fatal: the loop below indexes the clip by the size of the other decode.
    ASSERT_EQ((size_t)(clip.frames * clip.channels), want.size()) << codec;
    // Keeping only the largest difference gives one failure for a codec instead of one for each
    // bad sample. A single 16-bit step is about 3.05e-5, some thirty times the limit.
    float worst = 0;
    for (size_t i = 0; i < want.size(); i++) worst = std::max(worst, std::fabs(clip.samples[i] - want[i]));
    // Both scale by the same powers of two; only u8 and s16 rounding of the tool's own path differ.
    EXPECT_LE(worst, 1e-6f) << codec;
    wick_clip_free(&clip);
  }
}
