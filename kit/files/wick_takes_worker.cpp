// The worker thread: reads files off the UI thread. Jobs come from a ring served newest first, and
// results go to a list that the tick swaps out whole.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kit/audio/wick_decode.h"
#include "kit/audio/wick_peaks.h"
#include "kit/audio/wick_voice.h"
#include "kit/files/wick_takes_internal.h"

namespace {

// Peaks of a stream of unknown length in a fixed table: each bin holds the largest absolute sample of
// `per` frames; when the table fills, neighbours merge and `per` doubles.
constexpr int kBins = 4096;

// Must start zeroed. Closed bins hold per frames each until the stream ends, so used * per + into
// is the number of frames taken in so far.
struct overview_stream {
  float bins[kBins];
  int32_t used;
  int64_t per;
  int64_t into;  // frames in the open bin
  float running;
  int32_t channels;
  double rate;
  int64_t frames;
};

// Refuses a stream without channels or a positive rate. For 100000 announced frames per grows to
// 32, since 4096 bins of 16 frames cover only 65536.
bool stream_begin(void *user, int32_t channels, double rate, int64_t frames) {
  overview_stream *s = (overview_stream *)user;
  if (channels < 1 || !(rate > 0)) return false;
  s->channels = channels;
  s->rate = rate;
  s->per = 1;
  // An announced length sizes the bins up front; a wrong one only costs merges.
  while (frames > 0 && s->per * kBins < frames) s->per *= 2;
  return true;
}

// Stores the open bin, or makes room first. With 4096 bins of one frame full and one more frame
// waiting, pairs merge into 2048 bins of two; the open bin is then half full and stays open, its
// peak kept in running.
void stream_close_bin(overview_stream *s) {
  if (s->used == kBins) {
    for (int i = 0; i < kBins / 2; i++) s->bins[i] = fmaxf(s->bins[2 * i], s->bins[2 * i + 1]);
    s->used = kBins / 2;
    s->per *= 2;
    // The open bin now spans twice as many frames; what it holds stays inside it.
    if (s->into < s->per) return;
  }
  s->bins[s->used++] = s->running;
  s->running = 0;
  s->into = 0;
}

bool stream_data(void *user, const float *samples, int64_t frames) {
  overview_stream *s = (overview_stream *)user;
  const int32_t c = s->channels;
  for (int64_t i = 0; i < frames; i++) {
    const float *f = samples + i * c;
    float m = s->running;
    for (int32_t ch = 0; ch < c; ch++) {
      float a = fabsf(f[ch]);
      m = a > m ? a : m;
    }
    // An infinite sample drops its whole frame and keeps the earlier peak. NaN never wins the
    // comparison above, so neither can spoil the scaling at the end.
    s->running = std::isfinite(m) ? m : s->running;
    if (++s->into >= s->per) stream_close_bin(s);
  }
  s->frames += frames;
  return true;
}

// Needs at least one frame. The last bin is usually only partly filled and still has to be stored.
void stream_finish(overview_stream *s, float *values, int n) {
  if (s->into > 0) {
    // On a full table the first call only merges and leaves the bin open, so the second is what
    // stores it.
    if (s->used == kBins) stream_close_bin(s);
    if (s->into > 0) stream_close_bin(s);
  }
  float top = 0;
  for (int i = 0; i < n; i++) {
    // Value i covers frames a up to but not including b. With 10 frames, 4 values and per 1, value
    // 1 spans frames 2 to 4. With fewer frames than values, a can equal b and one bin is read.
    int64_t a = (int64_t)i * s->frames / n, b = (int64_t)(i + 1) * s->frames / n;
    int64_t first = a / s->per, last = b > a ? (b - 1) / s->per : first;
    float m = 0;
    for (int64_t j = first; j <= last && j < s->used; j++) m = s->bins[j] > m ? s->bins[j] : m;
    values[i] = m;
    top = m > top ? m : top;
  }
  // Scales the loudest value to 1; silence stays at 0 and avoids a division by zero.
  if (top > 0)
    for (int i = 0; i < n; i++) values[i] /= top;
}

void signal_wake(wick_takes *t) {
  {
    // Setting the flag under the lock keeps the worker from missing it between testing the flag
    // and going to sleep.
    std::lock_guard<std::mutex> hold(t->lock);
    t->wake_signalled = true;
  }
  t->wake.notify_one();
}

// Takes over the clip: it passes to the list, or is destroyed if the list cannot grow. The caller
// must not use it afterwards.
void push_result(wick_takes *t, wick_takes_result *r) {
  std::lock_guard<std::mutex> hold(t->lock);
  if (t->result_count == t->result_cap) {
    int cap = t->result_cap ? t->result_cap * 2 : 64;
    wick_takes_result *grown = (wick_takes_result *)realloc(t->results, sizeof(wick_takes_result) * (size_t)cap);
    if (!grown) {
      wick_voice_clip_destroy(r->clip);
      return;
    }
    t->results = grown;
    t->result_cap = cap;
  }
  t->results[t->result_count++] = *r;
}

void run_job(wick_takes *t, const wick_takes_job *job) {
  wick_takes_result r;
  // ok stays 0 unless the work succeeds, and failures are pushed too, so the tick hears about
  // them.
  memset(&r, 0, sizeof r);
  r.kind = job->kind;
  memcpy(r.path, job->path, sizeof r.path);
  if (job->kind == WICK_TAKES_OVERVIEW) {
    int64_t held = 0;
    r.ok = wick_takes_overview_file(job->path, r.overview, wick_takes_overview_n, &r.duration, &t->cancel, &held) == 0;
    int64_t seen = t->overview_bytes_max.load();
    // Raises the recorded maximum without a lock. A failed exchange reloads seen, and the loop
    // ends once held is no longer larger.
    while (held > seen && !t->overview_bytes_max.compare_exchange_weak(seen, held)) {
    }
  } else {
    wick_clip *clip = wick_voice_clip_new();
    char msg[96];
    if (clip && wick_audio_decode(job->path, clip, &t->cancel, msg, sizeof msg) == 0) {
      r.ok = 1;
      wick_clip_peaks(clip, r.overview, wick_takes_overview_n);
      r.duration = wick_clip_duration(clip);
      r.clip = clip;
    } else {
      wick_voice_clip_destroy(clip);
    }
  }
  push_result(t, &r);
}

}  // namespace

