// WAV split and writers: cutting a PCM or float WAV in two at a zero crossing with short fades, the
// 32-bit float WAV writer, and the rewrite of a file from its own header and new sample data.
// The split works on the file's raw bytes and keeps its sample format. Depends on platform/ files.
#pragma once
#include <cstddef>
#include <cstdint>

// One sample of the file's own format.
double wick_audio_sample_get(const unsigned char *p, int bits, bool is_float);
void wick_audio_sample_set(unsigned char *p, int bits, bool is_float, double value);  // PCM clamped, rounded
double wick_audio_frame_sum(const unsigned char *data, int64_t frame, int block, int channels, int bits,
                            bool is_float);

// 0 done (second part's path in out_path; *split_s the chosen time when given), -1 bad arguments, an
// unreadable or too large file, no free name or a failed write, -2 not a WAV the split handles, -3 the
// time is within a hundredth of a second of an end. out_len is at least 8.
int wick_audio_split_wav(const char *path, double time_s, char *out_path, size_t out_len, double *split_s);
// The second part's name: a HHMMSS stamp in the name advanced by the split time, else "-2", then
// "-N" up to 99 while taken. False when every name is taken or the name does not fit in out.
bool wick_audio_split_name(const char *path, double split_s, char *out, size_t out_len);

// A 32-bit float WAV (58-byte header with a fact chunk). An existing file of that name is replaced
// whole (written beside it and moved over it), never written through in place.
bool wick_audio_write_wav_float(const char *path, const float *samples, int channels, int64_t frames,
                                double rate);
// header: the source's bytes before its data chunk header; sizes patched. Creates or truncates.
bool wick_audio_rewrite_wav(const char *path, const unsigned char *header, size_t header_len,
                            const unsigned char *data, size_t data_len);
