/*
 * Sorts a path into audio, video, image or other by the text after its last dot alone, without
 * opening the file.
 */
#include "kit/files/wick_places.h"

#include <cstring>
#include <strings.h>

// The list must end in nullptr, which is what stops the loop; case is ignored, so "WAV" matches
// "wav".
static bool in_list(const char *ext, const char *const *list) {
  for (; *list; ++list)
    if (strcasecmp(ext, *list) == 0) return true;
  return false;
}

int wick_file_kind(const char *path) {
  static const char *const audio[] = {"wav", "wave", "mp3", "m4a", "aac", "flac", "wma", "aif", "aiff", "caf",
                                      "ogg", "opus", "oga", "ape", "wv",  "dsf",  "mid", "midi", nullptr};
  static const char *const video[] = {"mp4", "mkv", "mov", "avi", "webm", "wmv", "m4v",
                                      "flv", "mpg", "mpeg", "ts", "m2ts", "ogv", "3gp", nullptr};
  static const char *const image[] = {"png", "jpg", "jpeg", "jfif", "bmp", "gif", "webp", "ico",
                                      "tif", "tiff", "heic", "heif", "avif", "svg", "psd", "cr2",
                                      "nef", "arw", "dng", "tga", "exr", "hdr", nullptr};
  if (!path || !*path) return WICK_KIND_OTHER;
  const char *dot = strrchr(path, '.');
  const char *slash = strrchr(path, '/');
  // A dot before the last slash belongs to a folder: "/a.b/readme" has no extension and counts as
  // other.
  if (!dot || (slash && dot < slash)) return WICK_KIND_OTHER;
  const char *ext = dot + 1;
  // A name ending in a dot, or more than 8 characters after it, skips the table searches.
  if (!*ext || strlen(ext) > 8) return WICK_KIND_OTHER;
  if (in_list(ext, audio)) return WICK_KIND_AUDIO;
  if (in_list(ext, video)) return WICK_KIND_VIDEO;
  if (in_list(ext, image)) return WICK_KIND_IMAGE;
  return WICK_KIND_OTHER;
}
