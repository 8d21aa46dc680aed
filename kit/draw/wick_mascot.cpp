// The mascot figure: meshes, projection and shading, the glow, a four-sample raster and runs.
//
//   params -> units (device px) -> glow (fade blocks, then a fan) -> mesh turned and tipped
//          -> faces (outward normals, culling, light, depth) -> raster (4 samples a cell, nearest
//          face wins) -> tones with a Bayer dither -> fade mask -> row runs merged down the rows
#include "kit/draw/wick_mascot.h"

#include "kit/draw/wick_dissolve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double k_pi = 3.141592653589793;
constexpr double k_tilt = 0.3;    // tipped toward the viewer, radians
constexpr double k_camera = 4.0;  // camera distance along +z
// Height of the body centre in mesh units, y up. project() tells outside from inside by this
// point, so each mesh has to enclose it.
constexpr float k_body_y = -0.175f;

struct vec3 {
  double x, y, z;
};

vec3 sub(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Triangles may be wound either way, since project() orients them itself. A mesh must stay below
// 256 triangles because the raster stores face numbers in bytes and keeps 0xFF for empty.
struct mesh {
  std::vector<vec3> points;
  std::vector<int> tris;  // three point indexes a face
};

mesh jewel(void) {
  mesh m;
  for (int i = 0; i < 6; ++i) {
    double a = i * k_pi / 3;
    m.points.push_back({0.66 * std::cos(a), 0.12, 0.66 * std::sin(a)});
  }
  m.points.push_back({0, 0.95, 0});  // crown, 6
  m.points.push_back({0, -1.3, 0});  // pavilion, 7
  for (int i = 0; i < 6; ++i) {
    int j = (i + 1) % 6;
    m.tris.insert(m.tris.end(), {6, i, j, 7, j, i});
  }
  return m;
}

// A sphere of radius 0.7 from two poles and four rings of eight points, 64 faces. Each ring is
// turned half a step against the one before it, which makes the bands zigzag.
mesh orb(void) {
  mesh m;
  m.points.push_back({0, k_body_y + 0.7, 0});  // 0
  m.points.push_back({0, k_body_y - 0.7, 0});  // 1
  // Index of point p on ring k after the two poles. p wraps, so ring(2, 8) is 10, the same point
  // as ring(2, 0).
  auto ring = [](int k, int p) { return 2 + (k - 1) * 8 + (p % 8); };
  for (int k = 1; k <= 4; ++k) {
    double polar = k * k_pi / 5;
    for (int p = 0; p < 8; ++p) {
      double az = (p + (k - 1) * 0.5) * k_pi / 4;
      double r = 0.7 * std::sin(polar);
      m.points.push_back({r * std::cos(az), k_body_y + 0.7 * std::cos(polar), r * std::sin(az)});
    }
  }
  for (int p = 0; p < 8; ++p) {
    m.tris.insert(m.tris.end(), {0, ring(1, p), ring(1, p + 1)});
    m.tris.insert(m.tris.end(), {1, ring(4, p + 1), ring(4, p)});
    for (int k = 1; k <= 3; ++k) {
      m.tris.insert(m.tris.end(), {ring(k, p), ring(k + 1, p), ring(k, p + 1)});
      m.tris.insert(m.tris.end(), {ring(k, p + 1), ring(k + 1, p), ring(k + 1, p + 1)});
    }
  }
  return m;
}

mesh cube(void) {
  mesh m;
  const double h = 0.5860105;
  for (int i = 0; i < 8; ++i) {
    double a = (i & 1) ? h : -h, b = (i & 2) ? h : -h, c = (i & 4) ? h : -h;
    // Turns the cube so that a body diagonal stands upright: corner 7, where a = b = c = h, gets x
    // = 0 and z = 0 and becomes the top point at 3h / sqrt(3) + k_body_y, about 0.84.
    m.points.push_back({(a - b) / std::sqrt(2.0), (a + b + c) / std::sqrt(3.0) + k_body_y, (a + b - 2 * c) / std::sqrt(6.0)});
  }
  // Corners are listed in order around each side, so cutting from the first to the third gives two
  // triangles that fill it.
  const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto &q : quads) m.tris.insert(m.tris.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  return m;
}

// The mean height of the four points is (0.77 - 3 * 0.49) / 4 = -0.175, which is k_body_y.
mesh tetra(void) {
  mesh m;
  m.points.push_back({0, 0.77, 0});
  for (int j = 0; j < 3; ++j) {
    double a = (j * 120 + 30) * k_pi / 180, r = 0.945 * 0.9428;
    m.points.push_back({r * std::cos(a), -0.49, r * std::sin(a)});
  }
  m.tris = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 2, 3};
  return m;
}

