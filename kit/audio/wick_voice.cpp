/*
 * Plays one clip at a time by resampling it into the audio callback's buffers. wick_voice_load
 * puts a clip in pending; the next wick_voice_render that finds room moves it to current and the
 * old clip to retired, which the UI side frees. Seeks travel as a target plus a request flag, and
 * the playhead comes back through published. Only render moves position once the voice is
 * initialised. wick_voice_init must come first, and it overwrites the slots without freeing them.
 */
#include "kit/audio/wick_voice.h"

#include <cmath>
#include <new>
#include <thread>

namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

// The pending clip comes first, so a seek made right after a load is scaled to the clip it will
// land in.
const wick_clip *ui_clip(const wick_voice *v) {  // seek, region and play measure against this
  wick_clip *p = v->pending.load();
  return p ? p : v->current.load();
}

const wick_clip *shown_clip(const wick_voice *v) {  // duration and progress read this
  wick_clip *c = v->current.load();
  return c ? c : v->pending.load();
}

// Linear interpolation; the last frame is its own neighbour, so nothing past the clip is read. m
// must be within the clip.
float sample_at(const wick_clip *c, int64_t m, double f, int ch) {
  const float *s = c->samples;
  int64_t next = m + 1 < c->frames ? m + 1 : m;
  float a = s[m * c->channels + ch], b = s[next * c->channels + ch];
  return a + (b - a) * (float)f;
}

// Counts a render in progress for the detach handshake.
struct render_scope {
  wick_voice *v;
  explicit render_scope(wick_voice *voice) : v(voice) { v->rendering.fetch_add(1); }
  ~render_scope() { v->rendering.fetch_sub(1); }
};

}  // namespace

wick_clip *wick_voice_clip_new(void) { return new (std::nothrow) wick_clip{}; }

void wick_voice_clip_destroy(wick_clip *clip) {
  if (!clip) return;
  wick_clip_free(clip);
  delete clip;
}

void wick_voice_init(wick_voice *v) {
  v->current.store(nullptr);
  v->pending.store(nullptr);
  v->retired.store(nullptr);
  v->playing.store(0);
  v->repeat.store(0);
  v->seek_request.store(0);
  v->load_count.store(0);
  v->seek_target.store(0);
  v->position = 0;
  v->published.store(0);
  v->ended.store(0);
  v->gain.store(1.0f);
  v->region_set.store(0);
  v->in_region.store(0);
  v->region_start.store(0);
  v->region_end.store(0);
  v->wrap_ms.store(10.0f);
  v->rendering.store(0);
  v->detaching.store(0);
}

void wick_voice_load(wick_voice *v, wick_clip *clip, bool autoplay) {
  v->playing.exchange(0);
  v->ended.exchange(0);
  v->published.exchange(0);
  v->region_set.exchange(0);
  v->in_region.exchange(0);
  wick_voice_clip_destroy(v->retired.exchange(nullptr));
  // A pending clip replaced here was never taken by the audio thread.
  wick_voice_clip_destroy(v->pending.exchange(clip));
  v->load_count.fetch_add(1);
  if (autoplay) v->playing.exchange(1);
}

bool wick_voice_has_clip(const wick_voice *v) { return v->current.load() || v->pending.load(); }
bool wick_voice_pause(wick_voice *v) { return v->playing.exchange(0) != 0; }
bool wick_voice_is_playing(const wick_voice *v) { return v->playing.load() != 0; }
bool wick_voice_region_active(const wick_voice *v) { return v->region_set.load() && v->in_region.load(); }
wick_clip *wick_voice_take_retired(wick_voice *v) { return v->retired.exchange(nullptr); }

void wick_voice_play(wick_voice *v) {
  if (v->ended.load()) {
    const wick_clip *c = ui_clip(v);
    double at = 0;
    if (wick_voice_region_active(v) && c && c->frames > 0) at = (double)v->region_start.load() / (double)c->frames;
    wick_voice_seek(v, at);
    v->ended.exchange(0);
  }
  v->playing.exchange(1);
}

