// Dissolve pattern: level steps, counts and the fixed reveal order.
#include "kit/draw/wick_dissolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(WickDissolve, LevelsFromTime) {
  struct row {
    double seconds;
    int level;
  } rows[] = {{-1, 0}, {NAN, 0}, {0, 0}, {0.0299, 0}, {0.03, 1}, {0.35, 11}, {0.36, 12}, {5, 12}};
  for (const row &r : rows) EXPECT_EQ(wick_dissolve_level(r.seconds), r.level) << r.seconds;
  for (int k = 0; k <= 12; k++) EXPECT_EQ(wick_dissolve_level(k * 0.03), k) << k;
}

TEST(WickDissolve, Counts) {
  const int expected[13] = {0, 20, 76, 160, 265, 385, 512, 639, 759, 864, 948, 1004, 1024};
  for (int k = 0; k <= 12; k++) EXPECT_EQ(wick_dissolve_count(k), expected[k]) << k;
  EXPECT_EQ(wick_dissolve_count(-3), 0);
  EXPECT_EQ(wick_dissolve_count(40), 1024);
}

TEST(WickDissolve, RanksAreTheFixedPermutation) {
  std::vector<int> cell_of_rank(1024, -1);
  for (int cell = 0; cell < 1024; cell++) {
    int r = wick_dissolve_rank(cell);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 1024);
    EXPECT_EQ(cell_of_rank[r], -1) << "rank " << r << " twice";
    cell_of_rank[r] = cell;
  }
  EXPECT_EQ(cell_of_rank[0], 578);
  EXPECT_EQ(cell_of_rank[1], 482);
  EXPECT_EQ(cell_of_rank[2], 546);
  EXPECT_EQ(cell_of_rank[3], 448);
  EXPECT_EQ(cell_of_rank[1023], 213);
  EXPECT_EQ(wick_dissolve_rank(0), 782);
  EXPECT_EQ(wick_dissolve_rank(1), 372);
  EXPECT_EQ(wick_dissolve_rank(2), 259);
  EXPECT_EQ(wick_dissolve_rank(3), 174);
  EXPECT_EQ(wick_dissolve_rank(-1), 1024);
  EXPECT_EQ(wick_dissolve_rank(1024), 1024);
}
