/*
 * Turns a track list into on/off flags by searching its bytes for literal key patterns, and
 * reverses those flags into stream order. The file reader hands its bytes to the text parser, so
 * both follow the same limits.
 */
#include "media/vantrel_tracks.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {
constexpr int kReadLimit = 8191;
constexpr std::string_view kCapture = "\"capture\"";
constexpr std::string_view kKind = "\"kind\":\"";
}  // namespace

int vantrel_parse_tracks(const char *text, int len, unsigned char *flags, int max) {
  if (!text || len <= 0 || !flags || max <= 0) return 0;
  if (max > VANTREL_MAX_TRACKS) max = VANTREL_MAX_TRACKS;
  std::string_view s(text, (size_t)(len < kReadLimit ? len : kReadLimit));
  size_t cut = s.find(kCapture);
  // Kinds after the first "capture" key add no flags.
  if (cut != std::string_view::npos) s = s.substr(0, cut);
  int n = 0;
  for (size_t at = s.find(kKind); at != std::string_view::npos && n < max; at = s.find(kKind, at + 1)) {
    std::string_view value = s.substr(at + kKind.size());
    // Only four characters are compared, so "stems" gives 0 as well.
    flags[n++] = value.substr(0, 4) == "stem" ? 0 : 1;
  }
  return n;
}

int vantrel_read_tracks(const char *media_path, unsigned char *flags, int max) {
  if (!media_path || !*media_path) return 0;
  std::string name = std::string(media_path) + ".tracks.json";
  FILE *f = fopen(name.c_str(), "rb");
  if (!f) return 0;
  char buf[kReadLimit];
  size_t got = fread(buf, 1, sizeof buf, f);
  fclose(f);
  return vantrel_parse_tracks(buf, (int)got, flags, max);
}

void vantrel_tracks_to_streams(const unsigned char *tracks, int n, unsigned char *streams) {
  // With n = 3, tracks[0] lands in streams[2]; the two arrays must not overlap.
  for (int k = 0; k < n; k++) streams[n - 1 - k] = tracks[k];
}
