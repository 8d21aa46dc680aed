// The track list beside a video, as the player's per-stream selection.
#include "media/vantrel_tracks.h"
#include "media/vantrel_video.h"

int vantrel_video_tracks(const char *path, unsigned char *on, int cap) {
  unsigned char tracks[VANTREL_MAX_TRACKS];
  int n = vantrel_read_tracks(path, tracks, cap < VANTREL_MAX_TRACKS ? cap : VANTREL_MAX_TRACKS);
  if (n > 0) vantrel_tracks_to_streams(tracks, n, on);
  return n;
}
