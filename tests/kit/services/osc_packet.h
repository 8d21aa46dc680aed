// Builds OSC 1.0 packets byte by byte for the control-service tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct osc_packet {
  std::vector<uint8_t> b;

  osc_packet &str(const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
    do b.push_back(0);
    while (b.size() % 4);
    return *this;
  }
  osc_packet &u32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
    return *this;
  }
  osc_packet &i32(int32_t v) { return u32((uint32_t)v); }
  osc_packet &f32(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u32(u);
  }
  osc_packet &f64(double d) {
    uint64_t u;
    memcpy(&u, &d, 8);
    u32((uint32_t)(u >> 32));
    return u32((uint32_t)u);
  }
  osc_packet &bytes(const std::vector<uint8_t> &v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  // A bundle holding one element.
  static osc_packet bundle(const osc_packet &inner) {
    osc_packet p;
    p.str("#bundle").u32(0).u32(1).u32((uint32_t)inner.b.size()).bytes(inner.b);
    return p;
  }
};
