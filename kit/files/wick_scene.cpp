/*
 * Draws an animated backdrop into a rect: two large turning boulders, eleven drifting pebbles and
 * now and then a short flight of two or three birds, with a star field drawn by a call of its own.
 * Nothing is kept between frames: places, sizes and colours come from hashing fixed ids, and
 * motion comes from the time, scroll and levels passed in, so equal inputs give an equal picture.
 * Shapes are worked out relative to the rect and moved to its corner by scene_ctx just before
 * painting. Additive drawing is switched on for single glows and lines and must be off again
 * before solid shapes follow.
 */
#include "kit/files/wick_scene.h"

#include <algorithm>
#include <cmath>

namespace {

// Odd multipliers that spread small ids over 32 bits before hashing. The sums are meant to wrap,
// so they must stay unsigned; a changed constant moves whatever is seeded with it.
constexpr uint32_t G = 0x9E3779B9u, D = 0x85EBCA6Bu;
constexpr float PI = 3.14159265358979f;

// Floor keeps negative input in range too, -0.25 giving 0.75, which the leftward scrolling relies
// on.
float fract(float v) { return v - std::floor(v); }
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
float U(uint32_t x) { return wick_scene_uniform(x); }

struct vec2 {
  float x, y;
};

// Scene drawing is offset by the rect's corner.
struct scene_ctx {
  wick_painter *p;
  float ox, oy;
  void tri(vec2 a, vec2 b, vec2 c, const wick_color &col) const {
    wick_draw_triangle(p, ox + a.x, oy + a.y, ox + b.x, oy + b.y, ox + c.x, oy + c.y, &col);
  }
  // The corners go round the outline in order, each with its own colour. Two may coincide, as glow
  // does to get a triangle.
  void quad(const vec2 v[4], const wick_color cs[4]) const {
    const float xs[4] = {ox + v[0].x, ox + v[1].x, ox + v[2].x, ox + v[3].x};
    const float ys[4] = {oy + v[0].y, oy + v[1].y, oy + v[2].y, oy + v[3].y};
    wick_draw_triangle_shaded(p, xs, ys, cs);
  }
};

wick_color mix(const wick_color &a, const wick_color &b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A sphere of 6 bands by 12 segments seen without perspective. The point lambda takes latitude f
// and longitude a, tips the sphere by a fixed 0.32 rad towards the viewer's axis, then turns it by
// tilt in the picture plane; z is the depth towards the viewer on a unit sphere.
void boulder(const scene_ctx &c, uint32_t id, float x, float y, float r, float spin, float tilt, const wick_color &lit,
             const wick_color &dark) {
  const float ca = std::cos(0.32f), sa = std::sin(0.32f), ct = std::cos(tilt), st = std::sin(tilt);
  auto point = [&](float f, float a, float *z) {
    float u = std::sin(a) * std::cos(f), v = -std::sin(f) * ca - std::cos(a) * std::cos(f) * sa;
    *z = std::cos(a) * std::cos(f) * ca - std::sin(f) * sa;
    return vec2{r * (u * ct - v * st), r * (v * ct + u * st)};
  };
  for (int j = 0; j < 6; ++j)
    for (int k = 0; k < 12; ++k) {
      float f0 = j * PI / 6 - PI / 2, f1 = (j + 1) * PI / 6 - PI / 2;
      float a0 = k * 2 * PI / 12 + spin, a1 = (k + 1) * 2 * PI / 12 + spin;
      float z[4];
      vec2 off[4] = {point(f0, a0, &z[0]), point(f0, a1, &z[1]), point(f1, a1, &z[2]), point(f1, a0, &z[3])};
      // Drops facets that face away or are nearly edge-on. What is left of a sphere does not
      // overlap, so no depth sorting is needed.
      if (z[0] + z[1] + z[2] + z[3] <= 0.02f) continue;
      float nx = 0, ny = 0, nz = 0;
      for (int i = 0; i < 4; ++i) {
        nx += off[i].x;
        ny += off[i].y;
        nz += z[i];
      }
      float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      float light = len > 0 ? (nx * -0.55f + ny * -0.45f + nz * 0.7f) / len : 0.0f;
      // Seeded by the facet's index, not its angle, so the mottling turns with the surface instead
      // of flickering.
      float jitter = U(id * G + 0xBBBD592Bu + (uint32_t)(12 * j + k) * D);
      // The 0.12 keeps unlit facets just above the dark colour. Full light with jitter 0 gives
      // 0.85 * 0.88 + 0.12 = 0.868.
      float shade = clamp01(clamp01(light) * (0.85f + 0.3f * jitter) * 0.88f + 0.12f);
      wick_color col = mix(dark, lit, shade);
      col.a = 1;
      vec2 v[4];
      for (int i = 0; i < 4; ++i) v[i] = {x + off[i].x, y + off[i].y};
      const wick_color cs[4] = {col, col, col, col};
      c.quad(v, cs);
    }
}

void pebble(const scene_ctx &c, uint32_t id, float x, float y, float r, int sides, float angle, float jag,
            const wick_color &lit, const wick_color &dark, float opacity) {
  // Capped at the size of v below.
  int n = std::min(sides, 14);
  if (n < 3 || !(r > 0.4f) || !(opacity > 0.003f)) return;
  uint32_t K = id * G;
  vec2 v[14];
  for (int i = 0; i < n; ++i) {
    uint32_t ci = 0x9CBC8EECu + (uint32_t)i * 0x7A143595u;
    // A corner strays at most 0.28 of a step to either side, so at jag 1 neighbours stay at least
    // 0.44 of a step apart and keep their order round the centre.
    float a = ((U(K - ci + 0xA51B6537u) * 0.56f - 0.28f) * jag + i) * 2 * PI / n + angle;
    float rad = (1 - U(K - ci + 0x1B873593u) * 0.42f * jag) * r;
    v[i] = {x + std::cos(a) * rad, y + std::sin(a) * rad};
  }
  // The fan's hub sits 0.18 r off centre towards -2.2 rad, the same direction from which the
  // facets are lit below, which makes the shape look raised.
  vec2 L = {x + std::cos(-2.2f) * 0.18f * r, y + std::sin(-2.2f) * 0.18f * r};
  for (int i = 0; i < n; ++i) {
    vec2 a = v[i], b = v[(i + 1) % n], m = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    uint32_t di = 0x2650BE90u + (uint32_t)i * 0x7A143595u;
    float shade = std::min(1.0f, (std::cos(std::atan2(m.y - y, m.x - x) + 2.2f) * 0.5f + 0.5f) *
                                     (U(K - di + 0x1B873593u) * 0.36f + 0.82f));
    wick_color col = mix(dark, lit, shade);
    col.a = opacity;
    c.tri(L, a, b, col);
  }
}

// Tapers from full width and colour at a to a fifth of the width and no opacity at b, so the order
// of the ends matters. The length test also keeps the division from meeting 0.
void streak(const scene_ctx &c, vec2 a, vec2 b, float width, wick_color col) {
  float L = std::hypot(a.x - b.x, a.y - b.y);
  if (L <= 0.5f) return;
  float v = -(a.y - b.y) / L * width / 2, u = (a.x - b.x) / L * width / 2;
  vec2 q[4] = {{a.x + v, a.y + u}, {a.x - v, a.y - u}, {b.x - 0.2f * v, b.y - 0.2f * u}, {b.x + 0.2f * v, b.y + 0.2f * u}};
  wick_color clear = col;
  clear.a = 0;
  const wick_color cs[4] = {col, col, clear, clear};
  c.quad(q, cs);
}

// An ellipse of 16 wedges fading from the colour at the centre to clear at the rim. ra and rb are
// its half axes and angle turns it; the last rim point is a full turn, which closes the ring.
void glow(const scene_ctx &c, vec2 at, float ra, float rb, float angle, wick_color col) {
  if (!(col.a > 0.002f) || !(ra > 0.3f) || !(rb > 0.3f)) return;
  auto rim = [&](int i) {
    float t = i * PI / 8;
    return vec2{at.x + ra * std::cos(t) * std::cos(angle) - rb * std::sin(t) * std::sin(angle),
                at.y + ra * std::cos(t) * std::sin(angle) + rb * std::sin(t) * std::cos(angle)};
  };
  wick_color clear = col;
  clear.a = 0;
  for (int i = 0; i < 16; ++i) {
    vec2 q[4] = {at, at, rim(i), rim(i + 1)};
    const wick_color cs[4] = {col, col, clear, clear};
    c.quad(q, cs);
  }
}

// The place of bird a in flight window k at progress q, 0..1. It blends three motions: coming in
// from the side over the first 18 %, weaving round a point near the middle, and leaving on the
// opposite side over the last 20 %. Odd birds enter from the right and even ones from the left.
vec2 bird_path(int k, int a, float q, float W, float H) {
  uint32_t n = 131u * (uint32_t)a + 977u * (uint32_t)k + 4500u, c = n * G;
  float x0 = (0.3f + 0.4f * U(c + 0xA172FFFEu)) * W, y0 = (0.3f + 0.4f * U(c + 0x275ECA69u)) * H;
  float sp = 0.55f + 0.35f * U(c + 0xAD4A94D4u);
  float ax = (0.1f + 0.08f * U(c + 0x33365F3Fu)) * W, ay = (0.18f + 0.12f * U(c + 0xB92229AAu)) * H;
  float ye = (0.8f * U(c + 0x3F0DF415u) - 0.4f) * H + y0;
  float sd = (a % 2) ? 1.0f : -1.0f;
  // x0 lies in 0.3..0.7 of the width, so an odd bird starts at 1.05 W or beyond and ends at -0.15
  // W or less: it appears and vanishes outside the rect.
  float xi = x0 + 0.75f * sd * W, xe = x0 - 0.85f * sd * W;
  float e_in = 1 - std::pow(1 - std::clamp(q / 0.18f, 0.0f, 1.0f), 2.0f);
  float e_out = std::pow(std::clamp((q - 0.8f) / 0.2f, 0.0f, 1.0f), 2.0f);
  float ph = 10 * sp * q + 2.1f * a;
  float wander = wick_noise2(4 * q, (float)a, n) * W * 0.04f;
  float X = xi + (wander + ax * std::cos(ph) + x0 - xi) * e_in;
  float Y = y0 + ay * std::sin(1.3f * ph) * e_in;
  return {X + (xe - X) * e_out, Y + (ye - Y) * e_out};
}

// Built in the bird's own frame: off(a, b) goes a forward along the heading and b sideways, in
// units of z. flap moves nothing; it only sets the opacity of the trail behind the tail.
void bird(const scene_ctx &c, vec2 at, float heading, float z, const wick_color &body, const wick_color &wings,
          wick_color streak_col, float flap) {
  vec2 h = {std::cos(heading), std::sin(heading)}, n = {-std::sin(heading), std::cos(heading)};
  auto off = [&](float a, float b) { return vec2{at.x + z * (a * h.x + b * n.x), at.y + z * (a * h.y + b * n.y)}; };
  vec2 T = off(-1, 0);
  streak_col.a = 0.35f * flap;
  wick_draw_set_additive(c.p, true);
  streak(c, T, {T.x - 6 * z * h.x, T.y - 6 * z * h.y}, 0.6f * z, streak_col);
  wick_draw_set_additive(c.p, false);
  vec2 r1 = off(-0.9f, -0.42f), r2 = off(-0.9f, 0.42f), w1 = off(-1.15f, -1.05f), w2 = off(-1.15f, 1.05f);
  c.tri(r1, w1, T, wings);
  c.tri(r2, w2, T, wings);
  c.tri(off(1.5f, 0), r1, r2, body);
}

void birds(const scene_ctx &c, float W, float H, float sc, float t, float kick) {
  int k = 0;
  float pr = 0;
  if (!wick_scene_flight_at(t, &k, &pr)) return;
  uint32_t uk = (uint32_t)k;
  // Two or three birds; pos and heading below have room for no more than three.
  int N = 2 + (int)(wick_scene_hash(uk + 4600) & 1);
  // In about one flight of three no bird bursts, marked by -1, which no index matches.
  int burst = wick_scene_hash(uk + 4601) % 3 == 0 ? -1 : (int)(wick_scene_hash(uk + 4602) % (uint32_t)N);
  float w = 0.55f + 0.1f * U(0xEB00D6F6u + uk * D);
  vec2 pos[3];
  float heading[3];
  // All places are needed before any drawing, since a bird's link line may end at one with a
  // higher index.
  for (int a = 0; a < N; ++a) {
    pos[a] = bird_path(k, a, pr, W, H);
    // The heading comes from the step to a point slightly further along the same path.
    vec2 next = bird_path(k, a, pr + 0.004f, W, H);
    heading[a] = std::atan2(next.y - pos[a].y, next.x - pos[a].x);
  }
  for (int a = 0; a < N; ++a) {
    float z = (0.85f + 0.3f * U(0x3E852B05u + uk * G + (uint32_t)a * D)) * 5 * sc;
    bool even = a % 2 == 0;
    wick_color body = even ? wick_color{0.72f, 0.8f, 0.88f, 0.8f} : wick_color{0.86f, 0.7f, 0.66f, 0.8f};
    wick_color wings = even ? wick_color{0.3f, 0.38f, 0.5f, 0.8f} : wick_color{0.46f, 0.3f, 0.3f, 0.8f};
    wick_color streak_col = even ? wick_color{0.35f, 0.85f, 1.0f, 1} : wick_color{1.0f, 0.55f, 0.25f, 1};
    if (a == burst && pr >= w) {
      // Progress 0..1 spans 10 seconds, so e is the seconds since the burst: pr 0.6 with w 0.55
      // gives 0.5, where the flash of 0.35 s is over and the shards still have two thirds of their
      // opacity.
      float e = (pr - w) * 10, fade = std::clamp(1 - e / 1.5f, 0.0f, 1.0f);
      if (e < 0.35f) {
        wick_draw_set_additive(c.p, true);
        float rad = (20 * e + 3) * z;
        glow(c, pos[a], rad, rad, 0, {1, 0.78f, 0.45f, 0.55f * (1 - e / 0.35f)});
        wick_draw_set_additive(c.p, false);
      }
      if (fade > 0)
        for (uint32_t j = 0; j < 4; ++j) {
          uint32_t Q = uk * G + j * D;
          float d = 2 * PI * U(Q + 0x6CAFEC3Fu), dist = (3 + 4 * U(Q + 0x0AE765F8u)) * z * e;
          vec2 centre = {pos[a].x + std::cos(d) * dist, pos[a].y + std::sin(d) * dist};
          float sz = (0.4f + 0.4f * U(Q + 0xA91EDFB1u)) * z, v = (12 * U(Q + 0x4756596Au) - 6) * e;
          auto corner = [&](float ang) { return vec2{centre.x + sz * std::cos(ang), centre.y + sz * std::sin(ang)}; };
          wick_color shard = wings;
          shard.a = 0.8f * fade;
          c.tri(corner(v + 4.1f), corner(v + 2.2f), corner(v), shard);
        }
      // From the burst on, the bird itself and the line it sends are no longer drawn.
      continue;
    }
    bird(c, pos[a], heading[a], z, body, wings, streak_col, 0.75f + 0.25f * std::sin(a + 23 * t));
    int j = (a + 1) % N;
    if (pr > 0.15f && pr < 0.85f && !(j == burst && pr >= w)) {
      // A dash runs to the next bird in 0.22 s, then pauses for 0.2 s; the 0.17 offset per bird
      // staggers them. 0.11 s into the cycle phase is 0.5 and the dash covers 0.25 to 0.5 of the
      // way.
      float phase = std::fmod(0.17f * a + t, 0.42f) / 0.22f;
      if (phase < 1) {
        float from = std::max(0.0f, phase - 0.25f);
        vec2 p0 = {pos[a].x + (pos[j].x - pos[a].x) * from, pos[a].y + (pos[j].y - pos[a].y) * from};
        vec2 p1 = {pos[a].x + (pos[j].x - pos[a].x) * phase, pos[a].y + (pos[j].y - pos[a].y) * phase};
        wick_color lc = even ? wick_color{0.45f, 0.95f, 1.0f, 0.45f + 0.5f * kick}
                             : wick_color{1.0f, 0.45f, 0.35f, 0.45f + 0.5f * kick};
        wick_draw_set_additive(c.p, true);
        wick_draw_line(c.p, c.ox + p0.x, c.oy + p0.y, c.ox + p1.x, c.oy + p1.y, std::max(1.0f, 1.2f * kick * sc + 0.5f * sc),
                       &lc);
        wick_draw_set_additive(c.p, false);
      }
    }
  }
}

// Dot product of (x, y) with one of eight fixed directions, picked by the low three bits of the
// hash.
float grad(uint32_t h, float x, float y) {
  switch (h & 7) {
    case 0: return x + y;
    case 1: return x - y;
    case 2: return y - x;
    case 3: return -x - y;
    case 4: return x;
    case 5: return -x;
    case 6: return y;
    default: return -y;
  }
}

}  // namespace

// Each step can be undone, so different inputs never share a result. 0 maps to 0.
uint32_t wick_scene_hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// 24 bits fit a float exactly, so the result reaches 0 but stays below 1.
float wick_scene_uniform(uint32_t x) { return (float)(wick_scene_hash(x) & 0xFFFFFF) / 16777216.0f; }

// Gradient noise: the four lattice corners round the point each give a slope value, blended with a
// curve that is flat at both ends so cells join smoothly. It is 0 at whole-number points. The
// corner constants add up, 374761393 + 668265263 = 1043026656, so neighbouring cells hash a shared
// corner alike.
float wick_noise2(float x, float y, uint32_t seed) {
  float fx0 = std::floor(x), fy0 = std::floor(y);
  int32_t ix = (int32_t)fx0, iy = (int32_t)fy0;
  float fx = x - fx0, fy = y - fy0;
  uint32_t c = seed + 374761393u * (uint32_t)ix + 668265263u * (uint32_t)iy;
  float g00 = grad(wick_scene_hash(c), fx, fy), g10 = grad(wick_scene_hash(c + 374761393u), fx - 1, fy);
  float g01 = grad(wick_scene_hash(c + 668265263u), fx, fy - 1), g11 = grad(wick_scene_hash(c + 1043026656u), fx - 1, fy - 1);
  auto fade = [](float t) { return t * t * t * (t * (6 * t - 15) + 10); };
  float u = fade(fx), v = fade(fy);
  float a = g00 + (g10 - g00) * u, b = g01 + (g11 - g01) * u;
  return 1.41f * (a + (b - a) * v);
}

// stars must have room for wick_scene_star_count entries. The fixed seed gives the same sky each
// time; it must not be 0, from which this generator never leaves. Four draws are taken per star,
// so an extra one would shift all later stars.
void wick_scene_stars_init(wick_star *stars) {
  if (!stars) return;
  uint64_t x = 0xC0FFEF;
  auto draw = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return (float)(x & 0xFFFFFF) / 16777216.0f;
  };
  for (int i = 0; i < wick_scene_star_count; ++i) {
    wick_star &s = stars[i];
    s.x = draw();
    s.y = draw();
    float uo = draw(), us = draw();
    // Three layers, 0..89, 90..144 and the rest, with rising ranges; the last value, for instance,
    // goes 0.25, 0.55, 0.88.
    if (i < 90) s = {s.x, s.y, 0.3f + 0.35f * uo, 0.5f + 0.4f * us, 0.25f};
    else if (i < 145) s = {s.x, s.y, 0.45f + 0.4f * uo, 0.7f + 0.5f * us, 0.55f};
    else s = {s.x, s.y, 0.6f + 0.4f * uo, 1.0f + 0.7f * us, 0.88f};
  }
}

