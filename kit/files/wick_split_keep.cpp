/*
 * Splits a WAV file while a full copy of it waits under a free name beside it. One function only
 * builds candidate names; the other tries them against the disk, copies, splits, then deletes the
 * copy after a failure or passes it to the trash after success.
 */
#include "kit/files/wick_split_keep.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kit/audio/wick_wav_write.h"
#include "platform/plat_file.h"
#include "platform/plat_file_keep.h"
#include "platform/plat_paths.h"
#include "platform/plat_trash.h"

bool wick_split_keep_name(const char *path, int number, char *out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = 0;
  if (!path || !*path || number < 1) return false;
  std::string p(path);
  size_t slash = p.rfind('/');
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = p.rfind('.');
  // A dot in a folder name, or one that starts the file name, begins no extension: "/a.b/take"
  // becomes "/a.b/take before split".
  if (dot == std::string::npos || dot <= name_at) dot = p.size();
  std::string keep = p.substr(0, dot) + " before split";
  if (number > 1) keep += " " + std::to_string(number);
  keep += p.substr(dot);
  if (keep.size() > plat_path_max || keep.size() - name_at > 255 || keep.size() + 1 > size) return false;
  memcpy(out, keep.c_str(), keep.size() + 1);
  return true;
}

int wick_split_keeping_original(const char *path, double time_s, char *new_path, size_t size, bool *kept_beside) {
  if (kept_beside) *kept_beside = false;
  if (new_path && size) new_path[0] = 0;
  if (!path || !*path || !new_path || size < 8) return -1;
  char keep[4100];
  bool kept = false;
  for (int k = 1; k <= 99 && !kept; k++) {
    if (!wick_split_keep_name(path, k, keep, sizeof keep)) return -1;
    if (plat_file_exists(keep)) continue;
    // When the copy fails but the name exists by now, the next number is tried.
    kept = plat_file_keep_copy(path, keep);
    if (!kept && !plat_file_exists(keep)) return -1;  // no copy can be made here: do not split
  }
  if (!kept) return -1;
  int r = wick_audio_split_wav(path, time_s, new_path, size, nullptr);
  if (r != 0) {
    plat_file_delete(keep);
    return r;
  }
  if (!plat_trash(keep, nullptr) && kept_beside) *kept_beside = true;
  return 0;
}
