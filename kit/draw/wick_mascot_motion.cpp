// The mascot's motion: three damped springs, a spin and a 2.2 s bob.
#include "kit/draw/wick_mascot_motion.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double k_two_pi = 6.283185307179586;
constexpr double k_spin = 1.9634954;  // 5 pi / 8 rad/s at speed 1
constexpr double k_max_step = 0.1;    // a long pause advances the springs this far at most

void spring(float &pos, float &vel, float target, float dt, float omega, float zeta) {
  float s[2] = {pos, vel};
  wick_spring_step(s, target, dt, omega, zeta);
  pos = s[0];
  vel = s[1];
}
}  // namespace

void wick_spring_step(float state[2], float target, float dt, float omega, float zeta) {
  if (!state || !(dt > 0) || !(omega > 0) || !std::isfinite(target)) return;
  if (!std::isfinite(state[0]) || !std::isfinite(state[1])) {
    state[0] = target;
    state[1] = 0;
    return;
  }
  double x0 = (double)state[0] - target, u0 = state[1], w = omega, z = std::max(0.0, (double)zeta), t = dt;
  double x, v;
  if (z < 0.9999) {
    double wd = w * std::sqrt(1 - z * z), e = std::exp(-z * w * t), c = std::cos(wd * t), s = std::sin(wd * t);
    x = e * (x0 * c + (z * w * x0 + u0) / wd * s);
    v = e * (u0 * c - (w * w * x0 + z * w * u0) / wd * s);
  } else if (z <= 1.0001) {
    double k = w * x0 + u0, e = std::exp(-w * t);
    x = (x0 + k * t) * e;
    v = (u0 - k * w * t) * e;
  } else {
    double s = std::sqrt(z * z - 1), r1 = -w * (z - s), r2 = -w * (z + s);
    double c1 = (u0 - r2 * x0) / (r1 - r2), c2 = x0 - c1;
    double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
    x = c1 * e1 + c2 * e2;
    v = c1 * r1 * e1 + c2 * r2 * e2;
  }
  state[0] = (float)(target + x);
  state[1] = (float)v;
}

void wick_mascot_motion_init(wick_mascot_motion *m) {
  if (!m) return;
  *m = wick_mascot_motion{};
  m->scale = 1;
  m->speed = 1;
  m->first = true;
}

void wick_mascot_motion_step(wick_mascot_motion *m, double now, float level, bool active, bool still) {
  if (!m) return;
  double dt = m->has_time ? now - m->last_time : 0;
  m->last_time = now;
  m->has_time = true;
  if (!(dt > 0)) return;
  float step = (float)std::min(dt, k_max_step);
  if (!std::isfinite(level) || level < 0) level = 0;
  if (level > 1) level = 1;
  float root = std::sqrt(level);
  spring(m->scale, m->scale_v, still ? 1.0f : 1 + 0.35f * root, step, 16, 0.7f);
  spring(m->talk, m->talk_v, active && !still ? root : 0.0f, step, 26, 0.8f);
  spring(m->speed, m->speed_v, active ? 2.0f : 1.0f, step, 5, 1.0f);
  if (!still) m->phase = std::fmod(m->phase + step * k_spin * m->speed, k_two_pi);
}

void wick_mascot_motion_pose(wick_mascot_motion *m, double now, bool still, wick_mascot_pose *out) {
  if (!m || !out) return;
  if (m->first) {
    m->start_time = now;
    m->first = false;
  }
  out->scale = m->scale;
  out->angle = still ? 0.55 : m->phase;
  out->bob = still ? 0.0f : (float)std::sin(std::fmod(now, 2.2) / 2.2 * k_two_pi);
  out->glow = 1 + 1.6f * m->talk;
  out->glow_radius = 1 + 0.3f * m->talk;
  out->elapsed = still ? 1e9 : now - m->start_time;
}

double wick_mascot_motion_frame_interval(const wick_mascot_motion *m, double now, float size_px, bool still) {
  if (!m || !(size_px > 0) || !std::isfinite(size_px)) return -1;
  constexpr double k_step_px = 2;       // a dithered figure moved this far between frames still looks smooth
  constexpr double k_fade_in = 0.4;     // the dissolve shows its last cells by then
  constexpr double k_rest_px = 0.25;    // a spring slower than this (px/s) is at rest
  constexpr double k_slowest = 0.25;    // an idle figure is drawn at least this often
  if (!still && (m->first || now - m->start_time < k_fade_in)) return 0;
  double r = size_px / 2.0 * std::max(1.0f, m->scale);
  // The springs: size swells the outline, the level widens the glow.
  double springs = r * (std::fabs(m->scale_v) + std::fabs(m->talk_v) * 0.3);
  double speed = springs < k_rest_px ? 0 : springs;
  if (!still) {
    speed += r * k_spin * std::max(0.0f, m->speed) + std::fabs(m->speed_v) * r * k_spin;
    speed += size_px * 0.075 * k_two_pi / 2.2;  // the bob
  }
  if (speed <= 0) return -1;
  double t = k_step_px / speed;
  if (t < 1.0 / 120) return 0;
  return std::min(t, k_slowest);
}
