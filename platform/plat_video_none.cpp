// Builds without a video player: every open fails with a reason.
#include <cstdio>

#include "platform/plat_video.h"

// The text is cut to fit cap and always terminated; a null err or a zero cap just loses the
// reason.
static plat_video *refuse(char *err, size_t cap) {
  if (err && cap) std::snprintf(err, cap, "%s", "NO VIDEO PLAYER");
  return nullptr;
}
plat_video *plat_video_open(const char *, const plat_video_options *, char *err, size_t cap) { return refuse(err, cap); }
bool plat_video_vlc_available(void) { return false; }
plat_video *plat_video_open_vlc(const char *, const plat_video_options *, char *err, size_t cap) {
  return refuse(err, cap);
}
// Both opens return null here, so the calls below take any pointer, null included, and never look
// at it.
void plat_video_close(plat_video *) {}
void plat_video_play(plat_video *) {}
void plat_video_pause(plat_video *) {}
void plat_video_stop(plat_video *) {}
bool plat_video_seek(plat_video *, double) { return false; }
double plat_video_duration(const plat_video *) { return 0; }
double plat_video_position(const plat_video *) { return 0; }
// Reports the empty state rather than stopped, with no error, as no video was ever opened.
int plat_video_state(const plat_video *) { return PLAT_VIDEO_EMPTY; }
int plat_video_error(const plat_video *) { return 0; }
void plat_video_set_volume(plat_video *, float) {}
// The width and height are left unwritten, so callers must check the result first.
bool plat_video_size(const plat_video *, int *, int *) { return false; }
bool plat_video_update_texture(plat_video *, SDL_Renderer *, SDL_Texture **) { return false; }
void plat_video_mix(plat_video *, float *, int) {}
