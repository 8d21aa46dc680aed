// Exported loop files: one cell of a clip written as a 32-bit float WAV under a name no other export
// holds (the folder is wick_loops_folder's). Depends on kit/audio (clip, WAV writer), platform/ (paths, files).
#pragma once
#include <cstddef>
#include <cstdint>

struct wick_clip;

// The frames [start, start + length) seconds of clip times gain, its first two channels (mono stays
// mono), written into folder under file_name, or, when that name is taken, "name (2).wav" up to
// "(99)": an export never replaces another file. 1 written (its path in out_path), 0 nothing to
// write (under one frame, or no memory for it), -1 no free name or the write failed.
int wick_loop_export_write(const wick_clip *clip, double start, double length, float gain, const char *folder,
                           const char *file_name, char *out_path, size_t size);
