// The mascot's voice: the manifest of recordings, the WAV reader, speech through the platform's
// engine, one SDL audio queue for both, and the word and mouth timeline.
//
//   voice_speak: stop -> recording of the line? (manifest, WAV, normalise) -> else synthesise
//                -> queue the samples -> note the start
//   voice_poll:  t = now - start - latency -> over? -> word at t -> mouth from the samples at t
#include "app/voice.h"

#include "app/voice_internal.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_speech.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One spoken word: bytes of the line and the time it starts.
struct timed_word {
  int32_t offset, length;
  int64_t ms;
};

// All the state of the one voice. The samples pointer borrows from wav or speech, so neither
// vector may change while playing is true; voice_speak stops the sound before either is refilled.
struct voice_state {
  bool manifest_loaded;
  std::string folder;
  bool folder_set;  // a test chose the folder
  std::vector<voice_entry> entries;
  std::vector<uint8_t> wav;      // the playing recording, read whole and normalised in place
  std::vector<int16_t> speech;   // the playing synthesised line
  const uint8_t *samples;        // the playing samples (little-endian 16-bit)
  int64_t sample_count;
  int32_t sample_rate;
  bool playing;
  bool recording;                // the playing line came from a recording
  std::vector<timed_word> words;
  int64_t start_ms;
  SDL_AudioDeviceID device;
  int32_t device_rate;
  int32_t word_offset, word_length;
  float mouth;
};

// The values follow the declaration order of the fields, so a new field needs its value at the
// same place. The -1 is word_offset: no word yet.
voice_state g_voice{false, {}, false, {}, {}, {}, nullptr, 0, 0, false, false, {}, 0, 0, 0, -1, 0, 0};
int64_t (*g_clock)(void);

int64_t now_ms(void) { return g_clock ? g_clock() : (int64_t)SDL_GetTicks64(); }

int16_t sample_at(const uint8_t *samples, int64_t i) {
  int16_t v;
  std::memcpy(&v, samples + 2 * i, 2);  // samples may sit at odd addresses
  return (int16_t)SDL_SwapLE16((Uint16)v);
}

void reset_word(void) {
  g_voice.word_offset = -1;
  g_voice.word_length = 0;
  g_voice.mouth = 0;
}

// Pausing and clearing drops what is still queued, but the device stays open for the next line.
// The current word is left alone; callers that end a line follow this with reset_word.
void stop_sound(void) {
  if (g_voice.device) {
    SDL_PauseAudioDevice(g_voice.device, 1);
    SDL_ClearQueuedAudio(g_voice.device);
  }
  g_voice.playing = false;
}

// The device, opened at the rate of what is to play (SDL converts to what the hardware takes).
bool open_device(int32_t rate) {
  // A device is reused while the rate stays the same; a recording and the engine may differ in
  // rate, and then it is closed and reopened.
  if (g_voice.device && g_voice.device_rate == rate) return true;
  if (g_voice.device) SDL_CloseAudioDevice(g_voice.device);
  g_voice.device = 0;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = 1024;
  // No callback is set in the request, which is what lets SDL_QueueAudio feed the device. Allowing
  // no changes (the last 0) makes SDL convert, so the queue takes exactly the mono 16-bit samples
  // asked for.
  g_voice.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  g_voice.device_rate = g_voice.device ? rate : 0;
  return g_voice.device != 0;
}

// SDL copies the queued bytes, but voice_poll keeps reading the caller's samples for the mouth, so
// they must outlive the playback. On failure the timeline fields stay as they were and playing is
// not set.
bool play(const uint8_t *samples, int64_t count, int32_t rate) {
  if (count <= 0 || rate <= 0 || !open_device(rate)) return false;
  SDL_ClearQueuedAudio(g_voice.device);
  if (SDL_QueueAudio(g_voice.device, samples, (Uint32)std::min<int64_t>(count * 2, INT32_MAX)) != 0) return false;
  SDL_PauseAudioDevice(g_voice.device, 0);
  g_voice.samples = samples;
  g_voice.sample_count = count;
  g_voice.sample_rate = rate;
  g_voice.playing = true;
  g_voice.start_ms = now_ms();
  return true;
}

