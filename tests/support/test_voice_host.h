// A playback host for tests: a voice rendered by a real SDL audio device on the disk driver, whose
// output lands in a raw float file (interleaved stereo, 48 kHz).
#pragma once
#include <string>

#include "kit/audio/wick_audio_out.h"
#include "kit/audio/wick_voice.h"

struct test_voice_host {
  wick_voice voice;
  wick_audio_out out{};
  std::string file;  // the device's output
  bool open = false;
  explicit test_voice_host(const std::string &out_file);
  ~test_voice_host();  // closes the device, then frees every clip the voice still holds
  void close();        // the device only (its file is then complete)
  // Waits (without a limit) until the device has run n more callbacks.
  void wait_callbacks(int n);
  test_voice_host(const test_voice_host &) = delete;
  test_voice_host &operator=(const test_voice_host &) = delete;
};
