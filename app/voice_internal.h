// The voice's pieces that tests reach: the manifest scan, the WAV reader and normaliser, the word and
// mouth timeline, and an injectable millisecond clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Limits, each for a reason:
enum {
  VOICE_LATENCY_MS = 60,            // the audio device's delay before the first sample is heard
  VOICE_MAX_FILE = 67108863,        // largest readable recording or manifest (64 MiB - 1)
  VOICE_TARGET_PEAK = 26000,        // normalised peak, of 32767
  VOICE_MAX_GAIN = 60,              // a nearly silent recording is raised at most this much
  VOICE_MAX_LINE_CHARS = 600,       // longer lines are not spoken
};

struct voice_entry {
  std::string text;
  std::string file;              // a bare file name inside the voice folder
  std::vector<int32_t> offsets;  // word starts, bytes into text
  std::vector<int32_t> times;    // word starts, milliseconds
};

// The tolerant manifest scan: entries with a text, a bare file name and at least two marks.
std::vector<voice_entry> voice_parse_manifest(const std::string &text);
// One JSON string at pos (the opening quote); pos ends after the closing quote. False when cut.
bool voice_json_string(const std::string &text, size_t *pos, std::string *out);

struct voice_pcm {
  const uint8_t *data = nullptr;  // the samples: little-endian 16-bit, possibly at an odd address
  int64_t count = 0;
  int32_t rate = 0;
};
// The chunk walk of a RIFF/WAVE file: true for a mono 16-bit file with samples.
bool voice_wav_parse(const std::vector<uint8_t> &file, voice_pcm *out);
// Peak normalisation of the samples, in place; returns the gain used.
double voice_normalise(uint8_t *samples, int64_t count);

// The word of a recording's marks at t milliseconds after the allowance: [offset, length] or -1.
void voice_word_at(const voice_entry &e, int64_t t, int32_t *offset, int32_t *length);

// Tests: the millisecond clock the timeline reads (null: the monotonic clock).
void voice_set_clock(int64_t (*now_ms)(void));
// Tests: the folder recordings are looked up in ("" to look again beside the program).
void voice_set_folder(const std::string &folder);
// Tests: whether the line now playing came from a recording (false: the speech engine).
bool voice_playing_recording(void);