bool read_whole(const std::string &path, std::vector<uint8_t> *out) {
  std::string text;
  if (plat_file_read(path, &text, VOICE_MAX_FILE) != PLAT_READ_OK) return false;
  out->assign(text.begin(), text.end());
  return true;
}

// Beside the program first, then beside a build of it two folders up.
void load_manifest(void) {
  // Set before the search, so that a missing manifest is looked for once and not again for every
  // line. voice_set_folder clears it.
  g_voice.manifest_loaded = true;
  std::vector<std::string> folders;
  if (g_voice.folder_set) {
    folders.push_back(g_voice.folder);
  } else {
    std::string exe = plat_exe_dir();
    folders = {plat_join(exe, "voice/I"), plat_join(exe, "../../wickpane/voice/I")};
  }
  for (const std::string &f : folders) {
    std::string text;
    // A missing or empty manifest passes the search to the next folder. One that has text ends it,
    // even when no entry in it is usable.
    if (plat_file_read(plat_join(f, "manifest.json"), &text, VOICE_MAX_FILE) != PLAT_READ_OK || text.empty()) continue;
    g_voice.folder = f;
    g_voice.entries = voice_parse_manifest(text);
    return;
  }
}

// The line must equal an entry's text byte for byte, and the first of several equal entries wins.
// Any failure returns false, which sends voice_speak on to the engine.
bool play_recorded(const char *line) {
  if (!g_voice.manifest_loaded) load_manifest();
  const voice_entry *entry = nullptr;
  for (const voice_entry &e : g_voice.entries)
    if (e.text == line) {
      entry = &e;
      break;
    }
  if (!entry) return false;
  stop_sound();
  g_voice.wav.clear();
  voice_pcm pcm;
  if (!read_whole(plat_join(g_voice.folder, entry->file), &g_voice.wav) || !voice_wav_parse(g_voice.wav, &pcm)) {
    g_voice.wav.clear();
    return false;
  }
  // The samples lie inside g_voice.wav, which is not const, so writing through the cast is
  // allowed. This comes before play because SDL copies the samples when they are queued.
  voice_normalise(const_cast<uint8_t *>(pcm.data), pcm.count);
  if (!play(pcm.data, pcm.count, pcm.rate)) {
    g_voice.wav.clear();
    return false;
  }
  g_voice.recording = true;
  g_voice.words.clear();
  size_t n = std::min(entry->offsets.size(), entry->times.size());
  // Each word runs to the start of the next one less trailing spaces, so the last mark only closes
  // the last word. "Hi there" with offsets 0, 3, 8 gives two words: 0 with length 2 and 3 with
  // length 5.
  for (size_t i = 0; i + 1 < n; ++i) {
    int32_t from = entry->offsets[i], to = entry->offsets[i + 1];
    while (to > from && entry->text[(size_t)to - 1] == ' ') --to;
    g_voice.words.push_back({from, to - from, entry->times[i]});
  }
  return true;
}

bool speak_with_engine(const char *line) {
  size_t chars = 0;
  // Counts code points, not bytes: UTF-8 continuation bytes (10xxxxxx) are passed over, so a
  // two-byte letter counts once towards the limit.
  for (const char *c = line; *c; ++c) chars += ((unsigned char)*c & 0xC0) != 0x80;
  if (chars > VOICE_MAX_LINE_CHARS) return false;
  plat_speech s;
  if (!plat_speech_synth(line, &s)) return false;
  // Moved into the state before its address is taken: the local result ends with this function,
  // while voice_poll goes on reading the samples.
  g_voice.speech = std::move(s.samples);
  if (!play((const uint8_t *)g_voice.speech.data(), (int64_t)g_voice.speech.size(), s.sample_rate)) {
    g_voice.speech.clear();
    return false;
  }
  g_voice.recording = false;
  g_voice.words.clear();
  for (const plat_speech_word &w : s.words) g_voice.words.push_back({w.offset, w.length, w.ms});
  return true;
}