const mesh &shape_of(const wick_mascot_params &m) {
  // The meshes are built once, on the first call. When several flags are set, orb wins over cube
  // and cube over tetra; with none set the jewel is used.
  static const mesh j = jewel(), o = orb(), c = cube(), t = tetra();
  return m.orb ? o : m.cube ? c : m.tetra ? t : j;
}

// A visible face on screen: vertices in device pixels relative to the figure's origin.
struct face {
  double x[3], y[3];
  int tone;       // base tone 0..2
  double frac;    // share of the next tone, dithered
  double depth;   // centroid z
  int index;      // order in the mesh, the tie-break of the depth sort
};

const double k_bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// Each sample has its own quarter column and quarter row, so near-vertical and near-horizontal
// edges still pass through all coverage steps.
const double k_samples[4][2] = {{0.375, 0.125}, {0.875, 0.375}, {0.125, 0.625}, {0.625, 0.875}};

// Floor division of integers.
int64_t floor_div(int64_t a, int64_t b) {
  // Plain division rounds toward zero, which would make the pattern cell around the origin twice
  // as wide. Here -1 / 4 gives -1, not 0.
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

float clamp_or(float v, float lo, float hi, float fallback) {
  if (!std::isfinite(v)) return fallback;
  return std::min(hi, std::max(lo, v));
}

// Process-wide scratch, grown to the largest figure seen and never shrunk.
struct scratch {
  std::vector<uint8_t> samples;   // four a cell: face index, or 0xFF
  std::vector<uint32_t> colors;   // packed ARGB a cell
  struct run {
    int x, w;
    uint32_t color;
  };
  std::vector<run> row, pending;
};
scratch g_scratch;

// False means the memory could not be had, and the caller then skips the figure. The buffers may
// be larger than asked and hold old data past the cells in use.
bool grow(size_t cells) {
  try {
    if (g_scratch.samples.size() < cells * 4) g_scratch.samples.resize(cells * 4);
    if (g_scratch.colors.size() < cells) g_scratch.colors.resize(cells);
  } catch (...) {
    return false;
  }
  return true;
}

wick_color unpack(uint32_t c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, ((c >> 24) & 255) / 255.0f};
}

