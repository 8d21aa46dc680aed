// Kit pointer drawing: motes, shards, the entry ring, orbiting sparks and the dithered crystal,
// every square and run one rect of a single geometry batch.
#include "kit/draw/wick_cursor.h"

#include "kit/draw/wick_fingerprint.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Pi in float, used below for facet angles, ring steps and the second spark arm.
constexpr float kPi = 3.14159265f;
// Ordered-dither thresholds, 4 x 4, read as (value + 0.5) / 16. That keeps each threshold strictly
// between 0 and 1, so a coverage of 0 lights no cell and a coverage of 1 lights them all.
const int kBayer4[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
// Default shades from darkest to lightest. Level 2 is also the reference colour for tinting and
// the mote colour when no ramp is given.
const float kShades[4][3] = {{0.25882354f, 0.21176471f, 0.078431375f},
                             {0.56078434f, 0.45882353f, 0.16862746f},
                             {1.0f, 0.81960785f, 0.3019608f},
                             {1.0f, 0.89411765f, 0.5921569f}};

struct rgba {
  float r, g, b, a;
};

// Working storage of one draw call. It outlives the frame so the vectors keep their capacity; fx
// is borrowed and only meaningful while wick_cursor_draw runs.
struct batch {
  const wick_cursor_fx *fx = nullptr;
  float ds = 1, S = 1, pivot_x = 0, pivot_y = 0;
  std::vector<SDL_Vertex> verts;
  std::vector<int> index;
  std::vector<float> folds;  // x0, y0, w, h and the packed colour of every rect
};

// Every helper below reads this record, so wick_cursor_draw fills in fx, ds, S and the pivot
// before it calls any of them.
batch g;
long long g_calls;
int g_last_rects;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float lum(float r, float g2, float b) { return 0.2126f * r + 0.7152f * g2 + 0.0722f * b; }

// A rect in logical pixels, scaled by S about the pivot (unless prescaled) and by the device scale.
void fill(float rx, float ry, float w, float h, const rgba &c, bool prescaled = false) {
  if (g.S != 1 && !prescaled) {
    rx = g.pivot_x + (rx - g.pivot_x) * g.S;
    ry = g.pivot_y + (ry - g.pivot_y) * g.S;
    w *= g.S;
    h *= g.S;
  }
  // Both edges are rounded, not the width, so neighbouring runs meet without gaps or overlaps. At
  // device scale 1.5 a run from 1 to 3 covers pixels 2 to 5, and the run starting at 3 begins at
  // 5. The minimum of one pixel keeps tiny motes visible.
  float x0 = std::floor(rx * g.ds + 0.5f), y0 = std::floor(ry * g.ds + 0.5f);
  float ww = std::max(1.0f, std::floor((rx + w) * g.ds + 0.5f) - x0);
  float hh = std::max(1.0f, std::floor((ry + h) * g.ds + 0.5f) - y0);
  SDL_Color col{(Uint8)(clamp01(c.r) * 255 + 0.5f), (Uint8)(clamp01(c.g) * 255 + 0.5f),
                (Uint8)(clamp01(c.b) * 255 + 0.5f), (Uint8)(clamp01(c.a) * 255 + 0.5f)};
  // The old sizes are taken first and the pointers only after resizing, because a resize may move
  // the storage.
  size_t base = g.verts.size(), ib = g.index.size(), fb = g.folds.size();
  g.verts.resize(base + 4);
  g.index.resize(ib + 6);
  g.folds.resize(fb + 5);
  SDL_Vertex *v = &g.verts[base];
  v[0] = {{x0, y0}, col, {0, 0}};
  v[1] = {{x0 + ww, y0}, col, {0, 0}};
  v[2] = {{x0 + ww, y0 + hh}, col, {0, 0}};
  v[3] = {{x0, y0 + hh}, col, {0, 0}};
  int *ix = &g.index[ib], b = (int)base;
  ix[0] = b, ix[1] = b + 1, ix[2] = b + 2, ix[3] = b, ix[4] = b + 2, ix[5] = b + 3;
  // The colour travels as raw bits in a float slot, copied with memcpy; it is never used as a
  // number.
  uint32_t packed = (uint32_t)col.r | (uint32_t)col.g << 8 | (uint32_t)col.b << 16 | (uint32_t)col.a << 24;
  float *f = &g.folds[fb];
  f[0] = x0, f[1] = y0, f[2] = ww, f[3] = hh;
  std::memcpy(&f[4], &packed, 4);
}

void square(float cx, float cy, float size, const rgba &c) {
  float s = size * g.S;  // the centre is already placed: only the side scales
  fill(std::floor(cx - s / 2), std::floor(cy - s / 2), s, s, c, true);
}

// Takes level 0 to 3. With a custom base, levels 0 to 2 darken or keep the base and level 3 moves
// it 45% towards white, so a channel of 0.2 becomes 0.56.
void shade(int level, float out[3]) {
  const wick_cursor_fx &fx = *g.fx;
  if (!fx.custom_base) {
    for (int i = 0; i < 3; i++) out[i] = kShades[level][i];
    return;
  }
  float base[3] = {clamp01(fx.base_r), clamp01(fx.base_g), clamp01(fx.base_b)};
  static const float kMul[3] = {0.26f, 0.56f, 1.0f};
  for (int i = 0; i < 3; i++) out[i] = level < 3 ? base[i] * kMul[level] : base[i] + (1 - base[i]) * 0.45f;
}

// Builds a facet colour in a fixed order: base shade, blend towards the kind's colour,
// desaturation, then tint. Each step works on the result of the one before, so swapping them
// changes the look.
rgba level_color(int level, float alpha, float tint) {
  const wick_cursor_fx &fx = *g.fx;
  float c[3];
  shade(level, c);
  // The unrecoloured shade supplies the brightness for both later steps: its red channel scales
  // the kind's colour, and its luminance sets the tint ratio.
  float sr = c[0], sl = lum(c[0], c[1], c[2]);
  float gg = level == 3 ? 0.25f : 0;
  float col[3] = {fx.color_r, fx.color_g, fx.color_b};
  for (int i = 0; i < 3; i++) c[i] += (sr * col[i] * (1 - gg) + gg - c[i]) * fx.recolor;
  float L = lum(c[0], c[1], c[2]);
  // Saturation rises with the morph. With the default gold it goes from 0.22 for the plain crystal
  // to 1 for a full arrow or bar; with a custom base it goes from 0.75 to 1.
  float s = clamp01(fx.arrow + fx.bar) * (fx.custom_base ? 0.25f : 0.78f) + (fx.custom_base ? 0.75f : 0.22f);
  for (float &v : c) v = L + (v - L) * s;
  if (tint > 0.001f) {
    float base[3];
    if (fx.custom_base) {
      base[0] = clamp01(fx.base_r), base[1] = clamp01(fx.base_g), base[2] = clamp01(fx.base_b);
    } else {
      base[0] = kShades[2][0], base[1] = kShades[2][1], base[2] = kShades[2][2];
    }
    // Scaling the tint by relative luminance keeps the facets distinct when pressed. Default level
    // 0 gives about 0.21 / 0.82 = 0.26, raised to 0.35. The small addend avoids dividing by zero
    // for a black base.
    float ratio = std::clamp(sl / (lum(base[0], base[1], base[2]) + 0.0001f), 0.35f, 1.25f);
    float tc[3] = {fx.tint_r, fx.tint_g, fx.tint_b};
    float k = clamp01(tint);
    for (int i = 0; i < 3; i++) c[i] += (clamp01(ratio * tc[i]) - c[i]) * k;
  }
  return {c[0], c[1], c[2], alpha};
}

rgba ramp_color(float u, float alpha) {
  const wick_cursor_fx &fx = *g.fx;
  int n = std::min(fx.ramp_count, (int32_t)WICK_CURSOR_RAMP);
  if (n <= 0) {
    float c[3];
    shade(2, c);
    return {c[0], c[1], c[2], alpha};
  }
  // The stops are evenly spaced over 0..1. With four stops, u = 0.5 gives position 1.5, halfway
  // between stops 1 and 2; at u = 1 both indices rest on the last stop.
  float pos = clamp01(u) * (n - 1);
  int i = std::min((int)pos, n - 1), j = std::min(i + 1, n - 1);
  float f = pos - i;
  rgba c{};
  float *out[3] = {&c.r, &c.g, &c.b};
  for (int k = 0; k < 3; k++) *out[k] = clamp01(fx.ramp[i][k] + (fx.ramp[j][k] - fx.ramp[i][k]) * f);
  c.a = alpha;
  return c;
}

float lattice(uint32_t k) {
  uint32_t b = (k ^ (k >> 13)) * 1274126177u;
  return (float)((b ^ (b >> 16)) & 0xFFFF) / 65535.0f;
}

// Smoothed value noise in 0..1: eight lattice values around the point are blended along x, then y,
// then z. A neighbour's key is the cell key plus that axis's multiplier, and 1043026656 is the x
// and y multipliers together, so the three constants must change as a set.
float noise3(float x, float y, float z) {
  float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  uint32_t k = (uint32_t)(int)fx * 374761393u + (uint32_t)(int)fy * 668265263u + (uint32_t)(int)fz * 2147483647u;
  auto sm = [](float f) { return (3 - 2 * f) * f * f; };
  float sx = sm(x - fx), sy = sm(y - fy), sz = sm(z - fz);
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  auto plane = [&](uint32_t k0) {
    float a = lerp(lattice(k0), lattice(k0 + 374761393u), sx);
    float b = lerp(lattice(k0 + 668265263u), lattice(k0 + 1043026656u), sx);
    return lerp(a, b, sy);
  };
  return lerp(plane(k), plane(k + 2147483647u), sz);
}

// Rasterises the four triangles between the tip and each pair of neighbouring corners, back to
// front, after rotating and scaling the corners about the tip. Each row is emitted as runs of
// equal shade, which keeps the rect count far below one per pixel.
void body_fill(float px, float py, const float cx[4], const float cy[4], const int order[4], float rot, float scale,
               float ox, float oy, float alpha, float tint) {
  // The comparisons are written so that NaN fails them and nothing is drawn; the scale limit also
  // bounds the loops below.
  if (!(alpha > 0.01f) || !(scale > 0.02f && scale < 4) || !std::isfinite(rot)) return;
  float X0 = std::floor(px + ox), Y0 = std::floor(py + oy);
  float c = std::cos(rot), s = std::sin(rot), x[4], y[4];
  for (int k = 0; k < 4; k++) {
    x[k] = (cx[k] * c - cy[k] * s) * scale;
    y[k] = (cx[k] * s + cy[k] * c) * scale;
  }
  const wick_cursor_fx &fx = *g.fx;
  for (int o = 0; o < 4; o++) {
    int k = order[o], k1 = (k + 1) % 4;
    // Light depends on the facet's middle angle plus the spin, mapped to 0..1, so shading moves
    // round the crystal as it turns.
    float light = (std::cos((k + 0.5f) * kPi / 2 + fx.spin - 0.8f) + 1) / 2;
    float ax = x[k], ay = y[k], bx = x[k1], by = y[k1];
    float area = ax * by - ay * bx;
    if (std::fabs(area) < 0.5f) continue;
    // Corner order flips as the crystal turns. Multiplying the edge tests by this sign lets one
    // inside test serve both windings.
    float sign = area > 0 ? 1.0f : -1.0f;
    int top = (int)std::floor(std::min({0.0f, ay, by})), bottom = (int)std::ceil(std::max({0.0f, ay, by}));
    int left = (int)std::floor(std::min({0.0f, ax, bx})), right = (int)std::ceil(std::max({0.0f, ax, bx}));
    for (int i = top; i <= bottom; i++) {
      int run_start = 0, run_level = -1;
      // The loop goes one column past the right edge, where the level is -1, so a run touching
      // that edge is still closed and emitted.
      for (int j = left; j <= right + 1; j++) {
        int level = -1;
        if (j <= right) {
          float qx = j + 0.5f, qy = i + 0.5f;
          // Edges tip -> a -> b -> tip.
          float e0 = (ax * qy - ay * qx) * sign;
          float e1 = ((bx - ax) * (qy - ay) - (by - ay) * (qx - ax)) * sign;
          float e2 = ((-bx) * (qy - by) - (-by) * (qx - bx)) * sign;
          if (e0 >= 0 && e1 >= 0 && e2 >= 0) {
            // Shade before dithering. With light 0.5 the top row gives 1.425: level 1, raised to
            // level 2 where the threshold is below 0.425, which is 7 cells of 16. Rows and columns
            // count from the tip, so the pattern moves with the pointer instead of crawling
            // through it.
            float a = std::clamp((float)(i - top) / std::max(1, bottom - top) * 0.25f + light * 2.45f + 0.2f, 0.0f, 3.0f);
            int lv = (int)std::floor(a);
            if (a - lv > (kBayer4[(i & 3) * 4 + (j & 3)] + 0.5f) / 16) lv += 1;
            level = std::min(lv, 3);
          }
        }
        if (level != run_level) {
          if (run_level >= 0) fill(X0 + run_start, Y0 + i, (float)(j - run_start), 1, level_color(run_level, alpha, tint));
          run_start = j;
          run_level = level;
        }
      }
    }
  }
}

// Places each mote from its birth record and the current time alone. Nothing is stepped here, so a
// frame can be drawn at any moment and the result depends only on now.
void draw_motes(double now) {
  const wick_cursor_fx &fx = *g.fx;
  float life = 0.55f * wick_cursor_life(&fx);
  float jitter = clamp01(fx.size_jitter), wander = clamp01(fx.wander);
  float msize = fx.mote_size > 0 ? std::clamp(fx.mote_size, 0.25f, 8.0f) : 1.0f;
  for (int i = 0; i < fx.mote_count; i++) {
    const wick_cursor_particle &m = fx.motes[i];
    float age = (float)(now - m.birth), u = age / life;
    if (u >= 1 || age < 0) continue;
    float fade = (1 - u) * (1 - u);
    float p = m.phase * 12.9898f;
    // Four repeatable pseudo-random values come from the phase, so a mote keeps its size, bend and
    // reach from frame to frame without storing them.
    float h0 = wick_cursor_hash(p), h1 = wick_cursor_hash(p + 78.233f), h2 = wick_cursor_hash(p + 156.466f),
          h3 = wick_cursor_hash(p + 234.699f);
    float dx = m.dir_x, dy = m.dir_y;
    // A mote born without a direction uses its phase as an angle.
    if (dx == 0 && dy == 0) {
      dx = std::cos(m.phase);
      dy = std::sin(m.phase);
    }
    if (h1 < 0.5f) dx = -dx, dy = -dy;
    if (m.speed == 0) {
      // Motes swell during the first quarter of their life. At u = 0.125 grow is 0.75, which makes
      // the size factor 0.825, up from 0.3 at birth.
      float grow = u < 0.25f ? 1 - (1 - 4 * u) * (1 - 4 * u) : 1;
      float size = ((2 * h0 - 1) * jitter * 0.9f + 1) * (fade * 1.5f + 1) * msize * (grow * 0.7f + 0.3f);
      // The noise is sampled at the birth position, so motes born close together bend in similar
      // ways, while h3 and h2 keep them from moving in step.
      float curl = (2 * noise3(m.x * 0.02f, m.y * 0.02f, age * 0.9f + h3 * 7) - 1) * wander * 2.6f + (2 * h2 - 1) * wander;
      float c = std::cos(curl), s = std::sin(curl);
      float rx = dx * c - dy * s, ry = dx * s + dy * c;
      // Drift is quick at first and then slows: the logarithm term is 0 at birth, 0.5 at a third
      // of the life and 1 at the end.
      float dist = std::log(3 * u + 1) / std::log(4.0f) * (wander * 30 + 8) * (h3 * 0.5f + 0.5f) * 1.3f;
      float X = m.x + dist * rx * g.S, Y = m.y + dist * ry * g.S;
      square(X, Y, size, ramp_color(u, fade));
    } else if (age < 0.55f) {
      float q = age / 0.55f;
      // Closed form of a speed that decays exponentially, so distance approaches speed / 6: a mote
      // at 120 never flies further than 20 units. The 36 x age squared term below adds a downward
      // fall.
      float travel = (1 - std::exp(-6 * age)) * m.speed / 6;
      rgba c = ramp_color(u, (1 - q) * (1 - q));
      float k = 1 - 0.6f * q;
      c.r += (clamp01(fx.tint_r) - c.r) * k;
      c.g += (clamp01(fx.tint_g) - c.g) * k;
      c.b += (clamp01(fx.tint_b) - c.b) * k;
      float size = (1 + 2 * wick_cursor_hash(m.phase * 12.9898f + 469.398f)) * msize;
      float X = m.x + travel * m.dir_x * g.S, Y = m.y + (36 * age * age + travel * m.dir_y) * g.S;
      square(X, Y, size, c);
    }
  }
}

}  // namespace

