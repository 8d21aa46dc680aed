// Plays a video file as the media window does (a window, its renderer, one audio device whose
// callback mixes the player) for a number of seconds, then prints the player's figures and the
// process's CPU time:  video_play FILE SECONDS
#include <SDL.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "platform/plat_video.h"

static void pull(void *user, Uint8 *stream, int len) {
  SDL_memset(stream, 0, (size_t)len);
  plat_video_mix((plat_video *)user, (float *)stream, len / 8);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: video_play FILE SECONDS\n");
    return 2;
  }
  double seconds = atof(argv[2]);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;  // without it the player's clock is the wall's
  // The window first, as the media window exists before a video opens in it (the player starts at once).
  SDL_Window *win = SDL_CreateWindow("video", 0, 0, 1920, 1080, 0);
  SDL_Renderer *r = SDL_CreateRenderer(win, -1, 0);
  SDL_RenderClear(r);
  SDL_RenderPresent(r);
  plat_video_options o = {nullptr, 0, false, 48000};
  char err[256];
  plat_video *v = plat_video_open(argv[1], &o, err, sizeof err);
  if (!v) {
    fprintf(stderr, "cannot open: %s\n", err);
    return 1;
  }
  SDL_AudioSpec want = {}, got = {};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = pull;
  want.userdata = v;
  SDL_AudioDeviceID dev = audio ? SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0) : 0;
  if (dev) SDL_PauseAudioDevice(dev, 0);
  SDL_Texture *tex = nullptr;
  Uint64 start = SDL_GetTicks64();
  while ((SDL_GetTicks64() - start) / 1000.0 < seconds && plat_video_state(v) == PLAT_VIDEO_PLAYING) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}
    if (plat_video_update_texture(v, r, &tex)) {
      SDL_RenderClear(r);
      SDL_RenderCopy(r, tex, nullptr, nullptr);
      SDL_RenderPresent(r);
    }
    SDL_Delay(4);
  }
  double wall = (SDL_GetTicks64() - start) / 1000.0;
  plat_video_stats s = plat_video_get_stats(v);
  double position = plat_video_position(v);
  if (dev) SDL_CloseAudioDevice(dev);  // its callback thread ends before the player goes
  plat_video_close(v);
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  printf("wall %.2f s, position %.2f s, shown %ld, dropped %ld, A/V offset worst %.1f ms mean %.1f ms, cpu %.2f s (%.0f%%), audio %s\n",
         wall, position, s.shown, s.dropped, s.worst_offset * 1000, s.mean_offset * 1000, cpu, 100 * cpu / wall, dev ? "on" : "off");
  if (tex) SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(win);
  SDL_Quit();
  return 0;
}
