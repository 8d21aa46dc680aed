// Texts of the cards, path rules and the card colour.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "kit/files/wick_takes_internal.h"
#include "platform/plat_paths.h"

namespace {

const char *file_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Compares only the first n bytes, and ignores letter case unless the platform's paths are
// case-exact.
bool prefix_matches(const char *path, const char *prefix, size_t n) {
  return plat_path_case_rule() == PLAT_CASE_EXACT ? strncmp(path, prefix, n) == 0
                                                  : strncasecmp(path, prefix, n) == 0;
}

}  // namespace

// Only the last dot of the file name counts, so a folder called "a.wav" does not make its files
// audio.
bool wick_takes_is_audio_path(const char *path) {
  static const char *const kinds[] = {"wav", "aif", "aiff", "flac", "mp3", "m4a", "aac", "ogg", "opus", "wma"};
  if (!path) return false;
  const char *dot = strrchr(file_name(path), '.');
  if (!dot) return false;
  for (const char *k : kinds)
    if (strcasecmp(dot + 1, k) == 0) return true;
  return false;
}

// Hashes the path bytes with FNV-1a and picks one of six colours, so a path gets the same colour
// on every run and a rename may change it. Each channel is scaled to 0..1: 0x2e is 46, giving
// about 0.18.
void wick_takes_card_color(const char *path, float out[4]) {
  static const uint32_t colours[6] = {0x2ec7b8, 0x8c2ebf, 0xcc4073, 0xd9802e, 0x80bf4d, 0x4da6d9};
  uint32_t h = 2166136261u;
  for (const unsigned char *p = (const unsigned char *)(path ? path : ""); *p; p++) h = (h ^ *p) * 16777619u;
  uint32_t c = colours[h % 6];
  out[0] = (float)((c >> 16) & 255) / 255.0f;
  out[1] = (float)((c >> 8) & 255) / 255.0f;
  out[2] = (float)(c & 255) / 255.0f;
  out[3] = 1;
}

// Wall-clock time in the same unit as a take's mtime, so the two can be subtracted for an age.
double wick_takes_now_ms(void) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

// With cap 0 this only tests whether the move would apply and fit, leaving path alone. Moving
// "/a/old" to "/b/newer" turns "/a/old/x.wav" into "/b/newer/x.wav".
bool wick_takes_reroot_path(char *path, size_t cap, const char *old_prefix, const char *new_prefix) {
  if (!path || !old_prefix || !*old_prefix || !new_prefix) return false;
  size_t n = strlen(old_prefix);
  // The match must end at a folder boundary, or "/a/older" would count as inside "/a/old". For the
  // same reason old_prefix must not end in a slash when it names a folder.
  if (!prefix_matches(path, old_prefix, n) || (path[n] != 0 && path[n] != '/')) return false;
  size_t rest = strlen(path + n), head = strlen(new_prefix);
  if (head + rest >= wick_takes_path_max) return false;
  if (cap == 0) return true;
  if (head + rest >= cap) return false;
  // The tail, with its zero, moves first; a longer new prefix would otherwise overwrite it.
  memmove(path + head, path + n, rest + 1);
  memcpy(path, new_prefix, head);
  return true;
}

// Zero or negative sizes give an empty text. KB are cut to whole numbers, so 1536 bytes read "1
// KB", while 1572864 read "1.5 MB".
void wick_fmt_size(int64_t bytes, char *out, size_t cap) {
  if (!out || !cap) return;
  out[0] = 0;
  if (bytes <= 0) return;
  if (bytes < 1024)
    snprintf(out, cap, "%lld B", (long long)bytes);
  else if (bytes < 1048576)
    snprintf(out, cap, "%lld KB", (long long)(bytes / 1024));
  else if (bytes < ((int64_t)1 << 30))
    snprintf(out, cap, "%.1f MB", (double)bytes / 1048576.0);
  else
    snprintf(out, cap, "%.2f GB", (double)bytes / 1073741824.0);
}

// Units are cut, not rounded: 90 seconds read "1 M". Times ahead of now also read "NOW", and from
// 14 days on the local month and day are shown instead.
void wick_fmt_age(double then_ms, double now_ms, char *out, size_t cap) {
  static const char *const months[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (!out || !cap) return;
  out[0] = 0;
  if (then_ms <= 0) return;
  double d = (now_ms - then_ms) / 1000.0;
  if (d < 60)
    snprintf(out, cap, "NOW");
  else if (d < 3600)
    snprintf(out, cap, "%d M", (int)(d / 60));
  else if (d < 86400)
    snprintf(out, cap, "%d H", (int)(d / 3600));
  else if (d < 1209600)
    snprintf(out, cap, "%d D", (int)(d / 86400));
  else {
    time_t secs = (time_t)(then_ms / 1000.0);
    tm local{};
    if (!localtime_r(&secs, &local) || local.tm_mon < 0 || local.tm_mon > 11) return;
    snprintf(out, cap, "%s %d", months[local.tm_mon], local.tm_mday);
  }
}

void wick_fmt_age_ago(double then_ms, double now_ms, char *out, size_t cap) {
  wick_fmt_age(then_ms, now_ms, out, cap);
  if (!out || !cap) return;
  // Only counted ages start with a digit, so "5 M" becomes "5 M AGO" while "NOW" and "MAR 4" stay
  // as they are. Without room for four letters and the zero, the text is left unchanged.
  size_t n = strlen(out);
  if (n >= 3 && out[0] >= '0' && out[0] <= '9' && n + 5 <= cap) memcpy(out + n, " AGO", 5);
}

void wick_fmt_duration(double seconds, char *out, size_t cap) {
  if (!out || !cap) return;
  out[0] = 0;
  // Written this way round so that NaN also gives an empty text.
  if (!(seconds > 0)) return;
  // Rounding before the split lets 59.6 become "1:00" rather than "0:60".
  long long s = (long long)(seconds + 0.5);
  snprintf(out, cap, "%lld:%02lld", s / 60, s % 60);
}