// Tries the direct WAV reader first; only its code 1 leads on to the streaming decode, and any
// other code is returned as it is. The stream keeps a fixed table rather than the whole decoded
// file.
int wick_takes_overview_file(const char *path, float *values, int n, double *duration, const int32_t *cancel,
                             int64_t *held_bytes) {
  if (held_bytes) *held_bytes = 0;
  int code = wick_audio_wav_peaks(path, values, n, duration, cancel);
  if (code != 1) return code;
  overview_stream *s = (overview_stream *)calloc(1, sizeof(overview_stream));
  if (!s) return -1;
  wick_decode_callbacks cb = {stream_begin, stream_data, s};
  wick_decode_sink sink = {};
  sink.callbacks = &cb;
  char msg[96];
  code = wick_audio_decode_to_sink(path, &sink, cancel, msg, sizeof msg);
  // Measured before the buffers are freed, and also when decoding failed.
  if (held_bytes) *held_bytes = (int64_t)sizeof *s + sink.scratch_capacity * (int64_t)sizeof(float);
  free(sink.scratch);
  if (code == 0 && s->frames > 0) {
    stream_finish(s, values, n);
    // Counted from the frames received, not from the announced length.
    if (duration) *duration = (double)s->frames / s->rate;
  } else if (code == 0) {
    code = -1;  // a stream without a single frame has nothing to show or play
  }
  free(s);
  return code;
}

// Copies the path, so the take may move afterwards. False means the ring could not grow and
// nothing was queued.
bool wick_takes_enqueue(wick_takes *t, int kind, const wick_take *take, bool at_front) {
  {
    std::lock_guard<std::mutex> hold(t->lock);
    if (t->job_count == t->job_cap) {
      int cap = t->job_cap ? t->job_cap * 2 : 512;
      wick_takes_job *ring = (wick_takes_job *)malloc(sizeof(wick_takes_job) * (size_t)cap);
      if (!ring) {
        t->wake_signalled = true;
        t->wake.notify_one();
        return false;
      }
      // Unrolls the old ring in serving order from slot 0. An empty ring skips the loop, so a
      // job_cap of 0 never reaches the modulo.
      for (int i = 0; i < t->job_count; i++) ring[i] = t->jobs[(t->job_head + i) % t->job_cap];
      free(t->jobs);
      t->jobs = ring;
      t->job_cap = cap;
      t->job_head = 0;
    }
    int slot;
    if (at_front) {
      // The worker takes from the head, so stepping it back makes this job the next one: with 512
      // slots, head 0 wraps to 511.
      t->job_head = (t->job_head - 1 + t->job_cap) % t->job_cap;
      slot = t->job_head;
    } else {
      slot = (t->job_head + t->job_count) % t->job_cap;
    }
    t->jobs[slot].kind = kind;
    memcpy(t->jobs[slot].path, take->path, sizeof take->path);
    t->job_count++;
    t->wake_signalled = true;
  }
  t->wake.notify_one();
  return true;
}

void wick_takes_worker(wick_takes *t) {
  while (!t->stop.load()) {
    wick_takes_job job;
    {
      std::unique_lock<std::mutex> hold(t->lock);
      if (t->job_count == 0) {
        // Wakes on a signal or after 250 ms, then goes round again to test stop and the ring.
        t->wake.wait_for(hold, std::chrono::milliseconds(250), [t] { return t->wake_signalled; });
        t->wake_signalled = false;
        continue;
      }
      // The job is copied out so the slow file work runs without the lock and the ring can be
      // refilled or replaced meanwhile.
      job = t->jobs[t->job_head];
      t->job_head = (t->job_head + 1) % t->job_cap;
      t->job_count--;
    }
    run_job(t, &job);
  }
}

// Stop is set before cancel, so a worker whose job is cut short finds it on the next loop test.
// The wake covers one that is asleep. This does not wait for the thread to end.
void wick_takes_signal_stop(wick_takes *t) {
  t->stop.exchange(1);
  // The decoders take cancel as a plain int32_t pointer, so the atomic access is made here through
  // a reference.
  std::atomic_ref<int32_t>(t->cancel).exchange(1);
  signal_wake(t);
}
