// Fingerprint: hash vectors, registration, tagged records and unhashable frames.
#include "kit/draw/wick_fingerprint.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "kit/draw/wick_draw.h"

TEST(WickFingerprint, HashVectors) {
  EXPECT_EQ(wick_hash_bytes("abc", 3), 0x5851e3b530b0a591ull);
  EXPECT_EQ(wick_hash_bytes(nullptr, 0), 0xf35e3c0d8e967eaeull);
  EXPECT_EQ(wick_hash_bytes("abc", 0), 0xf35e3c0d8e967eaeull);
}
