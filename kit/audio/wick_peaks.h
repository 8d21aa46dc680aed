// Peaks for waveform overviews: the largest absolute sample over stretches of frames, normalised so
// that the loudest stretch is 1. From a decoded clip, from a WAV file streamed from disk into a fixed
// number of buckets, or from any supported file on a thread of its own (a peaks job) that publishes
// its peaks while it reads. Depends on wick_clip and the decoder front end.
#pragma once
#include <cstdint>

#include "kit/audio/wick_clip.h"

// The bucket accumulator behind wick_audio_wav_peaks (one per call, on the caller's stack).
struct wick_peaks_buckets {
  float *values;
  int32_t n;
  int32_t channels;
  double rate;
  int64_t frames;  // announced
  int64_t seen;
  int32_t done;    // buckets finished
  int64_t bucket_start, bucket_end, stride, next;
  float current_max;
  bool failed;     // no length announced, or more data than announced
};

struct wick_peaks;  // a job, shared by its owner and its thread

void wick_clip_peaks(const wick_clip *clip, float *values, int32_t n);
// 0 measured (values normalised, *duration in seconds), 1 not measured here (decode fully instead),
// -1 bad arguments or a reader failure, -3 cancelled.
int wick_audio_wav_peaks(const char *path, float *values, int32_t n, double *duration, const int32_t *cancel);

wick_peaks *wick_peaks_start(const char *path);  // null for an unsupported path or no thread
// 0 running, 1 done, -1 failed (also for a null job). Fills n normalised values.
int wick_peaks_get(wick_peaks *job, float *values, int32_t n, float *progress, double *duration);
void wick_peaks_release(wick_peaks *job);  // the owner's last word; the job may outlive it briefly

// The callbacks and steps the above are built from.
bool wick_peaks_bucket_begin(void *user, int32_t channels, double rate, int64_t frames);
bool wick_peaks_bucket_data(void *user, const float *samples, int64_t frames);
void wick_peaks_bucket_layout(wick_peaks_buckets *b);  // lays out bucket b->done
bool wick_peaks_on_begin(void *user, int32_t channels, double rate, int64_t frames);
bool wick_peaks_on_data(void *user, const float *samples, int64_t frames);
bool wick_peaks_append(wick_peaks *job, const float *peaks, int32_t count);  // under the job's lock
