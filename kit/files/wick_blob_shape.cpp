// Pure shape and motion functions of the blob painter.
#include "kit/files/wick_blob.h"

#include <algorithm>
#include <cmath>

// Writes n + 1 points, both ends included, so xs and ys need room for n + 1 floats.
void wick_bezier_sample(const float px[4], const float py[4], int n, float *xs, float *ys) {
  if (n < 0 || !px || !py || !xs || !ys) return;
  for (int i = 0; i <= n; ++i) {
    // With n == 0 the division would be 0/0 and give NaN; t = 0 yields the start point instead.
    float t = n == 0 ? 0.0f : (float)i / (float)n, u = 1 - t;
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    xs[i] = a * px[0] + b * px[1] + c * px[2] + d * px[3];
    ys[i] = a * py[0] + b * py[1] + c * py[2] + d * py[3];
  }
}

// The arrays must hold the clamped segment count plus one. Both edges share the same heights and
// the same last control point, so their final samples meet at the tip.
void wick_blade_outline(const wick_blade *b, int segments, float *lx, float *ly, float *rx, float *ry) {
  if (!b || !lx || !ly || !rx || !ry) return;
  int n = std::clamp(segments, 1, wick_blade_max_segments);
  float s = b->up ? -1.0f : 1.0f, w = b->half_width, lean = b->lean;
  float tip_y = b->y + s * (b->height + b->tip_stretch);
  float c1 = b->y + s * b->height * 0.3f, c2 = b->y + s * b->height * 0.85f;
  // The cap keeps the upper control from leaning further than the tip: lean 10 with shift 3 gives
  // 11.5, cut to 10. A shift against the lean passes through, so lean -10 with shift 3 gives -5.5.
  float bend = lean >= 0 ? std::min(lean, 0.85f * lean + b->control_shift) : std::max(lean, 0.85f * lean + b->control_shift);
  const float left_x[4] = {b->x - w, b->x - 0.7f * w + 0.08f * lean, b->x - 0.25f * w + bend, b->x + lean};
  const float right_x[4] = {b->x + w, b->x + 0.7f * w + 0.08f * lean, b->x + 0.25f * w + bend, b->x + lean};
  const float ys[4] = {b->y, c1, c2, tip_y};
  wick_bezier_sample(left_x, ys, n, lx, ly);
  wick_bezier_sample(right_x, ys, n, rx, ry);
}

// The largest floor wins: height_cap 200 gives 11, pitch 4 gives 7.6 and thirds gives 6, so the
// result is 11.
float wick_blade_half_width(double pitch, float height_cap, bool thirds) {
  return (float)std::max((double)height_cap * 0.055, std::max(pitch * 1.9, thirds ? 6.0 : 2.0));
}

// Smoothstep minus the straight line, repeating every 1: zero at whole and half x, about -0.094 at
// 0.25 and +0.094 at 0.75.
float wick_wobble(double x) {
  if (!std::isfinite(x)) return 0;
  double f = x - std::floor(x);
  return (float)(f * f * (3 - 2 * f) - f);
}

// Damped spring step from 0 to 1 that overshoots to about 1.14 near q = 0.16. By 0.6 the remaining
// swing is below 0.001, so the jump to exactly 1 doesn't show.
double wick_settle(double q) {
  if (std::isnan(q) || q >= 0.6) return 1;
  if (q <= 0) return 0;
  double w = 23 * std::sqrt(0.7191);
  return 1 - std::exp(-12.19 * q) * (std::cos(w * q) + (12.19 / w) * std::sin(w * q));
}

double wick_sweep_flash(double q) {
  if (std::isnan(q) || q >= 4) return 0;
  if (q <= 0) return 1;
  double u = 1 - q / 4;
  return u * u * u;
}

static float level_of(float v) {
  if (!std::isfinite(v) || v < 0) return 0;
  return v > 1 ? 1 : v;
}

void wick_pluck(float r, float level, float *displacement, float *glow) {
  float disp = 0, gl = 0;
  if (std::isfinite(r) && r >= -1) {
    float c = level_of(level);
    float f = (0.88f * c + 0.12f) * 10;
    if (r <= f) {
      disp = r;
      gl = 1.2f;
    } else {
      double tau = (r - f) * 0.125, wd = std::sqrt(60.0), e = std::exp(-2 * tau);
      // At tau = 0 this gives d = f and a speed of 8, which matches r growing by 8 per unit of
      // tau, so neither position nor slope jumps at the release.
      double d = e * (f * std::cos(wd * tau) + (2 * f + 8) / wd * std::sin(wd * tau));
      double speed = e * (8 * std::cos(wd * tau) - (64 * f + 16) / wd * std::sin(wd * tau));
      disp = std::fabs(d) < 0.001 ? 0.0f : (float)d;
      double g = std::min(1.5, std::max(1.2 * std::pow(0.961, 60 * tau), 0.15 * std::fabs(speed)));
      gl = g < 0.001 ? 0.0f : (float)g;
    }
  }
  if (displacement) *displacement = disp;
  if (glow) *glow = gl;
}

// Like wick_pluck, but it comes to rest at d = 10 * level: past d only a decaying swing is added,
// starting from zero.
float wick_pluck_hold(float r, float level) {
  if (!std::isfinite(r) || r <= 0) return 0;
  float c = level_of(level);
  float d = 10 * c;
  if (r <= d) return r;
  double z = 0.5 - 0.34 * c, w0 = 10 - 4.5 * c, wd = w0 * std::sqrt(1 - z * z), tau = (r - d) * 0.125;
  double add = std::exp(-z * w0 * tau) * (0.75 * c + 0.25) * 8 / wd * std::sin(wd * tau);
  return d + (std::fabs(add) < 0.001 ? 0.0f : (float)add);
}

double wick_zoom_fade(double zoom) {
  if (std::isnan(zoom)) return 0;
  return std::clamp((zoom - 1.3) / 1.3, 0.0, 1.0);
}

int wick_blade_segments(float lean, float height, float scale) {
  float len = std::sqrt(lean * lean + height * height) * scale * 0.25f;
  // The cap at 100 comes before the cast because a float beyond int's range has no defined
  // conversion. Lean 30, height 40 at scale 1 gives 12.5, so 12 before the final clamp.
  int n = std::isfinite(len) ? (int)std::min(len, 100.0f) : 3;
  return std::clamp(n, 3, wick_blade_max_segments);
}
