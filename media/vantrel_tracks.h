// The track list beside a video: "<media path>.tracks.json", read as bytes (not parsed as JSON),
// says which of the video's audio streams play.
#pragma once

enum { VANTREL_MAX_TRACKS = 32 };

// One byte per track (1 on, 0 off) in the order the file lists them, at most max (and at most
// VANTREL_MAX_TRACKS). Returns the count: 0 when the file does not exist or names no track.
int vantrel_read_tracks(const char *media_path, unsigned char *flags, int max);
// The same rule over text already read (the first 8191 bytes count).
int vantrel_parse_tracks(const char *text, int len, unsigned char *flags, int max);
// Track flags to per-stream flags in file order: the first track listed is the last audio stream.
void vantrel_tracks_to_streams(const unsigned char *tracks, int n, unsigned char *streams);