int64_t wick_voice_seek(wick_voice *v, double x) {
  if (!std::isfinite(x)) x = 0;  // a fraction like 0/0 must not index outside the clip
  x = x < 0 ? 0 : x > 1 ? 1 : x;
  const wick_clip *c = ui_clip(v);
  double target = c && c->frames > 0 ? (double)c->frames * x : 0.0;
  // The target goes in before the flag is raised, so a render that sees the flag reads this target
  // or a newer one.
  v->seek_target.store(target, std::memory_order_release);
  if (v->region_set.load() && c && c->frames > 0) {
    double f = (double)c->frames;
    // Region bounds are whole frames, so half a frame of slack lets a fraction that rounds to a
    // bound count as inside: with 1000 frames and a start of 250, x = 0.2495 does.
    bool inside = x >= (double)v->region_start.load() / f - 0.5 / f && x <= (double)v->region_end.load() / f + 0.5 / f;
    v->in_region.exchange(inside ? 1 : 0);
  }
  v->seek_request.exchange(1);
  return v->published.exchange((int64_t)target);
}

void wick_voice_set_gain(wick_voice *v, float gain) { v->gain.store(std::isfinite(gain) ? gain : 0.0f, kRelaxed); }
bool wick_voice_set_repeat(wick_voice *v, bool on) { return v->repeat.exchange(on ? 1 : 0) != 0; }

// Fractions are clamped and cut to whole frames: 0.25 and 0.75 of 1000 give 250 and 750, and an
// end before the start gives an empty region. A NaN or infinite bound clears the region. The
// playhead is not moved.
bool wick_voice_set_region(wick_voice *v, double a, double b, bool on) {
  const wick_clip *c = ui_clip(v);
  bool prev = v->region_set.load() != 0;
  if (on && c && c->frames > 0 && std::isfinite(a) && std::isfinite(b)) {
    double f = (double)c->frames;
    double lo = a > 0 ? a : 0, hi = b < 1 ? b : 1;
    if (lo > 1) lo = 1;
    if (hi < lo) hi = lo;
    v->region_start.exchange((int64_t)(f * lo));
    v->region_end.exchange((int64_t)(f * hi));
    v->region_set.exchange(1);
    v->in_region.exchange(1);
  } else {
    v->region_set.exchange(0);
    v->in_region.exchange(0);
  }
  return prev;
}

void wick_voice_stop(wick_voice *v) {
  v->playing.exchange(0);
  // Goes to the clip's start, not the region's, so a region that starts later is left inactive
  // until a seek lands in it or it is set again.
  wick_voice_seek(v, 0);
}

void wick_voice_detach(wick_voice *v, wick_clip **current, wick_clip **retired) {
  v->playing.exchange(0);
  // First shut renders out and wait for the one in progress (at most one callback block); only then
  // empty the slots, so no render can be holding a clip between taking and storing it.
  v->detaching.store(1);
  while (v->rendering.load() != 0) std::this_thread::yield();
  wick_voice_clip_destroy(v->pending.exchange(nullptr));
  wick_clip *c = v->current.exchange(nullptr), *r = v->retired.exchange(nullptr);
  if (current) *current = c;
  else v->current.store(c);
  if (retired) *retired = r;
  else v->retired.store(r);
  v->published.exchange(0);
  v->detaching.store(0);
}

double wick_voice_duration(const wick_voice *v) {
  const wick_clip *c = shown_clip(v);
  return c && c->rate > 0 ? (double)c->frames / c->rate : 0.0;
}

float wick_voice_progress(const wick_voice *v) {
  const wick_clip *c = shown_clip(v);
  if (!c || c->frames <= 0) return 0.0f;
  // published may already be scaled to a pending clip while the shown one is still current, hence
  // the clamp.
  double p = (double)v->published.load() / (double)c->frames;
  return (float)(p < 0 ? 0 : p > 1 ? 1 : p);
}

