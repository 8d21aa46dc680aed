/*
 * Reduces audio to a row of peak heights by three routes. A decoded clip is walked in memory; a
 * WAV stream fills buckets whose edges follow from the announced length; a job appends peaks of a
 * fixed width from its own thread, and wick_peaks_get regroups them into the caller's n values at
 * each poll. The job's mutex guards what both threads touch, while the cancel flag, state and
 * reference count are atomic. A started job must be released once, and the last holder frees it.
 */
#include "kit/audio/wick_peaks.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <strings.h>
#include <thread>

#include "kit/audio/wick_chain.h"
#include "kit/audio/wick_decode.h"

namespace {

constexpr int64_t kStrideSpan = 4096;  // a bucket wider than this is sampled at a stride
constexpr int32_t kBatch = 512;        // peaks published under one short lock

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Takes the running maximum in m, so a stretch can be carried over several calls. NaN fails the
// comparison and is passed over, but infinity gets through, which is why callers filter the result
// with finite_or_zero.
float frame_max(const float *f, int32_t channels, float m) {
  for (int32_t c = 0; c < channels; c++) {
    float a = fabsf(f[c]);
    if (a > m) m = a;
  }
  return m;
}

void normalise(float *values, int32_t n) {
  float top = 0;
  for (int32_t i = 0; i < n; i++) top = values[i] > top ? values[i] : top;
  // An all-zero row stays as it is, which avoids dividing 0 by 0.
  if (top > 0)
    for (int32_t i = 0; i < n; i++) values[i] /= top;
}

}  // namespace

struct wick_peaks {
  char path[1024];
  int32_t cancel = 0;  // read by the decoder as the cancel flag (atomically)
  // One reference for the owner and one for the thread, counted before the thread exists, so
  // neither can free the job under the other.
  std::atomic<int32_t> references{2};
  std::atomic<int32_t> state{0};
  std::mutex lock;
  bool begun = false;
  int32_t channels = 0;
  double rate = 0;
  int64_t expected = -1;
  int64_t per_peak = 0;
  int64_t seen = 0;
  float *peaks = nullptr;
  int32_t count = 0, capacity = 0;
  float partial = 0;
  float running = 0;  // the data callback's carry (thread only)
  int64_t into_peak = 0;
};

void wick_clip_peaks(const wick_clip *clip, float *values, int32_t n) {
  if (!values || n <= 0) return;
  memset(values, 0, sizeof(float) * (size_t)n);
  if (!clip || !clip->samples || clip->frames <= 0 || clip->channels <= 0) return;
  int64_t frames = clip->frames;
  for (int32_t i = 0; i < n; i++) {
    // Neighbouring stretches share an edge, so no frame is missed or counted twice. Ten frames
    // over n = 4 give 0-2, 2-5, 5-7 and 7-10. With fewer frames than n some stretches are empty
    // and stay 0.
    int64_t a = (int64_t)i * frames / n, b = (int64_t)(i + 1) * frames / n;
    int64_t stride = b - a > kStrideSpan ? (b - a) / kStrideSpan : 1;
    float m = 0;
    for (int64_t k = a; k < b; k += stride) m = frame_max(clip->samples + k * clip->channels, clip->channels, m);
    values[i] = finite_or_zero(m);
  }
  normalise(values, n);
}

void wick_peaks_bucket_layout(wick_peaks_buckets *b) {
  b->bucket_start = (int64_t)b->done * b->frames / b->n;
  b->bucket_end = (int64_t)(b->done + 1) * b->frames / b->n;
  int64_t span = b->bucket_end - b->bucket_start;
  b->stride = span > kStrideSpan ? span / kStrideSpan : 1;
  b->next = b->bucket_start;
  b->current_max = 0;
}

bool wick_peaks_bucket_begin(void *user, int32_t channels, double rate, int64_t frames) {
  wick_peaks_buckets *b = (wick_peaks_buckets *)user;
  if (frames < 1 || channels < 1) {
    b->failed = true;
    return false;
  }
  b->channels = channels;
  b->rate = rate;
  b->frames = frames;
  b->seen = 0;
  b->done = 0;
  wick_peaks_bucket_layout(b);
  return true;
}

