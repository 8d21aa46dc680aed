// Video players behind one interface: the picture goes into a streaming texture the caller draws,
// the sound is added into the caller's audio callback.
#pragma once
#include <cstddef>

struct SDL_Renderer;
struct SDL_Texture;
struct plat_video;

enum { PLAT_VIDEO_EMPTY = 0, PLAT_VIDEO_STOPPED = 1, PLAT_VIDEO_PLAYING = 2, PLAT_VIDEO_PAUSED = 3,
       PLAT_VIDEO_SHUTDOWN = 4 };

struct plat_video_options {
  const unsigned char *track_on;  // one byte per audio stream in file order, 1 = mixed; nullptr = no track list
  int track_count;
  bool remote;   // a URL from the web: demuxer and protocol whitelist
  int mix_rate;  // the caller's device rate
};

// Synchronous: fails at once (unreadable, no video stream, refused) with a reason in err.
plat_video *plat_video_open(const char *path_or_url, const plat_video_options *o, char *err, size_t err_cap);
bool plat_video_vlc_available(void);
plat_video *plat_video_open_vlc(const char *path_or_url, const plat_video_options *o, char *err, size_t err_cap);
void plat_video_close(plat_video *v);  // nullptr is fine
void plat_video_play(plat_video *v);
void plat_video_pause(plat_video *v);
void plat_video_stop(plat_video *v);  // STOPPED, position 0
bool plat_video_seek(plat_video *v, double seconds);
double plat_video_duration(const plat_video *v);  // seconds, 0 unknown
double plat_video_position(const plat_video *v);
int plat_video_state(const plat_video *v);  // the end of the media gives STOPPED
int plat_video_error(const plat_video *v);  // non-zero once playback failed
void plat_video_set_volume(plat_video *v, float volume);  // 0..1
bool plat_video_size(const plat_video *v, int *w, int *h);
// UI thread: the newest due frame into *tex; true when the picture changed.
bool plat_video_update_texture(plat_video *v, SDL_Renderer *r, SDL_Texture **tex);
// Audio thread: adds the video's sound (interleaved stereo float at mix_rate) into out. Lock-free.
void plat_video_mix(plat_video *v, float *out, int frames);
