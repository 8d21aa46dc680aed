// Speech synthesis on espeak-ng: a UTF-8 line to 16-bit mono samples with the byte range and start
// time of each spoken word. Synthesis runs to the end inside the call (a short line takes a few
// milliseconds). The engine is started once per process, on first use. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

struct plat_speech_word {
  int32_t offset, length;  // bytes of the line
  int32_t ms;              // start, milliseconds into the samples
};

struct plat_speech {
  std::vector<int16_t> samples;
  int32_t sample_rate = 0;
  std::vector<plat_speech_word> words;
};

// False when the engine cannot run here (tried once per process).
bool plat_speech_available(void);
// False for an empty line, a missing engine or a line that yields no sound.
bool plat_speech_synth(const char *line, plat_speech *out);
