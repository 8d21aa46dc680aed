/*
 * Ranks the 1024 cells of a 32 x 32 grid by two layers of wrapping noise mixed with a random share
 * per cell, and tabulates how many cells show at each level. The rank and count lookups build
 * these tables on first use, while the level lookup is pure arithmetic. The generator starts from
 * a fixed seed, so changing the order of its draws changes the whole pattern.
 */
#include "kit/draw/wick_dissolve.h"

#include <algorithm>
#include <cmath>

namespace {
uint16_t g_rank[1024];
int32_t g_count[12];
double g_grid6[36], g_grid12[144];
bool g_built = false;

struct mulberry32 {
  uint32_t state;
  double next() {
    state += 1831565813u;
    uint32_t t = (state ^ (state >> 15)) * (state | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return (double)(t ^ (t >> 14)) / 4294967296.0;
  }
};

double smooth(double f) { return (3 - 2 * f) * f * f; }

double noise(const double *grid, int n, double x, double y) {
  double u = x / 32 * n, v = y / 32 * n;
  int i = (int)std::floor(u), j = (int)std::floor(v);
  double fu = smooth(u - i), fv = smooth(v - j);
  // The double modulo wraps negative indices too, so the noise tiles.
  auto at = [&](int a, int b) { return grid[((b % n + n) % n) * n + ((a % n + n) % n)]; };
  double top = at(i, j) + (at(i + 1, j) - at(i, j)) * fu;
  double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fu;
  return top + (bottom - top) * fv;
}
}  // namespace

void wick_dissolve_build(void) {
  if (g_built) return;
  mulberry32 rng{24301};
  for (double &v : g_grid6) v = rng.next();
  for (double &v : g_grid12) v = rng.next();
  struct cell {
    double weight;
    int index;
  } cells[1024];
  for (int row = 0; row < 32; ++row)
    for (int col = 0; col < 32; ++col) {
      double fine = noise(g_grid12, 12, col + 0.5, row + 0.5);
      double coarse = noise(g_grid6, 6, col + 0.5, row + 0.5);
      double r = rng.next();
      cells[row * 32 + col] = {((fine * 0.5 + coarse) / 1.5) * 0.55 + r * 0.45, row * 32 + col};
    }
  std::sort(cells, cells + 1024, [](const cell &a, const cell &b) {
    // Ties fall back to the index, so the order never depends on the sort.
    return a.weight < b.weight || (a.weight == b.weight && a.index < b.index);
  });
  for (int k = 0; k < 1024; ++k) g_rank[cells[k].index] = (uint16_t)k;
  for (int k = 1; k <= 11; ++k) {
    double s = k / 12.0;
    // Smoothstep easing: level 1 shows 20 cells, level 6 shows 512.
    g_count[k - 1] = std::max(1, (int)std::floor((3 - 2 * s) * s * s * 1024 + 0.5));
  }
  g_count[11] = 1024;
  g_built = true;
}

int wick_dissolve_level(double seconds) {
  if (!(seconds >= 0)) return 0;
  // The small addend keeps times on a 30 ms boundary from rounding down a level.
  double level = std::floor(seconds / 0.03 + 1e-9);
  return level >= 12 ? 12 : (int)level;
}

int wick_dissolve_rank(int cell) {
  if (cell < 0 || cell >= 1024) return 1024;
  wick_dissolve_build();
  return g_rank[cell];
}

int wick_dissolve_count(int level) {
  if (level < 1) return 0;
  if (level >= 12) return 1024;
  wick_dissolve_build();
  return g_count[level - 1];
}