bool wick_peaks_bucket_data(void *user, const float *samples, int64_t k) {
  wick_peaks_buckets *b = (wick_peaks_buckets *)user;
  if (b->seen + k > b->frames) {
    b->failed = true;
    return false;
  }
  while (b->done < b->n) {
    // next is a frame number in the whole file, so subtracting seen turns it into an index in this
    // block. When it lies beyond the block the loop stops, and current_max and the stride carry on
    // in the next block. A bucket closes as soon as its next sample would fall past its end.
    if (b->next < b->bucket_end) {
      if (b->next >= b->seen + k) break;
      b->current_max = frame_max(samples + (b->next - b->seen) * b->channels, b->channels, b->current_max);
      b->next += b->stride;
    } else {
      b->values[b->done++] = finite_or_zero(b->current_max);
      if (b->done < b->n) wick_peaks_bucket_layout(b);
    }
  }
  b->seen += k;
  return true;
}

int wick_audio_wav_peaks(const char *path, float *values, int32_t n, double *duration, const int32_t *cancel) {
  if (duration) *duration = 0;
  if (!values || n <= 0 || !path) return -1;
  memset(values, 0, sizeof(float) * (size_t)n);
  const char *ext = wick_audio_extension(path);
  if (wick_chain_is_chain_file(path) || !ext || strcasecmp(ext, ".wav") != 0) return 1;
  wick_peaks_buckets b = {};
  b.values = values;
  b.n = n;
  wick_decode_callbacks cb = {wick_peaks_bucket_begin, wick_peaks_bucket_data, &b};
  wick_decode_sink sink = {};
  sink.callbacks = &cb;
  char msg[96];
  int code = wick_audio_read_wav(path, &sink, cancel, msg, sizeof msg);
  free(sink.scratch);
  // The failed flag is tested before the reader's code, because a refusal by the bucket callbacks
  // means that this method does not fit the file, not that reading it failed.
  if (b.failed || code == -2) {
    memset(values, 0, sizeof(float) * (size_t)n);
    return 1;
  }
  if (code != 0) return code;
  // A file that ends early has its peaks laid out for the wrong length, so they are discarded.
  if (b.seen != b.frames) {
    memset(values, 0, sizeof(float) * (size_t)n);
    return 1;
  }
  normalise(values, n);
  if (duration && b.rate > 0) *duration = (double)b.frames / b.rate;
  return 0;
}

// --- Jobs ---------------------------------------------------------------------------------------------

static void drop_reference(wick_peaks *job) {
  if (job->references.fetch_sub(1) == 1) {
    free(job->peaks);
    delete job;
  }
}

static bool grow_to(wick_peaks *job, int64_t need) {
  if (need <= job->capacity) return true;
  int64_t cap = job->capacity ? job->capacity : 4096;
  while (cap < need) cap *= 2;
  if (cap > INT32_MAX) return false;
  float *grown = (float *)realloc(job->peaks, sizeof(float) * (size_t)cap);
  // When realloc fails the old block is still valid, and the peaks already published stay
  // readable.
  if (!grown) return false;
  job->peaks = grown;
  job->capacity = (int32_t)cap;
  return true;
}

bool wick_peaks_append(wick_peaks *job, const float *peaks, int32_t count) {
  if (count <= 0) return true;
  if (!grow_to(job, (int64_t)job->count + count)) return false;
  memcpy(job->peaks + job->count, peaks, sizeof(float) * (size_t)count);
  job->count += count;
  return true;
}

bool wick_peaks_on_begin(void *user, int32_t channels, double rate, int64_t frames) {
  wick_peaks *job = (wick_peaks *)user;
  std::lock_guard<std::mutex> hold(job->lock);
  job->rate = rate;
  job->channels = channels;
  job->expected = frames > 0 ? frames : -1;
  // Up to 1048575 frames a peak covers 256 frames, giving at most 4096 peaks. Longer files widen
  // the peak to keep about that number: 10000000 frames give 2441 frames a peak and 4096 full
  // peaks.
  job->per_peak = frames <= 0 ? 1024 : frames < 1048576 ? 256 : frames / 4096;
  job->begun = true;
  // An announced length gets its whole array now, so growth can only fail for unannounced lengths.
  if (frames > 0) grow_to(job, frames / job->per_peak + 2);
  return !wick_audio_cancelled(&job->cancel);
}

