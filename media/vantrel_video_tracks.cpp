// The track list beside a video, for the player's audio-stream selection.
#include "media/vantrel_video.h"

int vantrel_video_tracks(const char *, unsigned char *, int) { return 0; }