// Picks the last word that has started by t, so a word stays current through the pause after it.
// The walk stops at the first later word and therefore relies on ascending times. Before the first
// word the answer is -1 and 0.
void word_at(const std::vector<timed_word> &words, int64_t t, int32_t *offset, int32_t *length) {
  *offset = -1;
  *length = 0;
  for (const timed_word &w : words) {
    if (w.ms > t) break;
    *offset = w.offset;
    *length = w.length;
  }
}

}  // namespace

// ---------------------------------------------------------------- manifest

bool voice_json_string(const std::string &text, size_t *pos, std::string *out) {
  // On failure pos keeps its old value and out holds whatever was decoded up to there, so callers
  // must not use out after false.
  out->clear();
  size_t i = *pos + 1;
  while (i < text.size()) {
    char c = text[i++];
    if (c == '"') {
      *pos = i;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (i >= text.size()) break;
    char e = text[i++];
    if (e == 'n') {
      out->push_back('\n');
    } else if (e == 't') {
      out->push_back('\t');
    } else if (e == 'r') {
      // dropped
    } else if (e == 'u') {
      if (i + 4 > text.size()) break;
      uint32_t cp = 0;
      for (int k = 0; k < 4; ++k) {
        char h = text[i + k];
        int v = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
        if (v < 0) return false;
        cp = cp * 16 + (uint32_t)v;
      }
      i += 4;
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // no surrogate pairs: never invalid UTF-8
      // Encodes the code point in one to three UTF-8 bytes, enough for four hex digits. For
      // example 00E9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      if (cp < 0x80) {
        out->push_back((char)cp);
      } else if (cp < 0x800) {
        out->push_back((char)(0xC0 | (cp >> 6)));
        out->push_back((char)(0x80 | (cp & 0x3F)));
      } else {
        out->push_back((char)(0xE0 | (cp >> 12)));
        out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back((char)(0x80 | (cp & 0x3F)));
      }
    } else {
      out->push_back(e);
    }
  }
  return false;
}

// The name is joined to the voice folder, so separators of either kind and the dot names are
// refused to keep it inside. A zero byte would cut the path short in a C file call.
static bool bare_file_name(const std::string &f) {
  return !f.empty() && f != "." && f != ".." && f.find_first_of("/\\") == std::string::npos &&
         f.find('\0') == std::string::npos;
}

// One pass without a tree: keys count only at brace depth 1, and each opening brace starts a fresh
// entry. A string that is cut ends the scan, and the entries completed before it are still
// returned.
std::vector<voice_entry> voice_parse_manifest(const std::string &text) {
  std::vector<voice_entry> out;
  voice_entry cur;
  std::vector<int64_t> marks;
  int depth = 0;
  size_t i = 0;
  // Commas are not skipped. A value that happens to read "text" or "file" is followed by a comma
  // or brace, so it is not mistaken for a key.
  auto skip_gap = [&]() {
    while (i < text.size() && (text[i] == ' ' || text[i] == ':' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
      ++i;
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '{') {
      ++depth;
      cur = voice_entry{};
      marks.clear();
      ++i;
    } else if (c == '}') {
      // Marks are pairs of index and time. Four numbers are the least that make a word: one pair
      // to start it and one to end it.
      if (depth == 1 && !cur.text.empty() && bare_file_name(cur.file) && marks.size() >= 4) {
        // Code-point indexes of the text become byte offsets.
        for (size_t k = 0; k + 1 < marks.size(); k += 2) {
          // Steps over whole characters until the wanted index. In "é a" index 2 is byte 3,
          // because the first letter takes two bytes. An index past the end stops at the text's
          // size.
          int64_t want = marks[k], n = 0;
          size_t b = 0;
          while (b < cur.text.size() && n < want) {
            ++b;
            while (b < cur.text.size() && ((unsigned char)cur.text[b] & 0xC0) == 0x80) ++b;
            ++n;
          }
          cur.offsets.push_back((int32_t)b);
          cur.times.push_back((int32_t)std::min<int64_t>(marks[k + 1], INT32_MAX));
        }
        out.push_back(cur);
      }
      if (depth > 0) --depth;
      ++i;
    } else if (c == '"') {
      std::string name;
      if (!voice_json_string(text, &i, &name)) break;
      if (depth != 1) continue;
      skip_gap();
      if ((name == "text" || name == "file") && i < text.size() && text[i] == '"') {
        std::string value;
        if (!voice_json_string(text, &i, &value)) break;
        (name == "text" ? cur.text : cur.file) = value;
      } else if (name == "marks" && i < text.size() && text[i] == '[') {
        // Brackets are only counted to find the end, so nested pairs and a flat list read alike:
        // [[0,0],[3,250]] gives 0, 0, 3, 250.
        int brackets = 0;
        while (i < text.size()) {
          char m = text[i];
          if (m == '[') ++brackets;
          if (m == ']' && --brackets == 0) {
            ++i;
            break;
          }
          if (m >= '0' && m <= '9') {
            int64_t v = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
              // Digits stop being added once the value reaches INT32_MAX, so a very long number
              // cannot overflow the 64-bit v.
              if (v < INT32_MAX) v = v * 10 + (text[i] - '0');
              ++i;
            }
            marks.push_back(v);
            // The position is already on the character after the digits, which may be the closing
            // bracket; stepping again would miss it.
            continue;
          }
          ++i;
        }
      }
    } else {
      ++i;
    }
  }
  return out;
}