bool wick_peaks_on_data(void *user, const float *samples, int64_t k) {
  wick_peaks *job = (wick_peaks *)user;
  float batch[kBatch];
  int32_t held = 0;
  bool lost = false;
  for (int64_t i = 0; i < k; i++) {
    job->running = frame_max(samples + i * job->channels, job->channels, job->running);
    if (++job->into_peak < job->per_peak) continue;
    if (held == kBatch) {
      std::lock_guard<std::mutex> hold(job->lock);
      lost = lost || !wick_peaks_append(job, batch, held);
      held = 0;
    }
    batch[held++] = finite_or_zero(job->running);
    job->running = 0;
    job->into_peak = 0;
  }
  std::lock_guard<std::mutex> hold(job->lock);
  lost = lost || !wick_peaks_append(job, batch, held);
  job->seen += k;
  job->partial = finite_or_zero(job->running);
  // NOTE: a batch that cannot be stored would shift every later peak earlier; the job ends instead,
  // keeping what it published in its true place.
  return !lost && !wick_audio_cancelled(&job->cancel);
}

static void peaks_thread(wick_peaks *job) {
  wick_decode_callbacks cb = {wick_peaks_on_begin, wick_peaks_on_data, job};
  wick_decode_sink sink = {};
  sink.callbacks = &cb;
  int code = wick_audio_decode_to_sink(job->path, &sink, &job->cancel, nullptr, 0);
  free(sink.scratch);
  // The state changes after the last peaks are stored and before the reference is dropped, since
  // the job may be gone once drop_reference returns.
  job->state.exchange(code == 0 ? 1 : -1);
  drop_reference(job);
}

wick_peaks *wick_peaks_start(const char *path) {
  if (!path || !wick_audio_is_supported(path)) return nullptr;
  wick_peaks *job = new (std::nothrow) wick_peaks;
  if (!job) return nullptr;
  memset(job->path, 0, sizeof job->path);
  size_t n = strlen(path);
  memcpy(job->path, path, n < sizeof job->path - 1 ? n : sizeof job->path - 1);
  try {
    std::thread(peaks_thread, job).detach();
  } catch (...) {
    // The thread never started, so its reference will never be dropped; the job is deleted
    // directly.
    delete job;
    return nullptr;
  }
  return job;
}

int wick_peaks_get(wick_peaks *job, float *values, int32_t n, float *progress, double *duration) {
  if (progress) *progress = 0;
  if (duration) *duration = 0;
  if (values && n > 0) memset(values, 0, sizeof(float) * (size_t)n);
  if (!job) return -1;
  // Read before the lock is taken: a state of 1 then guarantees that the peaks seen below are
  // complete. Read afterwards, it could pair "done" with older peaks.
  int state = job->state.load();
  float prog = 0;
  {
    std::lock_guard<std::mutex> hold(job->lock);
    if (job->begun && job->rate > 0) {
      // Once done, the frames seen are the length: a header's estimate may have been short or long.
      int64_t seen = job->seen > 1 ? job->seen : 1;
      int64_t e = job->expected > 0 && state != 1 ? job->expected : seen;
      int64_t p = e / job->per_peak + 1;
      for (int32_t i = 0; values && i < n; i++) {
        int64_t j = (int64_t)i * p / n, end = (int64_t)(i + 1) * p / n;
        // When n exceeds the number of peaks, neighbouring values share one. With p = 11 and n =
        // 22, values 0 and 1 both show peak 0, though the first range would come out empty without
        // this line.
        if (end < j + 1) end = j + 1;
        float m = 0;
        for (int64_t x = j; x < end; x++) {
          // The slot just after the stored peaks shows the unfinished one, and everything not yet
          // read is 0.
          float v = x < job->count ? job->peaks[x] : x == job->count ? job->partial : 0.0f;
          if (v > m) m = v;
        }
        values[i] = m;
      }
      if (values) normalise(values, n);
      prog = job->expected > 0 ? (float)((double)job->seen / (double)job->expected) : 1.0f;
      if (duration) *duration = (double)e / job->rate;
    }
  }
  prog = state == 1 ? 1.0f : prog < 0 ? 0.0f : prog > 1 ? 1.0f : prog;
  if (progress) *progress = prog;
  return state;
}

void wick_peaks_release(wick_peaks *job) {
  if (!job) return;
  // The thread notices the flag at its next poll and drops its own reference. The owner must not
  // use the pointer after this call.
  std::atomic_ref<int32_t>(job->cancel).exchange(1);
  drop_reference(job);
}
