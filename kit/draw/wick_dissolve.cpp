#include "kit/draw/wick_dissolve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace {

struct tables {
  uint16_t rank[WICK_DISSOLVE_CELLS];
  int32_t count[WICK_DISSOLVE_LEVELS];  // levels 1..12
};

tables g_tables;
std::once_flag g_once;

struct mulberry32 {
  uint32_t state;
  double next() {
    state += 1831565813u;
    uint32_t t = (state ^ (state >> 15)) * (state | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
  }
};

inline double smooth(double f) { return (3.0 - 2.0 * f) * f * f; }

double noise(const double *grid, int n, double x, double y) {
  double u = x / 32.0 * n, v = y / 32.0 * n;
  int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
  double fu = smooth(u - i), fv = smooth(v - j);
  auto at = [grid, n](int col, int row) { return grid[(row % n) * n + (col % n)]; };
  double top = at(i, j) + (at(i + 1, j) - at(i, j)) * fu;
  double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fu;
  return top + (bottom - top) * fv;
}

void build(void) {
  mulberry32 rng{24301u};
  double coarse[36], fine[144];
  for (double &v : coarse) v = rng.next();
  for (double &v : fine) v = rng.next();
  struct weighted {
    double weight;
    int cell;
  };
  static weighted order[WICK_DISSOLVE_CELLS];
  for (int row = 0; row < 32; row++) {
    for (int col = 0; col < 32; col++) {
      double f = noise(fine, 12, col + 0.5, row + 0.5);
      double c = noise(coarse, 6, col + 0.5, row + 0.5);
      double r = rng.next();
      order[row * 32 + col] = {((f * 0.5 + c) / 1.5) * 0.55 + r * 0.45, row * 32 + col};
    }
  }
  std::sort(order, order + WICK_DISSOLVE_CELLS, [](const weighted &a, const weighted &b) {
    return a.weight < b.weight || (a.weight == b.weight && a.cell < b.cell);
  });
  for (int k = 0; k < WICK_DISSOLVE_CELLS; k++) g_tables.rank[order[k].cell] = static_cast<uint16_t>(k);
  for (int k = 1; k <= 11; k++) {
    double s = k / 12.0;
    int n = static_cast<int>(std::floor(smooth(s) * 1024.0 + 0.5));
    g_tables.count[k - 1] = n > 1 ? n : 1;
  }
  g_tables.count[11] = WICK_DISSOLVE_CELLS;
}

}  // namespace

void wick_dissolve_build(void) { std::call_once(g_once, build); }

int wick_dissolve_level(double seconds) {
  if (!(seconds >= 0.0)) return 0;
  double level = std::floor(seconds / 0.03 + 1e-9);
  return level >= 12.0 ? WICK_DISSOLVE_LEVELS : static_cast<int>(level);
}

int wick_dissolve_rank(int cell) {
  if (cell < 0 || cell >= WICK_DISSOLVE_CELLS) return WICK_DISSOLVE_CELLS;
  wick_dissolve_build();
  return g_tables.rank[cell];
}

int wick_dissolve_count(int level) {
  if (level < 1) return 0;
  if (level >= WICK_DISSOLVE_LEVELS) return WICK_DISSOLVE_CELLS;
  wick_dissolve_build();
  return g_tables.count[level - 1];
}
