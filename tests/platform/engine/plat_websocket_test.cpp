// WebSocket framing of the DevTools bridge: what a client may send and what ends the connection.
#include "platform/engine/plat_websocket.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A client frame: masked with a fixed key, as every client frame must be.
std::string frame(int opcode, const std::string &payload, bool fin = true, bool masked = true) {
  std::string f;
  // The top bit marks the last fragment of a message; the low four bits hold the opcode.
  f.push_back((char)((fin ? 0x80 : 0) | opcode));
  size_t n = payload.size();
  char m = masked ? (char)0x80 : 0;
  // A length below 126 fits in the second byte. 126 there announces two length bytes and 127
  // eight, high byte first: 70000 is sent as 127, then 00 00 00 00 00 01 11 70.
  if (n < 126) {
    f.push_back((char)(m | (char)n));
  } else if (n < 65536) {
    f.push_back((char)(m | 126));
    f.push_back((char)(n >> 8));
    f.push_back((char)n);
  } else {
    f.push_back((char)(m | 127));
    for (int s = 56; s >= 0; s -= 8) f.push_back((char)((unsigned long long)n >> s));
  }
  const char key[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) f.append(key, 4);
  // The four key bytes repeat over the payload, counted from its first byte.
  for (size_t i = 0; i < n; i++) f.push_back(masked ? (char)(payload[i] ^ key[i & 3]) : payload[i]);
  return f;
}

TEST(PlatWebsocket, AcceptKeyOfTheStandardsExample) {
  EXPECT_EQ(ws_accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(PlatWebsocket, MessagesFragmentsAndControlFrames) {
  ws_reader r;
  std::string big(70000, 'x');
  // In order: a whole text, the first half of a second text, a ping, the half that completes it
  // (opcode 0 continues), and a text needing the eight-byte length.
  r.in = frame(1, "{\"id\":1}") + frame(1, "{\"id\":", false) + frame(9, "hi") + frame(0, "2}") + frame(1, big);
  std::string m, reply;
  ASSERT_EQ(ws_read(&r, &m, &reply), WS_MESSAGE);
  EXPECT_EQ(m, "{\"id\":1}");
  ASSERT_EQ(ws_read(&r, &m, &reply), WS_CONTROL);  // a ping between fragments is answered
  // The pong is final with opcode 10 (0x8a) and returns the ping's two bytes unmasked.
  EXPECT_EQ(reply, std::string("\x8a\x02hi", 4));
  ASSERT_EQ(ws_read(&r, &m, &reply), WS_MESSAGE);
  EXPECT_EQ(m, "{\"id\":2}");
  ASSERT_EQ(ws_read(&r, &m, &reply), WS_MESSAGE);
  EXPECT_EQ(m.size(), big.size());
  EXPECT_EQ(ws_read(&r, &m, &reply), WS_NEED_MORE);

  // The whole frame is 2 header, 4 key and 3 payload bytes; five bytes end inside the key.
  r.in = frame(1, "abc").substr(0, 5);  // half a frame waits
  EXPECT_EQ(ws_read(&r, &m, &reply), WS_NEED_MORE);
}

TEST(PlatWebsocket, WhatEndsTheConnection) {
  struct row {
    const char *what;
    std::string bytes;
  } rows[] = {
      {"an unmasked frame", frame(1, "x", true, false)},
      {"a close frame", frame(8, "")},
      {"an unknown opcode", frame(3, "x")},
      {"a ping longer than a control frame may be", frame(9, std::string(126, 'p'))},
  };
  // Each row gets a fresh reader, so no row depends on the one before.
  for (const row &c : rows) {
    ws_reader r;
    r.in = c.bytes;
    std::string m, reply;
    EXPECT_EQ(ws_read(&r, &m, &reply), WS_CLOSED) << c.what;
  }
  ws_reader r;
  r.max_message = 100;
  // Each fragment is under the limit of 100, but together they make 120, so the limit has to count
  // the joined message.
  r.in = frame(1, std::string(60, 'a'), false) + frame(0, std::string(60, 'b'));
  std::string m, reply;
  EXPECT_EQ(ws_read(&r, &m, &reply), WS_CLOSED);  // fragments past the limit
}

TEST(PlatWebsocket, ServerFramesAreUnmasked) {
  std::string out;
  ws_frame_text(&out, "hello");
  EXPECT_EQ(out, std::string("\x81\x05hello", 7));
  out.clear();
  ws_frame_text(&out, std::string(300, 'z'));
  // 300 is 0x012c, so 0x7e (126) announces the two length bytes 01 2c.
  EXPECT_EQ(out.substr(0, 4), std::string("\x81\x7e\x01\x2c", 4));
}

}  // namespace
