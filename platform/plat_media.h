// Decoding through FFmpeg (libavformat, libavcodec, libswresample), shaped as a source reader: open a
// file or an http(s) URL, list its audio streams, select one, ask for float or integer PCM at the
// stream's own rate and channels, and read decoded blocks with end, error and format-change flags.
// With the video player (plat_video_ff.cpp), the only place that includes FFmpeg headers.
//
// Safety: FFmpeg sniffs content, not names, and follows references inside playlists and redirects.
// Local files open only through the file protocol and a list of plain audio demuxers, so a ".mp3"
// that is really a playlist opens nothing else. Network sources open only http and https (through
// tcp and tls) with certificate and host name checks against the system's CA bundle, time limits on
// every read, and an interrupt flag that ends a stalled read.
#pragma once
#include <cstdint>

struct plat_media;

enum plat_media_kind { PLAT_MEDIA_LOCAL = 0, PLAT_MEDIA_NETWORK = 1 };
enum plat_media_subtype { PLAT_MEDIA_FLOAT = 0, PLAT_MEDIA_PCM = 1 };
enum plat_media_flags : uint32_t { PLAT_MEDIA_EOS = 1, PLAT_MEDIA_ERROR = 2, PLAT_MEDIA_FORMAT_CHANGED = 4 };

struct plat_media_stream {
  int32_t index;  // in the container
  uint32_t id;    // the container's identifier (mp4 track id, TS PID); index + 1 when it has none
};

struct plat_media_format {
  int32_t subtype;  // plat_media_subtype
  uint32_t channels, rate, bits, block;
};

// Start-up, once per thread in the callers' terms; nothing to do with FFmpeg unless a test asks it to fail.
bool plat_media_startup(void);
void plat_media_inject_startup_failure(bool on);  // tests

// quit may be null; any non-zero value (read atomically) ends a blocking open or read.
plat_media *plat_media_open(const char *path_or_url, plat_media_kind kind, const int32_t *quit);
void plat_media_close(plat_media *m);
int32_t plat_media_audio_streams(plat_media *m, plat_media_stream *out, int32_t max);  // in file order
int32_t plat_media_best_audio_stream(plat_media *m);                                    // -1 for none
bool plat_media_select(plat_media *m, int32_t index);  // opens its decoder
bool plat_media_request(plat_media *m, plat_media_subtype subtype);
bool plat_media_get_format(plat_media *m, plat_media_format *out);
int64_t plat_media_duration(plat_media *m);  // 100-nanosecond units, 0 when not announced
// One decoded block (valid until the next call) and flags. False only for a reader in no state to read.
bool plat_media_read(plat_media *m, const uint8_t **data, int64_t *bytes, uint32_t *flags);
bool plat_media_seek(plat_media *m, int64_t position_100ns);  // false when the source cannot seek

// The CA bundle network sources are checked against (the system's by default; tests use their own CA).
void plat_media_set_ca_file(const char *path);
