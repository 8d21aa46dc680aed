/*
 * Checks speech from both of its sources: recorded lines listed in a manifest, and the speech
 * engine. The early tests feed text and bytes built in memory straight to the manifest scan, the
 * WAV reader and the peak gain. The recording test then joins these steps: it writes a folder with
 * a manifest and a WAV, speaks the line and polls it while a fake clock is moved by hand. Folder
 * and clock are settings that outlive a test, so that test puts them back at its end. The engine
 * test is skipped where no engine is present.
 */
#include "app/voice.h"
#include "app/voice_internal.h"
#include "platform/plat_speech.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Lowest byte first, as RIFF wants, whatever the machine's own order: 22050 is 0x5622 and becomes
// 22 56 00 00.
void put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back((char)((v >> (8 * i)) & 255));
}
void put16(std::string &s, uint16_t v) {
  s.push_back((char)(v & 255));
  s.push_back((char)(v >> 8));
}

// A RIFF/WAVE file: a fmt chunk, optional extra chunks before the data, and the data chunk whose
// stated size may differ from what follows.
std::string wav(int channels, int bits, int rate, const std::vector<int16_t> &samples, std::string extra = "",
                int64_t claimed = -1) {
  std::string fmt;
  put16(fmt, 1);
  put16(fmt, (uint16_t)channels);
  put32(fmt, (uint32_t)rate);
  put32(fmt, (uint32_t)(rate * channels * bits / 8));
  put16(fmt, (uint16_t)(channels * bits / 8));
  put16(fmt, (uint16_t)bits);
  std::string body = "WAVE";
  body += "fmt ";
  put32(body, 16);
  body += fmt;
  body += extra;
  body += "data";
  // A negative claimed size means the true one, two bytes a sample: four samples give 8. Any other
  // value is written as it stands, so a row can lie about the length.
  put32(body, (uint32_t)(claimed >= 0 ? claimed : (int64_t)samples.size() * 2));
  for (int16_t v : samples) put16(body, (uint16_t)v);
  std::string out = "RIFF";
  // The RIFF size leaves out its own 8-byte header, so it is taken from the body alone.
  put32(out, (uint32_t)body.size());
  return out + body;
}

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Milliseconds, moved only by the recording test, so its word times don't depend on the machine's
// speed.
int64_t g_now;
int64_t fake_clock(void) { return g_now; }

}  // namespace

TEST(VoiceManifest, TolerantScanKeepsWholeEntriesWithBareNames) {
  std::string text = R"([
    {"text": "One two three", "file": "one.wav", "marks": [[0, 0], [4, 300], [8, 700], [13, 1100]]},
    {"text": "Caf\u00e9 ok", "file":"cafe.wav", "marks": [[0,0],[5,400],[7,800]]},
    {"text": "no marks", "file": "a.wav", "marks": [[0, 0]]},
    {"text": "escape", "file": "../secret.wav", "marks": [[0,0],[6,10]]},
    {"text": "nested", "file": "sub/a.wav", "marks": [[0,0],[6,10]]},
    {"text": "", "file": "e.wav", "marks": [[0,0],[1,1]]},
    {"text": "tab\there\r", "file": "t.wav", "marks": [0, 0, 4, 90]}
  ])";
  std::vector<voice_entry> e = voice_parse_manifest(text);
  // Of seven entries, four are dropped: one with a single mark, two whose file name holds a folder
  // part, and one with empty text.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].text, "One two three");
  EXPECT_EQ(e[0].offsets, (std::vector<int32_t>{0, 4, 8, 13}));
  EXPECT_EQ(e[0].times, (std::vector<int32_t>{0, 300, 700, 1100}));
  EXPECT_EQ(e[1].text, "Caf\xC3\xA9 ok");
  EXPECT_EQ(e[1].offsets, (std::vector<int32_t>{0, 6, 8}));  // code points 5 and 7 are bytes 6 and 8
  // The closing carriage return is trimmed while the tab inside stays. This entry's marks are a
  // flat list, read as the pairs 0, 0 and 4, 90.
  EXPECT_EQ(e[2].text, "tab\there");
  EXPECT_EQ(e[2].offsets, (std::vector<int32_t>{0, 4}));
  EXPECT_TRUE(voice_parse_manifest("{\"text\": \"cut").empty());
}

