// espeak-ng in its synchronous retrieval mode: samples and word events come back through the
// callback on this thread before espeak_Synth returns.
#include "platform/plat_speech.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>

namespace {

int g_rate;  // the engine's sample rate; not above 0 when it could not start
bool g_tried;

struct collecting {
  plat_speech *out;
  const char *line;
  size_t line_len;
};

// Byte offset of the code point at a 0-based index of a UTF-8 line (the line's end when past it).
int32_t byte_of_code_point(const char *line, size_t len, int index) {
  size_t i = 0;
  for (int n = 0; i < len && n < index; ++n) {
    ++i;
    while (i < len && ((unsigned char)line[i] & 0xC0) == 0x80) ++i;
  }
  return (int32_t)i;
}

// The line being synthesised: synthesis is synchronous and on this thread, so one is enough.
collecting *g_collecting;

int on_synth(short *wav, int count, espeak_EVENT *events) {
  collecting *c = g_collecting;
  if (!c) return 0;
  if (wav && count > 0) c->out->samples.insert(c->out->samples.end(), wav, wav + count);
  for (espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type != espeakEVENT_WORD || e->text_position <= 0) continue;
    // Positions are 1-based code points of the line.
    int32_t from = byte_of_code_point(c->line, c->line_len, e->text_position - 1);
    int32_t to = byte_of_code_point(c->line, c->line_len, e->text_position - 1 + (e->length > 0 ? e->length : 0));
    c->out->words.push_back({from, to - from, e->audio_position});
  }
  return 0;
}

}  // namespace

bool plat_speech_available(void) {
  if (!g_tried) {
    g_tried = true;
    g_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (g_rate > 0) {
      espeak_SetSynthCallback(on_synth);
      if (espeak_SetVoiceByName("en") != EE_OK) espeak_SetVoiceByName("default");
    }
  }
  return g_rate > 0;
}

bool plat_speech_synth(const char *line, plat_speech *out) {
  if (!out) return false;
  *out = plat_speech{};
  if (!line || !*line || !plat_speech_available()) return false;
  collecting c{out, line, std::strlen(line)};
  out->sample_rate = g_rate;
  g_collecting = &c;
  espeak_ERROR err = espeak_Synth(line, c.line_len + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  if (err == EE_OK) espeak_Synchronize();
  g_collecting = nullptr;
  if (err != EE_OK) {
    *out = plat_speech{};
    return false;
  }
  if (out->samples.empty()) {
    *out = plat_speech{};
    return false;
  }
  return true;
}
