/*
 * Moves a row of damped springs, one per bar, that the playhead catches, pulls along and lets go,
 * and publishes each one's displacement and glow. Init sets the tuning and must come before the
 * first step; reset clears the motion and keeps the tuning. A step also depends on the playhead
 * and time left by the step before.
 */
#include "kit/files/wick_wave.h"

#include <algorithm>
#include <cmath>

static void clear_motion(wick_bar_springs *s) {
  for (int i = 0; i < wick_springs_max; ++i) {
    s->position[i] = s->speed[i] = s->glow[i] = 0;
    s->engaged[i] = false;
    s->published[i] = {0, 0};
    s->level[i] = 1;
  }
  s->last_playhead = 0;
  s->had_playhead = false;
  s->last_time = 0;
  s->stepped = false;
}

void wick_bar_springs_init(wick_bar_springs *s, int count, float glow_gain, float glow_decay) {
  if (!s) return;
  s->count = std::clamp(count, 1, wick_springs_max);
  s->glow_gain = glow_gain;
  s->glow_decay = glow_decay;
  s->free_stiffness = 64;
  s->held_stiffness = 200;
  s->damping = 4;
  s->reach = 1;
  s->release_stretch = 10;
  s->level_weight = 0.88f;
  s->glow_cap = 1.5f;
  for (int i = 0; i < wick_springs_max; ++i) {
    // A fixed hash of the index gives a fraction from 0 up to 1, so a bar in use gets the same
    // stiffness factor at every init, between 0.82 and 1.18.
    float v = std::sin((float)i * 12.9898f + 78.233f) * 43758.547f;
    s->jitter[i] = i < s->count ? 1 + 0.36f * ((v - std::floor(v)) - 0.5f) : 1.0f;
  }
  clear_motion(s);
}

void wick_bar_springs_reset(wick_bar_springs *s) {
  if (s) clear_motion(s);
}

void wick_bar_springs_step(wick_bar_springs *s, float a, const float *levels, double now) {
  if (!s || s->count < 1) return;
  int n = std::min(s->count, wick_springs_max);
  // Limited to 1..50 ms so that a stall or a clock going back cannot make the springs leap.
  double dt = s->stepped ? std::clamp(now - s->last_time, 0.001, 0.05) : 1.0 / 24.0;
  s->last_time = now;
  s->stepped = true;
  for (int i = 0; i < n; ++i) {
    float l = levels ? levels[i] : 1.0f;
    s->level[i] = std::isfinite(l) ? std::clamp(l, 0.0f, 1.0f) : 0.0f;
  }
  bool present = std::isfinite(a) && a >= 0;
  float e = present ? (float)n * a : 0.0f;
  // A move of more than a quarter of the row, 15 bars of 60, counts as a seek: held bars are let
  // go instead of being dragged across.
  bool jump = present && s->had_playhead && std::fabs(e - s->last_playhead) > (float)n / 4;
  bool hold = present && !jump;
  float lo = 0, hi = -1;
  int first = 0, last = -1;
  if (hold) {
    // The window spans the path since the last step, so with reach 1 a move from 10 to 14 covers
    // bars 9 to 15 and skips none between.
    float prev = s->had_playhead ? s->last_playhead : e;
    lo = std::min(e, prev) - s->reach;
    hi = std::max(e, prev) + s->reach;
    float lo_b = std::clamp(lo, -2.0f, (float)n + 2), hi_b = std::clamp(hi, -2.0f, (float)n + 2);
    first = std::max(0, (int)std::floor(lo_b));
    last = std::min(n - 1, (int)std::ceil(hi_b));
  }
  float decay = (float)std::pow((double)s->glow_decay, 60 * dt);
  for (int i = 0; i < n; ++i) {
    bool in_window = i >= first && i <= last;
    if (!(in_window || s->engaged[i] || std::fabs(s->position[i]) > 0.001f || std::fabs(s->speed[i]) > 0.001f ||
          s->glow[i] > 0.001f))
      continue;
    float target = 0, stiffness = s->free_stiffness;
    if (!hold) {
      s->engaged[i] = false;
    } else {
      if (!s->engaged[i] && lo <= (float)i && (float)i <= hi) s->engaged[i] = true;
      if (s->engaged[i]) {
        // A louder bar is held longer: with the tuning from init it slips at a stretch of 10 at
        // level 1 but at 1.2 at level 0.
        float release = ((1 - s->level_weight) + s->level_weight * s->level[i]) * s->release_stretch;
        if (std::fabs(s->position[i]) > release) {
          s->engaged[i] = false;
        } else {
          target = e - (float)i;
          stiffness = s->held_stiffness;
        }
      }
    }
    float k = stiffness * s->jitter[i];
    // Speed is updated first and the position then uses the new speed; the reverse order is less
    // stable for stiff springs.
    s->speed[i] += (float)dt * (-k * (s->position[i] - target) - s->damping * s->speed[i]);
    s->position[i] += s->speed[i] * (float)dt;
    float g = std::max(decay * s->glow[i], std::min(std::fabs(s->speed[i]) * s->glow_gain, s->glow_cap));
    s->glow[i] = g < 0.001f ? 0.0f : g;
  }
  s->had_playhead = present;
  s->last_playhead = present ? e : 0;
  for (int i = 0; i < n; ++i) s->published[i] = {s->position[i], s->glow[i]};
}
