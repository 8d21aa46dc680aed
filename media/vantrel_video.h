// Video playback of the media window: the players' open, state and time calls as the window's
// frame, transport and loader use them. UI thread.
#pragma once
#include <cstddef>

struct vantrel_window;

bool vantrel_mfplay_open(vantrel_window *v);  // the primary player on `current`
bool vantrel_vlc_load(void);                   // whether the fallback player is usable (tried once)
double vantrel_mfplay_time(const vantrel_window *v, bool duration);  // seconds; 0 without a player
int vantrel_mfplay_state(const vantrel_window *v);                   // PLAT_VIDEO_*; EMPTY without one
// The track list beside a local video: one byte per audio stream (1 on), at most cap; 0 for none.
int vantrel_video_tracks(const char *path, unsigned char *on, int cap);
