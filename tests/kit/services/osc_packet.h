// Builds OSC 1.0 packets byte by byte for the control-service tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Chained calls append OSC fields to b, which is the finished datagram: strings padded with zeros,
// numbers with the high byte first. The caller gives address, type tags and arguments in that
// order, and the tag string, comma included, has to match what follows. osc_decode turns a plain
// message back into text for the checks; it knows the tags s, i and f, and returns false for a
// bundle.
struct osc_packet {
  std::vector<uint8_t> b;

  osc_packet &str(const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
    // At least one zero is added even when the text already fills four bytes: "/ping" takes 8
    // bytes and "abcd" takes 8 too. The test is on the size of b, so b must be a multiple of four
    // before the call.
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

// One received OSC message, decoded for checks: strings as text, numbers printed ("%d", "%g").
struct osc_message {
  std::string address, tags;
  std::vector<std::string> args;
};

inline bool osc_decode(const uint8_t *p, int len, osc_message *m) {
  auto str = [&](int &off, std::string *out) {
    const void *nul = off < len ? memchr(p + off, 0, (size_t)(len - off)) : nullptr;
    if (!nul) return false;
    int n = (int)((const uint8_t *)nul - (p + off));
    out->assign((const char *)p + off, (size_t)n);
    // n leaves out the terminator, so n = 3 moves on by 4 and n = 4 by 8.
    off += (n + 4) & ~3;
    return true;
  };
  int off = 0;
  *m = osc_message{};
  if (!str(off, &m->address)) return false;
  // An address without a tag string passes, with tags and args left empty.
  if (off >= len) return true;
  if (!str(off, &m->tags) || m->tags.empty() || m->tags[0] != ',') return false;
  for (size_t i = 1; i < m->tags.size(); i++) {
    char t = m->tags[i];
    std::string a;
    if (t == 's') {
      if (!str(off, &a)) return false;
    } else if (t == 'i' || t == 'f') {
      if (off + 4 > len) return false;
      uint32_t u = (uint32_t)p[off] << 24 | (uint32_t)p[off + 1] << 16 | (uint32_t)p[off + 2] << 8 | p[off + 3];
      off += 4;
      char b[32];
      if (t == 'i') {
        snprintf(b, sizeof b, "%d", (int32_t)u);
      } else {
        float f;
        memcpy(&f, &u, 4);
        snprintf(b, sizeof b, "%g", f);
      }
      a = b;
    } else {
      return false;
    }
    m->args.push_back(a);
  }
  return true;
}
