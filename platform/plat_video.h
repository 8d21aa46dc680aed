// Video players behind one interface: the picture goes into a streaming texture the caller draws,
// the sound is added into the caller's audio callback (the program keeps one audio device).
//
// The primary player is built on FFmpeg: a demuxing thread, a video decoding thread (frames to RGBA)
// and an audio decoding thread that sums the selected audio streams into a lock-free ring. Audio is
// the master clock while the caller's device pulls it; otherwise the clock follows wall time.
// The fallback is libvlc, loaded at run time by its soname and drawn through its memory callbacks.
//
// Safety: local paths open through the file protocol only; URLs (and anything opened as remote)
// through http/https only, and both through a list of plain container demuxers, so a file or a
// response that is really a playlist or a concat script opens nothing else.
#pragma once
#include <cstddef>

struct SDL_Renderer;
struct SDL_Texture;
struct plat_video;

enum { PLAT_VIDEO_EMPTY = 0, PLAT_VIDEO_STOPPED = 1, PLAT_VIDEO_PLAYING = 2, PLAT_VIDEO_PAUSED = 3,
       PLAT_VIDEO_SHUTDOWN = 4 };

struct plat_video_options {
  // One byte per audio stream in file order, 1 = mixed. Applied only when track_count equals the
  // number of audio streams; otherwise (and with nullptr) the file's default audio stream plays.
  const unsigned char *track_on;
  int track_count;
  bool remote;   // a URL from the web: demuxer and protocol whitelist
  int mix_rate;  // the caller's device rate (0: 48000)
};

// Synchronous: fails at once (unreadable, no video stream, refused) with a reason in err.
// A player that opens starts playing.
plat_video *plat_video_open(const char *path_or_url, const plat_video_options *o, char *err, size_t err_cap);
bool plat_video_vlc_available(void);  // dlopen("libvlc.so.5"), tried once per process
plat_video *plat_video_open_vlc(const char *path_or_url, const plat_video_options *o, char *err, size_t err_cap);
// Joins every thread; nullptr is fine. The caller's audio callback must not be inside
// plat_video_mix for this player meanwhile (lock the device around it).
void plat_video_close(plat_video *v);
void plat_video_play(plat_video *v);   // from STOPPED starts again at 0
void plat_video_pause(plat_video *v);
void plat_video_stop(plat_video *v);   // STOPPED, position 0
bool plat_video_seek(plat_video *v, double seconds);
double plat_video_duration(const plat_video *v);  // seconds, 0 unknown
double plat_video_position(const plat_video *v);
int plat_video_state(const plat_video *v);  // the end of the media gives STOPPED; EMPTY for nullptr
int plat_video_error(const plat_video *v);  // non-zero once playback failed (libvlc's error state too)
void plat_video_set_volume(plat_video *v, float volume);  // 0..1
bool plat_video_size(const plat_video *v, int *w, int *h);
// UI thread: uploads the newest due frame into *tex (made or remade as a streaming texture of the
// picture's size); true when the picture changed.
bool plat_video_update_texture(plat_video *v, SDL_Renderer *r, SDL_Texture **tex);
// Audio callback thread: ADDS the video's sound (interleaved stereo float at mix_rate) into out. Lock-free.
void plat_video_mix(plat_video *v, float *out, int frames);

// Playback figures since open: frames shown, frames decoded but never shown because they were late,
// and the largest and the mean distance (seconds) between a shown frame's time and the clock when it
// was shown (the primary player only).
struct plat_video_stats {
  long shown, dropped;
  double worst_offset, mean_offset;
};
plat_video_stats plat_video_get_stats(const plat_video *v);

// Tests only: the library name the fallback loads (before the first plat_video_vlc_available).
void plat_video_vlc_set_soname(const char *soname);