void wick_scene_draw_stars(wick_painter *p, const wick_star *stars, const wick_rect *r, float xs, float ys, float A) {
  if (!p || !stars || !r || !(r->w > 1) || !(r->h > 1)) return;
  for (int i = 0; i < wick_scene_star_count; ++i) {
    const wick_star &s = stars[i];
    // Depth scales the shift, which gives parallax: xs of 0.5 moves a star of depth 0.25 by 0.125
    // of the width and one of 0.88 by 0.44. Stars leaving one edge come back at the other.
    float px = fract(s.x + s.depth * xs) * r->w, py = fract(s.y + s.depth * ys) * r->h;
    float op = s.opacity * 0.85f * A;
    if (s.size > 0 && op > 0) {
      wick_color c = {1, 1, 1, op};
      wick_draw_diamond(p, r->x + px, r->y + py, s.size, s.size, &c);
    }
  }
}

// Time is cut into windows of 45 s with at most one flight each; the first has none, and about a
// third of the others are skipped.
bool wick_scene_flight_at(float t, int *window, float *progress) {
  if (!(t >= 0)) return false;
  int k = (int)std::floor(t / 45);
  if (k < 1 || wick_scene_hash((uint32_t)k + 4400) % 3 == 0) return false;
  // Starting at most 35 s in, a flight of 10 s ends inside its window. For t = 100, k is 2; a hash
  // value of 0.2 gives start 97 and progress 0.3.
  float start = 45.0f * k + 35 * U(0x133ACAFCu + (uint32_t)k * D);
  if (!(start <= t && t < start + 10)) return false;
  if (window) *window = k;
  if (progress) *progress = (t - start) / 10;
  return true;
}

