/*
 * Turns a client's bytes into whole messages and builds the server's frames, all in strings the
 * caller holds. The caller appends received bytes to the reader and calls ws_read for as long as
 * it yields something; fragments gather in the reader between frames. Pongs, text and close frames
 * share one header writer and go out unmasked. The handshake's accept key is a SHA-1 digest in
 * base64.
 */
#include "platform/engine/plat_websocket.h"

#include <cstdint>
#include <cstring>

namespace {
// n must stay between 1 and 31, since shifting by 32 is undefined; the calls here use 1, 5 and 30.
uint32_t rol(uint32_t v, int n) { return v << n | v >> (32 - n); }

std::string base64(const std::string &in) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t)in[i] << 16 | (uint8_t)in[i + 1] << 8 | (uint8_t)in[i + 2];
    out += {k[v >> 18], k[v >> 12 & 63], k[v >> 6 & 63], k[v & 63]};
  }
  if (i + 1 == in.size()) {
    uint32_t v = (uint8_t)in[i] << 16;
    out += {k[v >> 18], k[v >> 12 & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    uint32_t v = (uint8_t)in[i] << 16 | (uint8_t)in[i + 1] << 8;
    out += {k[v >> 18], k[v >> 12 & 63], k[v >> 6 & 63], '='};
  }
  return out;
}

// The length takes its shortest form: 125 fits in the second byte, 300 becomes 126, 0x01, 0x2C,
// and 65536 becomes 127 and eight bytes. 0x80 marks a final frame, so nothing sent here is
// fragmented.
void put_head(std::string *out, int opcode, size_t len) {
  out->push_back((char)(0x80 | opcode));
  if (len < 126) {
    out->push_back((char)len);
  } else if (len < 65536) {
    out->push_back((char)126);
    out->push_back((char)(len >> 8));
    out->push_back((char)len);
  } else {
    out->push_back((char)127);
    for (int s = 56; s >= 0; s -= 8) out->push_back((char)((uint64_t)len >> s));
  }
}
}  // namespace

std::string ws_sha1(const std::string &data) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string m = data;
  uint64_t bits = (uint64_t)data.size() * 8;
  // Padding stops eight bytes short of a block so that the bit length fills it: 60 bytes grow to
  // 61, then 120, then 128, which is two blocks.
  m.push_back((char)0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int s = 56; s >= 0; s -= 8) m.push_back((char)(bits >> s));
  for (size_t off = 0; off < m.size(); off += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
      w[i] = (uint32_t)(uint8_t)m[off + 4 * i] << 24 | (uint32_t)(uint8_t)m[off + 4 * i + 1] << 16 |
             (uint32_t)(uint8_t)m[off + 4 * i + 2] << 8 | (uint32_t)(uint8_t)m[off + 4 * i + 3];
    for (int i = 16; i < 80; i++) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; i++) {
      uint32_t f, k;
      if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
      else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
      else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      else f = b ^ c ^ d, k = 0xCA62C1D6;
      uint32_t t = rol(a, 5) + f + e + k + w[i];
      e = d, d = c, c = rol(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  std::string out;
  for (uint32_t v : h)
    for (int s = 24; s >= 0; s -= 8) out.push_back((char)(v >> s));
  return out;
}

std::string ws_accept_key(const std::string &client_key) {
  return base64(ws_sha1(client_key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
}

// An incomplete frame stays in r->in, so the call can be repeated once more bytes have arrived.
ws_take ws_read(ws_reader *r, std::string *out, std::string *reply) {
  for (;;) {
    const std::string &in = r->in;
    if (in.size() < 2) return WS_NEED_MORE;
    uint8_t b0 = (uint8_t)in[0], b1 = (uint8_t)in[1];
    int opcode = b0 & 15;
    bool fin = b0 & 0x80;
    if (!(b1 & 0x80)) return WS_CLOSED;  // a client must mask every frame
    uint64_t len = b1 & 127;
    size_t at = 2;
    if (len == 126 || len == 127) {
      size_t n = len == 126 ? 2 : 8;
      if (in.size() < at + n) return WS_NEED_MORE;
      len = 0;
      for (size_t i = 0; i < n; i++) len = len << 8 | (uint8_t)in[at + i];
      at += n;
    }
    // len is tested alone first, so the sum cannot wrap on a huge 64-bit length.
    if (len > r->max_message || r->partial.size() + len > r->max_message) return WS_CLOSED;
    if (in.size() < at + 4 + len) return WS_NEED_MORE;
    // mask points into r->in, so the payload must be unmasked before the erase.
    const char *mask = in.data() + at;
    std::string payload(in.data() + at + 4, (size_t)len);
    for (size_t i = 0; i < payload.size(); i++) payload[i] ^= mask[i & 3];
    r->in.erase(0, at + 4 + (size_t)len);
    if (opcode == 8) return WS_CLOSED;
    if (opcode == 9) {
      if (payload.size() > 125) return WS_CLOSED;
      put_head(reply, 10, payload.size());
      reply->append(payload);
      return WS_CONTROL;
    }
    if (opcode == 10) return WS_CONTROL;
    if (opcode != 0 && opcode != 1 && opcode != 2) return WS_CLOSED;
    // Control frames have returned by now, so a ping between two fragments leaves the partial
    // message intact.
    r->partial += payload;
    if (!fin) continue;
    out->swap(r->partial);
    r->partial.clear();
    return WS_MESSAGE;
  }
}

void ws_frame_text(std::string *out, const std::string &text) {
  put_head(out, 1, text.size());
  out->append(text);
}

void ws_frame_close(std::string *out) { put_head(out, 8, 0); }
