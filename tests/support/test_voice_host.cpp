/*
 * Plays a voice through SDL's disk audio driver so that a test can inspect the output as a file.
 * The constructor leaves open false when the audio device cannot be had.
 */
#include "test_voice_host.h"

#include <SDL.h>
#include <cstdlib>

test_voice_host::test_voice_host(const std::string &out_file) : file(out_file) {
  wick_voice_init(&voice);
  // SDL reads these when the audio subsystem and device start, so they are set before both.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  open = wick_audio_out_open(&out, &voice);
  if (open)
    wick_audio_out_start(&out);
  else
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void test_voice_host::close() {
  if (open) wick_audio_out_close(&out);
  if (open) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  open = false;
}

test_voice_host::~test_voice_host() {
  // The device is closed first so that nothing renders the clips while they are detached and
  // freed.
  close();
  wick_clip *current = nullptr, *retired = nullptr;
  wick_voice_detach(&voice, &current, &retired);
  wick_voice_clip_destroy(current);
  wick_voice_clip_destroy(retired);
}

void test_voice_host::wait_callbacks(int n) {
  int64_t target = out.callbacks.load() + n;
  while (out.callbacks.load() < target) SDL_Delay(1);
}