// Paints back to front: boulders, then pebbles, then birds.
void wick_scene_draw(wick_painter *p, const wick_rect *r, const wick_scene *s) {
  if (!p || !r || !s || !(r->w > 4) || !(r->h > 4)) return;
  scene_ctx c{p, r->x, r->y};
  float W = r->w, H = r->h;
  for (int g = 0; g < 2; ++g) {
    uint32_t b = (4700u + (uint32_t)g) * G;
    float k = g == 0 ? 0.16f : 0.1f;
    // Wraps over 1.9 widths, from -0.45 W to 1.45 W, so the jump happens out of sight unless the
    // rect is much taller than wide. One unit of scroll moves the boulder left by k widths.
    float x = (fract(U(b + 0xA172FFFEu) - k * s->scroll / 1.9f) * 1.9f - 0.45f) * W;
    float y = (U(b + 0x275ECA69u) * 0.5f + 0.25f) * H;
    float e = s->bands >= 1 ? clamp01(s->energy) : 0.0f;
    float rad = (g == 0 ? 0.3f * H : 0.15f * H) * (1 + 0.045f * e);
    if (x + rad < 0 || x - rad > W) continue;
    float tilt = U(b + 0xC4F9BE80u) * 0.8028f - 0.4014f;
    float spin = U(b + 0x4AE588EBu) * 2 * PI + (g == 0 ? 0.05f : -0.08f) * s->time;
    float m = clamp01(s->level) * 0.35f;
    wick_color dark = g == 0 ? wick_color{0.06f, 0.05f, 0.05f, 1} : wick_color{0.03f, 0.05f, 0.1f, 1};
    float la = g == 0 ? 0.3f : 0.18f, lb = g == 0 ? 0.25f : 0.27f, lc = g == 0 ? 0.22f : 0.42f;
    // The level pulls the lit colour at most 35 % towards a pale tone: la 0.3 reaches 0.44.
    wick_color lit = {la + (0.7f - la) * m, lb + (0.66f - lb) * m, lc + (0.62f - lc) * m, 1};
    boulder(c, 4700u + (uint32_t)g, x, y, rad, spin, tilt, lit, dark);
  }
  for (int i = 0; i < 11; ++i) {
    uint32_t id = 4800u + 37u * (uint32_t)i, q = 0xB7891729u - (uint32_t)i * 0x21FB6843u;
    // o acts as nearness: a larger value makes the pebble scroll faster, from 0.45 to 1 width per
    // unit of scroll, and be bigger and brighter.
    float o = U(q + 0x7A143595u);
    float x = (fract(U(q) - (0.55f * o + 0.45f) * s->scroll / 1.3f) * 1.3f - 0.15f) * W;
    float y = (std::sin(i + 0.3f * s->time) * 0.02f + U(q + D) * 0.84f + 0.08f) * H;
    float rad = (0.04f * o + 0.018f) * H;
    float l = 0;
    // band_levels needs min(bands, 6) entries. The bands test also keeps the modulo from dividing
    // by 0.
    if (s->bands >= 1 && s->band_levels) l = s->band_levels[wick_scene_hash(id + 3) % (uint32_t)std::min(s->bands, 6)] * 0.3f;
    float turn = U(q + 0x0BD794D6u) * 1.2f - 0.6f;
    // The band level is added to the time, so it nudges the angle for as long as it lasts and
    // leaves no lasting turn.
    float angle = U(q + 0x91C35F41u) * 2 * PI + (l + s->time) * turn;
    if (x + rad < 0 || x - rad > W) continue;
    int sides = (int)(wick_scene_hash(id) % 3) + 5;
    wick_color dark = {0.1f - 0.01f * o, 0.11f - 0.04f * o, 0.14f - 0.08f * o, 1};
    wick_color lit = mix(dark, {0.34f + 0.16f * o, 0.38f + 0.02f * o, 0.46f - 0.13f * o, 1}, 0.55f + 0.3f * o);
    pebble(c, id, x, y, rad, sides, angle, 1, lit, dark, 1);
  }
  if (s->animating) birds(c, W, H, std::clamp(H / 200, 0.6f, 1.8f), s->time, clamp01(s->kick));
  // The painter is handed back with additive drawing off, whatever its state on entry.
  wick_draw_set_additive(p, false);
}