uint32_t pack(double r, double g, double b, double a) {
  auto byte = [](double v) { return (uint32_t)(std::min(1.0, std::max(0.0, v)) * 255 + 0.5); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

struct frame {
  wick_painter *p;
  float ox, oy;  // origin, logical
  double ds;     // device pixels per logical unit
};

// Takes device pixels relative to the frame's origin. That origin is already snapped, so whole
// numbers keep their edges on the pixel grid.
void device_rect(const frame &f, double x, double y, double w, double h, const wick_color &c) {
  wick_draw_rect(f.p, (float)(f.ox + x / f.ds), (float)(f.oy + y / f.ds), (float)(w / f.ds), (float)(h / f.ds), &c);
}

void draw_glow(const frame &f, const wick_mascot_params &m, double n, double v, double glow, double glow_radius,
               int level, int count, int A, int B, double fade) {
  double g = std::min(1.0, 0.22 * glow), R = n * 0.34 * glow_radius;
  if (!(g > 0.004) || !(R > 1)) return;
  double cx = 0, cy = v - 0.02 * n;
  wick_color c = m.color;
  if (level < 12) {
    // A disc of fade blocks, each shown in the dissolve order.
    int i0 = (int)std::floor((cx - R - A) / fade) - 1, i1 = (int)std::ceil((cx + R - A) / fade) + 1;
    int j0 = (int)std::floor((cy - R - B) / fade) - 1, j1 = (int)std::ceil((cy + R - B) / fade) + 1;
    for (int j = j0; j <= j1; ++j) {
      // A block ends where the next begins, so a fractional size leaves neither gaps nor overlaps:
      // with fade = 2.5 the edges fall at 0, 2, 5 and 7. The figure's fade mask divides the plane
      // the same way.
      double y0 = B + std::ceil(j * fade - 0.5), y1 = B + std::ceil((j + 1) * fade - 0.5);
      if (y1 <= y0) continue;
      for (int i = i0; i <= i1; ++i) {
        double x0 = A + std::ceil(i * fade - 0.5), x1 = A + std::ceil((i + 1) * fade - 0.5);
        if (x1 <= x0) continue;
        double d = std::hypot((x0 + x1) / 2 - cx, (y0 + y1) / 2 - cy) / R;
        // The 32 x 32 pattern repeats. Masking with 31 also works left of and above zero, where -1
        // becomes 31.
        if (d >= 1 || wick_dissolve_rank((j & 31) * 32 + (i & 31)) >= count) continue;
        c.a = (float)((1 - d) * g);
        device_rect(f, x0, y0, x1 - x0, y1 - y0, c);
      }
    }
    return;
  }
  // Shown: a radial gradient as a fan of 32 shaded triangles.
  wick_color inner = m.color, outer = m.color;
  inner.a = (float)g;
  outer.a = 0;
  // The fourth corner repeats the centre, which reduces each quad to one triangle.
  const wick_color colors[4] = {inner, outer, outer, inner};
  for (int k = 0; k < 32; ++k) {
    double a0 = k * 2 * k_pi / 32, a1 = (k + 1) * 2 * k_pi / 32;
    float xs[4] = {(float)(f.ox + cx / f.ds), (float)(f.ox + (cx + R * std::cos(a0)) / f.ds),
                   (float)(f.ox + (cx + R * std::cos(a1)) / f.ds), (float)(f.ox + cx / f.ds)};
    float ys[4] = {(float)(f.oy + cy / f.ds), (float)(f.oy + (cy + R * std::sin(a0)) / f.ds),
                   (float)(f.oy + (cy + R * std::sin(a1)) / f.ds), (float)(f.oy + cy / f.ds)};
    wick_draw_quad_shaded(f.p, xs, ys, colors);
  }
}

// The visible faces of the turned and tipped mesh, farthest first.
std::vector<face> project(const mesh &shape, double angle, double su, double v) {
  const double ct = std::cos(k_tilt), st = std::sin(k_tilt), sa = std::sin(angle), ca = std::cos(angle);
  // Spins the point about the vertical axis first and tips it toward the viewer second. In the
  // other order the tilt would spin along with the figure.
  auto turn = [&](vec3 p) {
    double x = p.z * sa + p.x * ca, z = p.z * ca - p.x * sa;
    return vec3{x, p.y * ct - z * st, z * ct + p.y * st};
  };
  std::vector<vec3> pts;
  pts.reserve(shape.points.size());
  for (const vec3 &p : shape.points) pts.push_back(turn(p));
  // The body centre goes through the same turn and tip as the faces it is compared with.
  const vec3 centre = turn({0, k_body_y, 0});
  const vec3 light = {-0.4205424, 0.7476309, 0.5139962};
  std::vector<face> faces;
  for (size_t t = 0; t + 2 < shape.tris.size(); t += 3) {
    vec3 a = pts[shape.tris[t]], b = pts[shape.tris[t + 1]], c = pts[shape.tris[t + 2]];
    vec3 nrm = cross(sub(b, a), sub(c, a));
    double len = std::max(1e-9, std::sqrt(dot(nrm, nrm)));
    nrm = {nrm.x / len, nrm.y / len, nrm.z / len};
    vec3 mid = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    // Points the normal away from the body centre, which is why the winding in the meshes does not
    // matter.
    if (dot(sub(mid, centre), nrm) < 0) nrm = {-nrm.x, -nrm.y, -nrm.z};
    // The viewer sits on +z, so a normal without a positive z faces away.
    if (nrm.z <= 0) continue;
    face fc{};
    const vec3 *v3[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
      // A point at z = 1 grows by 4 / 3 and one at z = 0 keeps its size. Screen y runs downward,
      // so the height is subtracted from v.
      double persp = k_camera / (k_camera - v3[k]->z);
      fc.x[k] = v3[k]->x * su * persp;
      fc.y[k] = v - v3[k]->y * su * persp;
    }
    // Twice the signed area. Faces seen almost edge-on are dropped, and a negative area has two
    // vertices swapped, because the raster takes a sample as inside when its three edge values are
    // not negative.
    double area = (fc.x[1] - fc.x[0]) * (fc.y[2] - fc.y[0]) - (fc.x[2] - fc.x[0]) * (fc.y[1] - fc.y[0]);
    if (std::fabs(area) < 1e-4) continue;
    if (area < 0) {
      std::swap(fc.x[1], fc.x[2]);
      std::swap(fc.y[1], fc.y[2]);
    }
    // Ranges from 0.3 in shadow to 2.997 in full light, so tone is at most 2 and tone + 1 still
    // indexes the four tones. A dot product of 0.5 gives 1.65: tone 1 with a 0.65 share of tone 2.
    double s = std::min(0.999, std::max(0.0, dot(nrm, light)) * 0.9 + 0.1) * 3;
    fc.tone = std::min(2, (int)std::floor(s));
    fc.frac = s - fc.tone;
    fc.depth = mid.z;
    fc.index = (int)(t / 3);
    faces.push_back(fc);
  }
  // Ascending z puts the farthest first, so nearer faces overwrite them in the raster. The index
  // settles equal depths the same way each frame.
  std::stable_sort(faces.begin(), faces.end(), [](const face &l, const face &r) {
    return l.depth != r.depth ? l.depth < r.depth : l.index < r.index;
  });
  return faces;
}

// Columns [c0, c1] of the cell row band [y0, y1) that a face can touch.
bool band_columns(const face &fc, double y0, double y1, int64_t *c0, int64_t *c1) {
  double lo = INFINITY, hi = -INFINITY;
  for (int k = 0; k < 3; ++k) {
    double ax = fc.x[k], ay = fc.y[k], bx = fc.x[(k + 1) % 3], by = fc.y[(k + 1) % 3];
    if (ay >= y0 && ay <= y1) {
      lo = std::min(lo, ax);
      hi = std::max(hi, ax);
    }
    // A level edge would divide by zero, and the vertex test has already taken its ends.
    if (ay == by) continue;
    // Together with the vertices inside the band, the crossings with its two borders bound the
    // part of the triangle in it. The span may include columns without a covered sample; the edge
    // test settles those.
    for (double yc : {y0, y1}) {
      double t = (yc - ay) / (by - ay);
      if (t < 0 || t > 1) continue;
      double xc = ax + t * (bx - ax);
      lo = std::min(lo, xc);
      hi = std::max(hi, xc);
    }
  }
  if (!(lo <= hi)) return false;
  *c0 = (int64_t)std::floor(lo);
  *c1 = (int64_t)std::floor(hi);
  return true;
}

}  // namespace

void wick_mascot_draw(wick_painter *p, const wick_mascot_params *mp) {
  if (!p || !mp || !std::isfinite(mp->x) || !std::isfinite(mp->y) || !std::isfinite(mp->size) || !(mp->size > 0))
    return;
  const wick_mascot_params &m = *mp;
  double ds = wick_draw_scale(p);
  if (!(ds > 0) || !std::isfinite(ds)) ds = 1;
  double size = std::min((double)m.size, (double)WICK_MASCOT_MAX_SIZE);
  double scale = clamp_or(m.scale, 0.5f, 1.4f, 1), bob = clamp_or(m.bob, -1, 1, 0);
  double glow = clamp_or(m.glow, 0, 3, 1), glow_radius = clamp_or(m.glow_radius, 0.5f, 1.35f, 1);
  int level = wick_dissolve_level(m.elapsed);
  // Nothing of the figure is shown yet at level 0, so neither glow nor mesh is drawn.
  if (level < 1) return;
  int count = wick_dissolve_count(level);

  // What snapping takes off y is put back through (m.y - f.oy) * ds in v, so vertical motion stays
  // smooth.
  frame f{p, wick_draw_snap(p, m.x), wick_draw_snap(p, (float)(m.y - 0.5 / ds)), ds};
  const double ct = std::cos(k_tilt), st = std::sin(k_tilt);
  // How far the jewel's lower tip (a0) and crown (a1) reach from the origin after tilt and
  // perspective, about 1.133 and 0.976. Dividing size by their sum makes the jewel size units tall
  // at scale 1, and the last term of v centres it on m.y. The other shapes use the same scale.
  const double a0 = ct * 1.3 * 4 / (st * 1.3 + 4), a1 = ct * 0.95 * 4 / (4 - st * 0.95);
  const double u = size / (a0 + a1) * ds, su = scale * u, n = su / 0.335;
  const double v = (m.y - f.oy) * ds + bob * 0.05 * n - (a0 - a1) / 2 * su;
  // Taken from u, which leaves out scale, so the dither cells do not change size while the figure
  // pulses.
  int64_t dither = std::max(1.0, std::floor(u / 0.335 / 24 + 0.5));
  double fade = std::max(1.0, 2 * ds);
  // A and B anchor the dither and fade patterns. They use the largest scale, glow radius and bob
  // that the clamps allow instead of the current ones, so the patterns hold still while those
  // values animate. 1.0149254 is 0.34 / 0.335 from the glow radius and 0.1492537 is 0.05 / 0.335
  // from the bob.
  int64_t A = -((int64_t)std::ceil(1.4 * u * 1.0149254 * 1.35) + 2);
  int64_t B = -((int64_t)std::ceil(1.4 * u * ((a0 - a1) / 2 + 1.4298508 + 0.1492537)) + 2);

  wick_draw_set_additive(p, false);
  // Drawn before the figure so that it lies behind it.
  draw_glow(f, m, n, v, glow, glow_radius, level, count, (int)A, (int)B, fade);

  std::vector<face> faces = project(shape_of(m), std::isfinite(m.angle) ? m.angle : 0, su, v);
  if (faces.empty()) return;

  // The grid: the faces' box in whole device pixels, within the clip widened by a pixel.
  double bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;
  for (const face &fc : faces)
    for (int k = 0; k < 3; ++k) {
      bx0 = std::min(bx0, fc.x[k]);
      bx1 = std::max(bx1, fc.x[k]);
      by0 = std::min(by0, fc.y[k]);
      by1 = std::max(by1, fc.y[k]);
    }
  int64_t gx0 = (int64_t)std::floor(bx0), gx1 = (int64_t)std::floor(bx1);
  int64_t gy0 = (int64_t)std::floor(by0), gy1 = (int64_t)std::floor(by1);
  wick_rect clip;
  if (wick_draw_get_clip(p, &clip)) {
    // Limiting the grid saves work without shifting the patterns, since they count from A and B
    // and not from the grid's corner.
    gx0 = std::max(gx0, (int64_t)std::floor((clip.x - f.ox) * ds) - 1);
    gy0 = std::max(gy0, (int64_t)std::floor((clip.y - f.oy) * ds) - 1);
    gx1 = std::min(gx1, (int64_t)std::ceil((clip.x + clip.w - f.ox) * ds) + 1);
    gy1 = std::min(gy1, (int64_t)std::ceil((clip.y + clip.h - f.oy) * ds) + 1);
  }
  if (gx1 < gx0 || gy1 < gy0) return;

  // Large figures: everything in Q x Q blocks.
  int64_t extent = std::max(gx1 - gx0 + 1, gy1 - gy0 + 1), Q = 1;
  if (extent > WICK_MASCOT_COARSE) {
    // One more than the whole number of times the limit fits: an extent of 2.5 limits gives Q = 3.
    // From here on faces, grid and patterns are in blocks, and flush multiplies by Q again.
    Q = (extent + WICK_MASCOT_COARSE) / WICK_MASCOT_COARSE;
    for (face &fc : faces)
      for (int k = 0; k < 3; ++k) {
        fc.x[k] /= (double)Q;
        fc.y[k] /= (double)Q;
      }
    gx0 = floor_div(gx0, Q);
    gx1 = floor_div(gx1, Q);
    gy0 = floor_div(gy0, Q);
    gy1 = floor_div(gy1, Q);
    A = floor_div(A, Q);
    B = floor_div(B, Q);
    dither = std::max<int64_t>(1, (dither + extent / 1400) / Q);
    fade = std::max(1.0, fade / (double)Q);
  }
  int64_t cols = gx1 - gx0 + 1, rows = gy1 - gy0 + 1;
  if (cols > WICK_MASCOT_MAX_CELLS || rows > WICK_MASCOT_MAX_CELLS) return;
  size_t cells = (size_t)(cols * rows);
  if (!grow(cells)) return;
  uint8_t *samples = g_scratch.samples.data();
  // 0xFF marks a sample that no face covers.
  std::memset(samples, 0xFF, cells * 4);

  // Nearest face wins: faces are written farthest first. Edge k of a face is ea x + eb y + ec >= 0.
  for (size_t fi = 0; fi < faces.size(); ++fi) {
    const face &fc = faces[fi];
    double ea[3], eb[3], ec[3];
    for (int k = 0; k < 3; ++k) {
      int l = (k + 1) % 3;
      ea[k] = -(fc.y[l] - fc.y[k]);
      eb[k] = fc.x[l] - fc.x[k];
      ec[k] = -(ea[k] * fc.x[k] + eb[k] * fc.y[k]);
    }
    double fy0 = std::min({fc.y[0], fc.y[1], fc.y[2]}), fy1 = std::max({fc.y[0], fc.y[1], fc.y[2]});
    int64_t r0 = std::max(gy0, (int64_t)std::floor(fy0)), r1 = std::min(gy1, (int64_t)std::floor(fy1));
    for (int64_t r = r0; r <= r1; ++r) {
      int64_t c0, c1;
      if (!band_columns(fc, (double)r, (double)r + 1, &c0, &c1)) continue;
      c0 = std::max(c0, gx0);
      c1 = std::min(c1, gx1);
      uint8_t *out = samples + ((r - gy0) * cols + (c0 - gx0)) * 4;
      for (int64_t c = c0; c <= c1; ++c, out += 4)
        for (int s = 0; s < 4; ++s) {
          double px = c + k_samples[s][0], py = r + k_samples[s][1];
          // Zero counts as inside, so a sample on an edge shared by two faces is taken by both and
          // no gap opens between them; the later face keeps it.
          if (ea[0] * px + eb[0] * py + ec[0] >= 0 && ea[1] * px + eb[1] * py + ec[1] >= 0 &&
              ea[2] * px + eb[2] * py + ec[2] >= 0)
            out[s] = (uint8_t)fi;
        }
    }
  }

  // Tones of the base colour, then each cell's mean of its samples' dithered tones.
  const wick_color &bc = m.color;
  double tones[4][3];
  // dark scales toward black, then light mixes toward white. A channel of 0.5 gives 0.13, 0.28,
  // 0.5 and 0.71. The last tone is reached only by dithering up from tone 2.
  const double dark[4] = {0.74, 0.44, 0, 0}, light[4] = {0, 0, 0, 0.42};
  for (int t = 0; t < 4; ++t) {
    tones[t][0] = (1 - dark[t]) * (1 - light[t]) * bc.r + light[t];
    tones[t][1] = (1 - dark[t]) * (1 - light[t]) * bc.g + light[t];
    tones[t][2] = (1 - dark[t]) * (1 - light[t]) * bc.b + light[t];
  }
  uint32_t *colors = g_scratch.colors.data();
  for (int64_t r = gy0; r <= gy1; ++r)
    for (int64_t c = gx0; c <= gx1; ++c) {
      size_t cell = (size_t)((r - gy0) * cols + (c - gx0));
      const uint8_t *cs = samples + cell * 4;
      uint32_t all;
      std::memcpy(&all, cs, sizeof all);
      // All four samples are empty, tested in one comparison.
      if (all == 0xFFFFFFFFu) {
        colors[cell] = 0;
        continue;
      }
      int covered = 0;
      double sum[3] = {0, 0, 0};
      // The matrix values 0 to 15 become thresholds from 0.03125 to 0.96875. With frac = 0.65,
      // values 0 to 9 lie below it, so 10 of 16 pattern cells take the next tone.
      double threshold = (k_bayer[floor_div(r - B, dither) & 3][floor_div(c - A, dither) & 3] + 0.5) / 16;
      for (int s = 0; s < 4; ++s) {
        if (cs[s] == 0xFF) continue;
        const face &fc = faces[cs[s]];
        int t = fc.tone + (fc.frac > 0.02 && threshold < fc.frac ? 1 : 0);
        for (int k = 0; k < 3; ++k) sum[k] += tones[t][k];
        ++covered;
      }
      if (covered && level <= 11) {
        int64_t fr = (int64_t)std::floor((r - B + 0.5) / fade), fcx = (int64_t)std::floor((c - A + 0.5) / fade);
        if (wick_dissolve_rank((int)((fr & 31) * 32 + (fcx & 31))) >= count) covered = 0;
      }
      // The colour is the mean of the covered samples alone and coverage goes into alpha, so edges
      // do not darken: three of four samples give alpha 0.75.
      colors[cell] = covered ? pack(sum[0] / covered, sum[1] / covered, sum[2] / covered, covered / 4.0) : 0;
    }

  // Runs of one colour along each row; identical run lists down the rows grow one rect taller.
  auto &row = g_scratch.row;
  auto &pending = g_scratch.pending;
  pending.clear();
  int64_t pending_top = 0, pending_rows = 0;
  auto flush = [&]() {
    for (const auto &run : pending)
      device_rect(f, (double)(gx0 + run.x) * Q, (double)pending_top * Q, (double)run.w * Q,
                  (double)pending_rows * Q, unpack(run.color));
    pending.clear();
    pending_rows = 0;
  };
  for (int64_t r = gy0; r <= gy1; ++r) {
    row.clear();
    const uint32_t *line = colors + (size_t)((r - gy0) * cols);
    for (int64_t c = 0; c < cols;) {
      int64_t e = c + 1;
      while (e < cols && line[e] == line[c]) ++e;
      // Transparent runs are left out, and the x of the following run keeps the gap.
      if (line[c] >> 24) row.push_back({(int)c, (int)(e - c), line[c]});
      c = e;
    }
    // Three equal rows thus end up as one set of rects three rows tall. Position, width and colour
    // all have to match.
    bool same = pending_rows > 0 && row.size() == pending.size() &&
                std::equal(row.begin(), row.end(), pending.begin(), [](const auto &a, const auto &b) {
                  return a.x == b.x && a.w == b.w && a.color == b.color;
                });
    if (same) {
      ++pending_rows;
      continue;
    }
    flush();
    pending.swap(row);
    pending_top = r;
    pending_rows = 1;
  }
  // The last group has no differing row after it to trigger its drawing.
  flush();
}

void wick_mascot_marker(wick_painter *p, const wick_rect *lane, float x, const wick_color *color, float size,
                        double now, bool still) {
  if (!p || !lane || !color || !(lane->w > 0) || !(lane->h > 0) || !std::isfinite(x)) return;
  // A missing size takes three quarters of the lane height, so a lane of 24 gives 18; the limits
  // of 14 and 32 apply afterwards.
  if (!(size > 0)) size = 0.75f * lane->h;
  size = std::min(32.0f, std::max(14.0f, size));
  float ds = wick_draw_scale(p);
  if (!(ds > 0)) ds = 1;
  float sx = wick_draw_snap(p, x), bottom = lane->y + lane->h;

  wick_mascot_params m{};
  m.x = sx;
  m.y = bottom;
  m.size = size;
  m.scale = 1;
  // One full turn takes 3.2 units of now. The remainder keeps the angle small however large now
  // grows.
  m.angle = still ? 0.55 : std::fmod(now * 1.9634954, 2 * k_pi);
  m.color = *color;
  m.color.a = 1;
  m.glow = 0.6f;
  m.glow_radius = 0.8f;
  m.elapsed = 1.0;

  // A line one device pixel wide from the lane's top down to the figure's; skipped when the figure
  // already reaches the top.
  if (lane->y < bottom - size / 2) {
    wick_color line = {color->r + (1 - color->r) * 0.3f, color->g + (1 - color->g) * 0.3f,
                       color->b + (1 - color->b) * 0.3f, 0.9f};
    wick_draw_rect(p, sx - 0.5f / ds, lane->y, 1 / ds, bottom - size / 2 - lane->y, &line);
  }
  // The figure is centred on the lane's bottom edge, so clipping to the lane leaves its upper
  // half. An existing clip is intersected so the marker cannot draw outside it.
  wick_rect prev, clip = *lane;
  bool had = wick_draw_get_clip(p, &prev);
  if (had) {
    float x0 = std::max(clip.x, prev.x), y0 = std::max(clip.y, prev.y);
    float x1 = std::min(clip.x + clip.w, prev.x + prev.w), y1 = std::min(clip.y + clip.h, prev.y + prev.h);
    clip = {x0, y0, x1 - x0, y1 - y0};
  }
  // With no overlap this returns before the clip is changed, so there is nothing to restore.
  if (!(clip.w > 0) || !(clip.h > 0)) return;
  wick_draw_set_clip(p, &clip);
  wick_mascot_draw(p, &m);
  wick_draw_set_clip(p, had ? &prev : nullptr);
}
