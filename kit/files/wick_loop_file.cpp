/*
 * Cuts a range of frames out of a clip, applies the gain and writes the result as a new WAV file.
 * The samples are copied to a buffer first, then a free name is claimed with an empty file, and
 * the writer fills that file. If the write fails after the claim, the placeholder is deleted
 * again.
 */
#include "kit/files/wick_loop_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/audio/wick_clip.h"
#include "kit/audio/wick_wav_write.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "platform/plat_rawfile.h"

namespace {

constexpr int kMaxCopies = 99;

// Reserves a name by creating it empty, so two exports (or two browsers) never pick the same one.
bool claim(const std::string &path) {
  plat_rawfile *f = plat_raw_create(path.c_str(), true);
  if (!f) return false;
  plat_raw_close(f);
  return true;
}

}  // namespace

int wick_loop_export_write(const wick_clip *clip, double start, double length, float gain, const char *folder,
                           const char *file_name, char *out_path, size_t size) {
  if (out_path && size) out_path[0] = 0;
  if (!clip || !clip->samples || clip->frames < 1 || clip->channels < 1 || !(clip->rate > 0)) return 0;
  if (!folder || !*folder || !file_name || !*file_name || !out_path || size == 0) return -1;
  int out_ch = clip->channels > 1 ? 2 : 1;
  // The start drops to a whole frame while the length rounds to the nearest: at 48000 Hz, a start
  // of 0.50001 s is frame 24000, and a length of 0.00001 s is 0 frames.
  double first = std::trunc(clip->rate * start);
  int64_t s = first > 0 ? (int64_t)first : 0;
  if (s >= clip->frames) return 0;
  double want = std::trunc(clip->rate * length + 0.5);
  // The cap keeps a huge length within int64_t before the cast; the next line trims it to the
  // clip's end.
  int64_t n = want > 0 ? (int64_t)std::fmin(want, 9e18) : 0;
  if (n > clip->frames - s) n = clip->frames - s;
  if (n < 1) return 0;
  float *buf = (float *)malloc((size_t)n * (size_t)out_ch * sizeof(float));
  if (!buf) return 0;
  // The source advances by the clip's own channel count, so channels past the second are skipped.
  for (int64_t j = 0; j < n; j++)
    for (int k = 0; k < out_ch; k++) buf[j * out_ch + k] = clip->samples[(s + j) * clip->channels + k] * gain;

  std::string name(file_name), stem = name, ext;
  size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".wav", is all stem, so its copy is ".wav (2)".
  if (dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  std::string dir(folder), path;
  bool claimed = false;
  for (int k = 1; k <= kMaxCopies && !claimed; k++) {
    path = plat_join(dir, k == 1 ? name : stem + " (" + std::to_string(k) + ")" + ext);
    if (path.size() > plat_path_max) break;
    claimed = claim(path);
  }
  int result = -1;
  // A path too long for out_path counts as a failure too, since the caller could not learn where
  // the file went.
  if (claimed && path.size() + 1 <= size &&
      wick_audio_write_wav_float(path.c_str(), buf, out_ch, n, clip->rate)) {
    memcpy(out_path, path.c_str(), path.size() + 1);
    result = 1;
  } else if (claimed) {
    plat_file_delete(path);
  }
  free(buf);
  return result;
}