void wick_voice_render(wick_voice *v, float *left, float *right, int32_t n, double device_rate) {
  if (!v || n <= 0 || !(device_rate > 0) || !left || !right) return;
  // Counting must come before the detaching test: either this render sees the flag and leaves, or
  // the detach sees the count and waits.
  render_scope scope(v);
  if (v->detaching.load()) return;

  if (v->pending.load()) {
    // The retired slot holds one clip. While the UI has not taken the last one back, the swap (and
    // the seek meant for the new clip) waits, and nothing of the old clip sounds meanwhile.
    if (v->retired.load() && v->current.load()) return;
    wick_clip *p = v->pending.exchange(nullptr);
    if (p) {
      wick_clip *old = v->current.exchange(p);
      if (old) v->retired.store(old);
      v->position = 0;
    }
  }
  const wick_clip *c = v->current.load();
  if (!c || !c->samples || c->frames <= 0 || c->channels <= 0 || !(c->rate > 0) || !std::isfinite(c->rate)) return;
  const int64_t frames = c->frames;

  int32_t one = 1;
  // Handled after the swap and before the playing test, so a seek lands in the new clip and works
  // while paused.
  if (v->seek_request.compare_exchange_strong(one, 0)) {
    double t = v->seek_target.load(std::memory_order_acquire);
    if (!(t >= 0)) t = 0;
    if (t > (double)(frames - 1)) t = (double)(frames - 1);
    v->position = t;
  }
  if (!v->playing.load()) return;

  int64_t start = 0, end = frames;
  if (v->region_set.load() && v->in_region.load()) {
    start = v->region_start.load();
    end = v->region_end.load();
  }
  // The bounds are separate atomics and can be read half updated; these clamps keep the range
  // ordered and inside the clip.
  if (end > frames) end = frames;
  if (start < 0) start = 0;
  if (start > end) start = end;
  const int64_t len = end - start;
  const bool repeat = v->repeat.load() != 0;
  const float ms = v->wrap_ms.load(kRelaxed);
  int64_t g = 0;
  if (repeat && ms > 0 && len > 8) {
    double fade = (double)ms * 0.001 * c->rate;
    // The fade is at most a quarter of the loop: 10 ms at 44100 Hz is 441 frames, but a loop of
    // 1000 gets 250.
    g = len / 4;
    if (fade < (double)g) g = (int64_t)fade;
  }
  const float gain = v->gain.load(kRelaxed);
  const double step = c->rate / device_rate;
  const int ch1 = c->channels > 1 ? 1 : 0;
  double p = v->position;

  for (int32_t i = 0; i < n; i++) {
    int64_t m = (int64_t)p;
    // Stops one frame early because interpolation reads the next frame.
    if (m >= end - 1) {
      if (!(repeat && len >= 3)) {
        v->playing.exchange(0);
        v->ended.exchange(1);
        v->position = p;
        v->published.exchange(end);
        return;
      }
      // One step, however far past the end the playhead was: the wrap is taken modulo the loop,
      // so a region set far behind the playhead costs the audio thread nothing extra.
      double off = p - (double)(end - g);
      if (off < 0) off = 0;
      off = fmod(off, (double)(len - g));
      // Skips the part of the head already heard in the crossfade. With start 0, end 1000 and g
      // 250, p = 999 wraps to 249.
      p = (double)start + off;
      if ((int64_t)p >= end - 1) p = (double)start;
      m = (int64_t)p;
    }
    double f = p - (double)m;
    float l = sample_at(c, m, f, 0);
    float r = ch1 ? sample_at(c, m, f, ch1) : l;
    if (g > 0 && p >= (double)(end - g)) {
      double o = p - (double)(end - g), t = (double)start + o;
      int64_t tm = (int64_t)t;
      // Fades the loop's tail into its head; w goes from 0 toward 1, so 125 frames into a fade of
      // 250 each side counts half.
      float w = (float)(o / (double)g);
      float l2 = sample_at(c, tm, t - (double)tm, 0);
      float r2 = ch1 ? sample_at(c, tm, t - (double)tm, ch1) : l2;
      l = l2 * w + l * (1 - w);
      r = r2 * w + r * (1 - w);
    }
    left[i] += l * gain;
    right[i] += r * gain;
    p += step;
  }
  // The fraction is kept for the next block; the published value is whole frames.
  v->position = p;
  v->published.exchange((int64_t)p);
}