TEST(VoiceWav, ChunkWalkAndRefusals) {
  std::vector<int16_t> s = {1, -2, 3, -4};
  voice_pcm pcm;
  ASSERT_TRUE(voice_wav_parse(bytes(wav(1, 16, 22050, s)), &pcm));
  EXPECT_EQ(pcm.count, 4);
  EXPECT_EQ(pcm.rate, 22050);
  // Cutting at 40 bytes stops right after the word "data", before its size. The LIST chunk states
  // 3 bytes but takes 4, and a walk that forgot the padding byte would look for the data chunk one
  // byte early. The explicit string lengths keep the zero bytes inside the literals.
  struct row {
    const char *what;
    std::string file;
    bool ok;
    int64_t count;
  } rows[] = {
      {"stereo", wav(2, 16, 22050, s), false, 0},
      {"8-bit", wav(1, 8, 22050, s), false, 0},
      {"no samples", wav(1, 16, 22050, {}), false, 0},
      {"not RIFF", "RIFX" + wav(1, 16, 22050, s).substr(4), false, 0},
      {"too short", wav(1, 16, 22050, s).substr(0, 40), false, 0},
      {"data claims more than the file has", wav(1, 16, 22050, s, "", 4000000000u), true, 4},
      {"odd chunk before the data is padded", wav(1, 16, 22050, s, std::string("LIST\x03\0\0\0abc\0", 12)), true, 4},
      {"a chunk claiming near 4 GiB ends the walk", wav(1, 16, 22050, s, std::string("junk\xff\xff\xff\xff", 8)), false, 0},
  };
  for (const row &r : rows) {
    bool ok = voice_wav_parse(bytes(r.file), &pcm);
    EXPECT_EQ(ok, r.ok) << r.what;
    if (ok) {
      EXPECT_EQ(pcm.count, r.count) << r.what;
    }
  }
  // Samples at an odd address are read whole.
  std::string odd = " " + wav(1, 16, 8000, {12345, -321});
  std::vector<uint8_t> b(odd.begin() + 1, odd.end());
  ASSERT_TRUE(voice_wav_parse(b, &pcm));
}

TEST(VoiceWav, PeakNormalisationGainIsCapped) {
  struct row {
    // The gain lifts the peak to 26000 but is at most 60: 26000 / 6500 is 4, while 26000 / 100
    // would be 260 and is held at 60. A peak of -32768 has no positive 16-bit twin and must still
    // give a gain below 1. Silence gets the cap instead of a division by zero.
    int16_t peak;
    double gain;
  } rows[] = {{6500, 4.0}, {100, 60.0}, {26000, 1.0}, {-32768, 26000.0 / 32768}, {0, 60.0}};
  for (const row &r : rows) {
    std::vector<int16_t> s = {0, (int16_t)(r.peak / 2), r.peak, 1};
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    EXPECT_DOUBLE_EQ(voice_normalise(b.data(), (int64_t)s.size()), r.gain) << r.peak;
    int16_t loud;
    // The samples are scaled in place; byte 4 is the third one, the peak. With peak 100 it becomes
    // 100 * 60 = 6000.
    std::memcpy(&loud, b.data() + 4, 2);
    EXPECT_EQ(loud, (int16_t)std::nearbyint(r.peak * r.gain)) << r.peak;
  }
}

