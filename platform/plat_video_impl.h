// What the two players share behind plat_video.h: one record per open video, the primary player's
// or the fallback's half filled in, and the pieces both hand their output through.
#pragma once
#include <atomic>
#include <cstring>

#include "platform/plat_video.h"
#include "platform/plat_video_frames.h"
#include "platform/plat_video_ring.h"

struct plat_video_ff;
struct plat_video_vlc;

struct plat_video {
  plat_video_ff *ff = nullptr;
  plat_video_vlc *vlc = nullptr;
  plat_video_frames frames;
  plat_video_ring ring;
  int mix_rate = 48000;
  std::atomic<int> state{PLAT_VIDEO_STOPPED};
  std::atomic<int> error{0};
  std::atomic<float> volume{1.0f};
  std::atomic<int64_t> last_pull_ns{0};  // when the audio callback last asked (steady clock)
};

int64_t plat_video_now_ns(void);
inline bool plat_video_is_url(const char *s) { return strstr(s, "://") != nullptr; }
inline bool plat_video_is_http_url(const char *u) {
  return strncmp(u, "http://", 7) == 0 || strncmp(u, "https://", 8) == 0;
}
void plat_video_copy_error(char *err, size_t cap, const char *text);

// The primary player (plat_video_ff.cpp).
plat_video_ff *plat_video_ff_open(plat_video *v, const char *path_or_url, const plat_video_options *o, char *err,
                                  size_t err_cap);
void plat_video_ff_close(plat_video_ff *f);
void plat_video_ff_play(plat_video *v);
void plat_video_ff_pause(plat_video *v);
void plat_video_ff_stop(plat_video *v);
bool plat_video_ff_seek(plat_video *v, double seconds);
double plat_video_ff_duration(const plat_video *v);
double plat_video_ff_position(plat_video *v);
void plat_video_ff_refresh(plat_video *v);  // notices the end
bool plat_video_ff_size(const plat_video *v, int *w, int *h);
bool plat_video_ff_update_texture(plat_video *v, SDL_Renderer *r, SDL_Texture **tex);

// Opens as the primary player would and demuxes and decodes everything on the calling thread.
struct plat_video_scan_result {
  bool opened;
  long packets, pictures, sound_blocks;
};
plat_video_scan_result plat_video_scan(const char *path, bool remote);

// The fallback (plat_video_vlc.cpp).
plat_video_vlc *plat_video_vlc_open(plat_video *v, const char *path_or_url, const plat_video_options *o, char *err,
                                    size_t err_cap);
void plat_video_vlc_close(plat_video_vlc *p);
void plat_video_vlc_play(plat_video *v);
void plat_video_vlc_pause(plat_video *v);
void plat_video_vlc_stop(plat_video *v);
bool plat_video_vlc_seek(plat_video *v, double seconds);
double plat_video_vlc_duration(const plat_video *v);
double plat_video_vlc_position(const plat_video *v);
void plat_video_vlc_refresh(plat_video *v);
bool plat_video_vlc_size(const plat_video *v, int *w, int *h);
