// Splitting a WAV take in two without losing the original: the original's content is kept under a
// second name beside it while the split rewrites the file, then moved to the trash, where the user
// can restore it. Depends on kit/audio/wick_wav_write, platform/ (trash, files).
#pragma once
#include <cstddef>

// The answer of wick_audio_split_wav (0, -1, -2, -3), with the second part's path in new_path. The
// original goes to the trash only after a successful split; when the trash refuses it, it stays
// beside the file as "<name> before split.wav" and *kept_beside is set. A split that fails leaves
// the file as it was and no copy behind. -1 as well when no copy could be made: nothing is split then.
int wick_split_keeping_original(const char *path, double time_s, char *new_path, size_t size, bool *kept_beside);
// The name of the kept copy: "<stem> before split<ext>", then "... before split 2" up to 99 while
// taken. False when every name is taken or the path is too long.
bool wick_split_keep_name(const char *path, int number, char *out, size_t size);