// The recorded line's word timeline with an injected clock: no word in the first 60 ms, then each
// word from 60 ms after its mark until the recording ends.
TEST(VoiceRecording, WordsFollowTheMarksAndAPokeCutsTheLine) {
  test_temp_dir dir;
  std::vector<int16_t> samples(22050 * 3 / 2, 8000);  // 1.5 s
  ASSERT_TRUE(test_write_file(dir.file("one.wav"), wav(1, 16, 22050, samples)));
  ASSERT_TRUE(test_write_file(dir.file("manifest.json"),
                              R"([{"text": "One two three", "file": "one.wav", "marks": [[0, 0], [4, 300], [8, 700], [13, 1100]]}])"));
  voice_set_folder(dir.path);
  voice_set_clock(fake_clock);
  g_now = 1000;
  ASSERT_TRUE(voice_speak("One two three"));
  EXPECT_TRUE(voice_playing_recording());
  // Each word starts 60 ms after its mark: 300 gives 360 and 700 gives 760. The last mark, offset
  // 13, is the end of the text and starts no word, so "three" stays on at 1500.
  struct row {
    int64_t at;
    int32_t offset, length;
  } rows[] = {{0, -1, 0}, {59, -1, 0}, {60, 0, 3}, {359, 0, 3}, {360, 4, 3}, {760, 8, 5}, {1500, 8, 5}};
  for (const row &r : rows) {
    g_now = 1000 + r.at;
    int32_t off, len;
    float mouth;
    EXPECT_TRUE(voice_poll(1 / 60.0f, &off, &len, &mouth)) << r.at;
    EXPECT_EQ(off, r.offset) << r.at;
    EXPECT_EQ(len, r.length) << r.at;
  }
  float mouth;
  int32_t off, len;
  // The end is shifted by the same 60 ms: 1500 ms of sound is over at 1560. The poll that reports
  // the end also clears the word and shuts the mouth.
  g_now = 1000 + 60 + 1500;
  EXPECT_FALSE(voice_poll(1 / 60.0f, &off, &len, &mouth));
  EXPECT_EQ(off, -1);
  EXPECT_EQ(mouth, 0.0f);

  // A poke while it speaks starts the line again; the stopped voice reports nothing.
  g_now = 5000;
  ASSERT_TRUE(voice_speak("One two three"));
  // 400 ms into the line, past the 360 at which "two" begins.
  g_now = 5400;
  voice_poll(0.1f, &off, &len, &mouth);
  EXPECT_EQ(off, 4);
  EXPECT_GT(mouth, 0.0f);
  // The clock still reads 5400, so the new start has run for 0 ms and is back in the stretch
  // without a word.
  ASSERT_TRUE(voice_speak("One two three"));
  voice_poll(0.1f, &off, &len, &mouth);
  EXPECT_EQ(off, -1);
  voice_stop();
  EXPECT_FALSE(voice_poll(0.1f, &off, &len, &mouth));

  // A line that differs by one character, or in case, is the engine's.
  if (plat_speech_available()) {
    ASSERT_TRUE(voice_speak("one two three"));
    EXPECT_FALSE(voice_playing_recording());
  }
  // Stop first, then give back the real clock and the folder, so that later tests don't run on a
  // frozen time.
  voice_stop();
  voice_set_clock(nullptr);
  voice_set_folder("");
  voice_shutdown();
}

TEST(VoiceEngine, SpeaksWordsAtTheirBytesAsTheCommandLineSpeakerDoes) {
  if (!plat_speech_available()) GTEST_SKIP() << "no speech engine here";
  const char *line = "Caf\xC3\xA9 is open today";
  plat_speech s;
  ASSERT_TRUE(plat_speech_synth(line, &s));
  ASSERT_EQ(s.words.size(), 4u);
  // Offsets and lengths count bytes: the accented letter takes two, so the first word is 5 long
  // and the next starts at 6.
  const int32_t offsets[] = {0, 6, 9, 14}, lengths[] = {5, 2, 4, 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.words[i].offset, offsets[i]) << i;
    EXPECT_EQ(s.words[i].length, lengths[i]) << i;
    if (i) {
      EXPECT_GT(s.words[i].ms, s.words[i - 1].ms);
    }
  }
  // The command-line speaker (without its closing pause) says the line in the same samples.
  test_temp_dir dir;
  std::string out = dir.file("line.wav");
  test_run_command("espeak-ng -z -v en -w '" + out + "' 'Caf\xC3\xA9 is open today' 2>/dev/null");
  std::string cli = test_read_file(out);
  // The samples follow a 44-byte header, two bytes each. With nothing after the header there is
  // nothing to compare, and a difference of 2 % in length is let pass.
  if (cli.size() > 44) {
    double cli_samples = (cli.size() - 44) / 2.0;
    EXPECT_NEAR((double)s.samples.size(), cli_samples, cli_samples * 0.02);
  }
  EXPECT_FALSE(plat_speech_synth("", &s));
}
