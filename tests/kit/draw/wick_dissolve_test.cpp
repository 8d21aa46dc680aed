/*
 * Checks the numbers behind a dissolve over 1024 cells: an input maps to a level from 0 to 12, a
 * level to a cell count, and a cell to its rank.
 */
#include "kit/draw/wick_dissolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

TEST(WickDissolve, Levels) {
  EXPECT_EQ(wick_dissolve_level(-1), 0);
  EXPECT_EQ(wick_dissolve_level(NAN), 0);
  EXPECT_EQ(wick_dissolve_level(0.029), 0);
  // Tested right on each boundary, where k * 0.03 is inexact in binary and plain truncation could
  // land one level low.
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(wick_dissolve_level(k * 0.03), k) << k;
  EXPECT_EQ(wick_dissolve_level(10), 12);
}

TEST(WickDissolve, CountsAndRanks) {
  const int counts[] = {20, 76, 160, 265, 385, 512, 639, 759, 864, 948, 1004, 1024};
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(wick_dissolve_count(k), counts[k - 1]);
  EXPECT_EQ(wick_dissolve_count(0), 0);
  EXPECT_EQ(wick_dissolve_count(99), 1024);
  std::set<int> ranks;
  int first[4] = {-1, -1, -1, -1}, last = -1;
  for (int c = 0; c < 1024; ++c) {
    int r = wick_dissolve_rank(c);
    ranks.insert(r);
    if (r < 4) first[r] = c;
    if (r == 1023) last = c;
  }
  // 1024 distinct values from 1024 cells: no two cells share a rank.
  EXPECT_EQ(ranks.size(), 1024u);
  EXPECT_EQ(first[0], 578);
  EXPECT_EQ(first[1], 482);
  EXPECT_EQ(first[2], 546);
  EXPECT_EQ(first[3], 448);
  EXPECT_EQ(last, 213);
  EXPECT_EQ(wick_dissolve_rank(0), 782);
  EXPECT_EQ(wick_dissolve_rank(1), 372);
  EXPECT_EQ(wick_dissolve_rank(2), 259);
  EXPECT_EQ(wick_dissolve_rank(3), 174);
  EXPECT_EQ(wick_dissolve_rank(1024), 1024);
  EXPECT_EQ(wick_dissolve_rank(-1), 1024);
}