long long wick_cursor_geometry_calls(void) { return g_calls; }
int wick_cursor_last_rects(void) { return g_last_rects; }

void wick_cursor_draw(SDL_Renderer *renderer, const wick_cursor_fx *fx, float x, float y, float device_scale,
                      double now) {
  if (!renderer || !fx || !fx->hides_system) return;
  g.fx = fx;
  g.ds = device_scale > 0 ? device_scale : 1;
  // The comparison also turns NaN into 1.
  g.S = fx->scale >= 0.25f && fx->scale <= 8 ? fx->scale : 1;
  g.pivot_x = std::floor(x);
  g.pivot_y = std::floor(y);
  if (g.verts.capacity() == 0) {
    // A full pool plus the crystal: no growth in the frames that matter.
    constexpr size_t kRects = WICK_CURSOR_MOTES + 2048;
    g.verts.reserve(kRects * 4);
    g.index.reserve(kRects * 6);
    g.folds.reserve(kRects * 5);
  }
  g.verts.clear();
  g.index.clear();
  g.folds.clear();
  float px = g.pivot_x, py = g.pivot_y;

  // Everything lands in one batch in this order, so later shapes cover earlier ones and the
  // crystal ends up on top.
  draw_motes(now);
  // Shards.
  for (int i = 0; i < fx->spark_count; i++) {
    const wick_cursor_spark &s = fx->sparks[i];
    float age = (float)(now - s.time);
    if (age < 0 || age >= 0.42f) continue;
    // The turn angle peaks at a third of a second and then eases back, while v shrinks and fades
    // the shard to nothing at 0.42 s.
    float v = 1 - age / 0.42f, a = std::exp(-3 * age) * age * s.spin;
    float ox = s.x - s.origin_x, oy = s.y - s.origin_y, c = std::cos(a), sn = std::sin(a);
    float k = (1 - std::exp(-6 * age)) / 6;
    float X = s.origin_x + ((ox * c - oy * sn) + k * s.vx) * g.S, Y = s.origin_y + ((ox * sn + oy * c) + k * s.vy) * g.S;
    square(X, Y, v + 1, level_color(3, 0.65f * v * v, 0));
  }
  // Entry ring.
  double since = now - fx->burst_time;
  if (since >= 0 && since < 0.35) {
    // The radius eases from 6 to 30 while c falls from 1.15 to 0. Starting above 1 keeps the ring
    // complete for a moment before it dissolves.
    float v = (float)(since / 0.35), radius = (1 - (1 - v) * (1 - v) * (1 - v)) * 24 + 6, c = (1 - v) * (1 - v) * 1.15f;
    int cell = 0;
    // Stepping by 5 modulo 16 visits all sixteen thresholds before repeating, so the dots vanish
    // scattered round the ring and not in one arc.
    for (int k = 0; k < 24; k++, cell = (cell + 5) % 16) {
      if (!(c > (kBayer4[cell] + 0.5f) / 16)) continue;
      float a = k * kPi / 12 + fx->spin;
      fill(std::floor(std::cos(a) * radius + px) - 1, std::floor(std::sin(a) * radius * 0.72f + py + 5) - 1, 2, 2,
           level_color(2, 0.9f, 0));
    }
  }
  // Orbiting sparks.
  if (fx->hover > 0.02f) {
    // Two opposite arms, each a head and three followers that lag by 0.22 radians and shrink from
    // 2 to 0.8 units.
    for (float arm : {0.0f, kPi}) {
      for (int l = 0; l < 4; l++) {
        float a = arm + fx->orbit - 0.22f * l, w = 2 - 0.4f * l;
        fill(std::floor(std::cos(a) * 15 + px) - w / 2, std::floor(std::sin(a) * 9 + py + 6) - w / 2, w, w,
             level_color(l == 0 ? 3 : 2, (1 - 0.22f * l) * fx->hover, 0));
      }
    }
  }
  // The crystal, once or as two or four arrows.
  float cx[4], cy[4];
  int order[4];
  wick_cursor_corners(fx, cx, cy, order);
  float E = (std::sin((float)now * 6) * 0.06f * fx->pulse + 1) * (fx->press * 0.3f + 1);
  if (fx->resize <= 0 && fx->move <= 0) {
    body_fill(px, py, cx, cy, order, 0, E, 0, 0, 1, fx->press);
  } else {
    // Gap between the tip and each arrow: 10 units at rest, 4 when fully pressed.
    float I = (1 - 0.6f * clamp01(fx->press)) * 10;
    float mx = (cx[0] + cx[1] + cx[2] + cx[3]) / 4, my = (cy[0] + cy[1] + cy[2] + cy[3]) / 4;
    // Direction from the tip to the middle of the body. Subtracting it from a target angle lays
    // the body along that angle with the tip facing the other way.
    float tc = std::atan2(my, mx);
    // Brings an angle into -pi..pi, so scaling the first arrow's turn by the morph amount takes
    // the shorter way round.
    auto wrap = [](float a) { return std::atan2(std::sin(a), std::cos(a)); };
    float ax = fx->axis_x, ay = fx->axis_y, r = fx->resize;
    // The first arrow grows out of the resting pointer, its turn and offset scaled by the morph
    // while it stays opaque; the second fades in opposite it. Stretch shifts both the same way
    // along the axis, so their distance stays 2 x I.
    body_fill(px, py, cx, cy, order, wrap(std::atan2(-ay, -ax) - tc) * r, E, (I + fx->stretch) * ax * r,
              (I + fx->stretch) * ay * r, 1, fx->press);
    body_fill(px, py, cx, cy, order, wrap(std::atan2(ay, ax) - tc), (r * 0.7f + 0.3f) * E, -(I - fx->stretch) * ax * r,
              -(I - fx->stretch) * ay * r, r, fx->press);
    // A move adds two more arrows at right angles to the axis, fading and growing in with m.
    if (fx->move > 0) {
      float m = fx->move, sc = (m * 0.7f + 0.3f) * E;
      body_fill(px, py, cx, cy, order, wrap(std::atan2(-ax, ay) - tc), sc, I * m * -ay, I * m * ax, m, fx->press);
      body_fill(px, py, cx, cy, order, wrap(std::atan2(ax, -ay) - tc), sc, I * m * ay, I * m * -ax, m, fx->press);
    }
  }
  g_last_rects = (int)(g.index.size() / 6);
  if (g.index.empty()) return;
  Uint8 r0, g0, b0, a0;
  SDL_BlendMode mode;
  // The caller's draw colour and blend mode are put back after the batch.
  SDL_GetRenderDrawColor(renderer, &r0, &g0, &b0, &a0);
  SDL_GetRenderDrawBlendMode(renderer, &mode);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  wick_draw_fold_renderer(renderer, g.folds.data(), (long long)(g.folds.size() * sizeof(float)));
  ++g_calls;
  SDL_RenderGeometry(renderer, nullptr, g.verts.data(), (int)g.verts.size(), g.index.data(), (int)g.index.size());
  SDL_SetRenderDrawBlendMode(renderer, mode);
  SDL_SetRenderDrawColor(renderer, r0, g0, b0, a0);
}