// ---------------------------------------------------------------- WAV

static uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
static uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// Walks the chunks up to the first "data", so "fmt " has to come before it. The result points into
// file, which must stay unchanged as long as the samples are used.
bool voice_wav_parse(const std::vector<uint8_t> &file, voice_pcm *out) {
  *out = voice_pcm{};
  const uint8_t *b = file.data();
  uint64_t size = file.size();
  if (size < 44 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return false;
  int channels = 0, bits = 0;
  int64_t rate = 0;
  bool have_data = false;
  // 64-bit arithmetic throughout: a chunk size near 4 GiB never wraps the walk.
  uint64_t at = 12;
  while (at + 8 <= size) {
    uint64_t len = le32(b + at + 4);
    const uint8_t *body = b + at + 8;
    if (len > size - (at + 8)) len = size - (at + 8);  // cut to what the file holds
    if (std::memcmp(b + at, "fmt ", 4) == 0 && len >= 16) {
      channels = le16(body + 2);
      rate = le32(body + 4);
      bits = le16(body + 14);
    } else if (std::memcmp(b + at, "data", 4) == 0) {
      out->data = body;
      // Two bytes a sample; an odd last byte is left out.
      out->count = (int64_t)(len / 2);
      have_data = true;
      break;
    }
    // Chunks are padded to an even length that their size field does not include: a 5-byte chunk
    // advances 8 + 5 + 1 = 14.
    at += 8 + len + (len & 1);
  }
  if (!have_data || channels != 1 || bits != 16 || rate <= 0 || rate > INT32_MAX || out->count < 1) {
    *out = voice_pcm{};
    return false;
  }
  out->rate = (int32_t)rate;
  return true;
}

// Scales so that the loudest sample lands on the target, up or down: a peak of 13000 gets gain 2,
// 32000 gets 0.8125, and 100 would need 260 but is held at 60. The peak starts at 1 so that
// silence does not divide by zero.
double voice_normalise(uint8_t *samples, int64_t count) {
  int32_t peak = 1;
  for (int64_t i = 0; i < count; ++i) peak = std::max(peak, std::abs((int32_t)sample_at(samples, i)));
  double gain = std::min((double)VOICE_MAX_GAIN, (double)VOICE_TARGET_PEAK / peak);
  for (int64_t i = 0; i < count; ++i) {
    double v = std::nearbyint(sample_at(samples, i) * gain);
    int16_t s = (int16_t)std::clamp(v, -32768.0, 32767.0);
    uint16_t le = SDL_SwapLE16((Uint16)s);
    std::memcpy(samples + 2 * i, &le, 2);
  }
  return gain;
}

// Applies the word rule of play_recorded to an entry directly, without a device or any playing
// state.
void voice_word_at(const voice_entry &e, int64_t t, int32_t *offset, int32_t *length) {
  std::vector<timed_word> words;
  size_t n = std::min(e.offsets.size(), e.times.size());
  for (size_t i = 0; i + 1 < n; ++i) {
    int32_t from = e.offsets[i], to = e.offsets[i + 1];
    while (to > from && e.text[(size_t)to - 1] == ' ') --to;
    words.push_back({from, to - from, e.times[i]});
  }
  word_at(words, t, offset, length);
}

// ---------------------------------------------------------------- speaking

bool voice_speak(const char *line) {
  // An empty or null line returns before anything is stopped, so the current line plays on.
  if (!line || !*line) return false;
  stop_sound();
  reset_word();
  if (play_recorded(line)) return true;
  return speak_with_engine(line);
}

// The position comes from the clock, not from the audio queue, so the end is noticed only when
// this is called. Each output pointer may be null.
bool voice_poll(float dt, int32_t *word_offset, int32_t *word_length, float *mouth) {
  bool speaking = false;
  if (g_voice.playing) {
    int64_t t = now_ms() - g_voice.start_ms - VOICE_LATENCY_MS;  // signed: negative at first
    // The index of the sample heard now: 500 ms at 22050 Hz is sample 11025. It is negative during
    // the latency allowance, when the window below starts at sample 0.
    int64_t s = (int64_t)g_voice.sample_rate * t / 1000;
    if (s >= g_voice.sample_count) {
      stop_sound();
      reset_word();
    } else {
      speaking = true;
      word_at(g_voice.words, t, &g_voice.word_offset, &g_voice.word_length);
      // A window of a fortieth of a second (25 ms), 551 samples at 22050 Hz, shortened at the end
      // of the line.
      int64_t from = std::max<int64_t>(0, s), to = std::min(g_voice.sample_count, from + g_voice.sample_rate / 40);
      double sum = 0;
      for (int64_t i = from; i < to; ++i) {
        double v = sample_at(g_voice.samples, i);
        sum += v * v;
      }
      double rms = to > from ? std::sqrt(sum / (double)(to - from)) : 0;
      // An RMS of a fifth of full scale, about 6554, already opens the mouth fully; 3277 opens it
      // half way.
      float target = (float)std::min(1.0, rms / 32768 * 5);
      float fall = g_voice.recording ? 12.0f : 9.0f;
      // The mouth opens at once but closes gradually. The exponential makes the closing
      // independent of the frame rate: at rate 12 and a 16 ms frame it covers about 17% of the
      // remaining distance.
      if (target > g_voice.mouth)
        g_voice.mouth = target;
      else
        g_voice.mouth += (target - g_voice.mouth) * (1 - std::exp(-fall * std::max(0.0f, dt)));
    }
  }
  if (word_offset) *word_offset = g_voice.word_offset;
  if (word_length) *word_length = g_voice.word_length;
  if (mouth) *mouth = speaking ? g_voice.mouth : 0;
  return speaking;
}

void voice_stop(void) {
  stop_sound();
  reset_word();
}

// The rate is zeroed with the device, so a later voice_speak opens a new one.
void voice_shutdown(void) {
  stop_sound();
  if (g_voice.device) SDL_CloseAudioDevice(g_voice.device);
  g_voice.device = 0;
  g_voice.device_rate = 0;
}

// The start time is not converted, so switch clocks before speaking, not during a line.
void voice_set_clock(int64_t (*clock)(void)) { g_clock = clock; }

void voice_set_folder(const std::string &folder) {
  g_voice.folder = folder;
  g_voice.folder_set = !folder.empty();
  g_voice.manifest_loaded = false;
  g_voice.entries.clear();
}

// The recording flag outlives its line, so it means something only together with playing.
bool voice_playing_recording(void) { return g_voice.playing && g_voice.recording; }
